#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

// File permissions do not bind root, so as root a test runs again in a process of its own as
// a user they do bind: `if (::geteuid() == 0) return rerunAsOrdinaryUser();`.
inline void rerunAsOrdinaryUser() {
    const QByteArray function =
        QTest::currentTestFunction() + QByteArray(":") + QTest::currentDataTag();
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                 QStringLiteral("--clear-groups"),
                 QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
                 QString::fromLatin1(function)});
    if (!child.waitForFinished(60000))
        QSKIP("cannot run the test as another user");
    const QByteArray output = child.readAll();
    if (!output.contains("Start testing"))
        QSKIP(qPrintable("cannot run the test as another user: " + output));
    if (output.contains("SKIP   :"))
        QSKIP(qPrintable("as another user: " + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
}
