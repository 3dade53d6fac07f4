// Writes the manual page: the template's @OPTIONS@ line becomes the options --help lists, from
// the same table, so that the two cannot tell different stories; @PRODUCT@ becomes the name
// and version --version prints.
//
//     write_manual TEMPLATE OUTPUT

#include "app/command_line.h"
#include "product/product.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace {

// Text as troff prints it: a backslash and a minus are its own escapes, and a line that starts
// with a dot or a quote would be read as a request.
QString troff(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\e");
        else if (c == u'-')
            out += QStringLiteral("\\-");
        else
            out += c;
    }
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

QString optionsSection() {
    QString section;
    for (const OptionText& option : commandLineOptions()) {
        section += QStringLiteral(".TP\n");
        if (option.argument.isEmpty())
            section += QStringLiteral(".B %1\n").arg(troff(option.name));
        else
            section +=
                QStringLiteral(".BI \"%1 \" %2\n").arg(troff(option.name), troff(option.argument));
        QString text = option.summary;
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        text += u'.';
        if (!option.details.isEmpty())
            text += u' ' + option.details;
        section += troff(text) + u'\n';
    }
    return section;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: write_manual TEMPLATE OUTPUT\n", stderr);
        return 2;
    }
    QFile in(QFile::decodeName(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "write_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    QString page = QString::fromUtf8(in.readAll());
    const QString marker = QStringLiteral("@OPTIONS@\n");
    if (page.count(marker) != 1) {
        std::fprintf(stderr, "write_manual: %s needs one line @OPTIONS@\n", argv[1]);
        return 1;
    }
    page.replace(marker, optionsSection());
    page.replace(QStringLiteral("@PRODUCT@"), product::name() + u' ' + product::version());
    QSaveFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "write_manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
