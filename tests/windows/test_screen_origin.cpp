#include "app/program.h"
#include "bar/bar_window.h"
#include "fake_shell.h"
#include "launcher/launcher_panel.h"
#include "panels/palette.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A primary screen that does not start at the desktop's corner, as when another monitor lies
// to its left: the windows are placed on it, counting from its own corner.
class ScreenOriginTest : public QObject {
    Q_OBJECT
private slots:
    void windowsCountFromPrimaryScreensCorner();
};

void ScreenOriginTest::windowsCountFromPrimaryScreensCorner() {
    QTemporaryDir dir;
    FakeShell shell;
    Program program(shell, dir.path());
    Form1& bar = program.form1();
    bar.show();
    QCOMPARE(bar.geometry(), QRect(1280, 0, 1024, 21));
    QCOMPARE(bar.leftTwips(), 0);
    program.form5().show();
    QCOMPARE(program.form5().pos(), QPoint(1280 + 35, 20));
    program.form3().show();
    QCOMPARE(program.form3().geometry().bottomRight(), QPoint(1280 + 1023, 767));
}

int main(int argc, char* argv[]) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"screens": [
        {"name": "right", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    ScreenOriginTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_origin.moc"
