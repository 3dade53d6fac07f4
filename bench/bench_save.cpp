// What hostile launcher files and titles cost: refusing a title of many characters the file's
// code page cannot hold, showing the registration dialog for an entry whose value is one line
// of many megabytes, and saving that entry without touching the long value. Run with
// QT_QPA_PLATFORM=offscreen (or on a desktop): bench_save
#include "app/program.h"
#include "desktop/desktop_shell.h"
#include "desktop/shell.h"
#include "launcher/entry_store.h"
#include "launcher/registration_dialog.h"
#include "profile/profile_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

// Read in nanoseconds and divided, so that parts of a millisecond survive: 250,000 ns come out as
// 0.25.
double milliseconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// The highest resident size the process has reached so far, not what it holds now: the figure
// cannot go down between calls. Linux gives ru_maxrss in kilobytes, hence the division by 1024.
long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Characters the code page cannot hold, many of them distinct: accented Latin, Hangul, emoji.
QString unsavableTitle(qsizetype length) {
    QString title;
    title.reserve(length * 2);
    // `length` counts UTF-16 units, and three rounds add four of them, since an emoji takes a
    // surrogate pair. The lengths refusal() asks for divide by four, so they are met exactly;
    // another could come out one unit over.
    for (qsizetype i = 0; title.size() < length; ++i) {
        switch (i % 3) {
        case 0:
            title += QChar(char16_t(0xC0 + i % 0x40));
            break;
        case 1:
            title += QChar(char16_t(0xAC00 + i % 11000));
            // The remainder keeps this inside the Hangul syllables: the highest value is 0xAC00 +
            // 10999 = 0xD6F7, short of the surrogates at 0xD800.
            break;
        default:
            title += QString::fromUcs4(std::u32string(1, char32_t(0x1F300 + i % 700)).data(), 1);
        }
    }
    return title;
}

void refusal(const QString& folder) {
    const QString path = folder + QStringLiteral("/refused.ini");
    for (const qsizetype length : {8000, 32000, 100000}) {
        const QString title = unsavableTitle(length);
        // The second round writes the same title to the same path, so a cost paid just once shows
        // as a difference between the two lines.
        for (const char* round : {"first", "again"}) {
            QElapsedTimer timer;
            timer.start();
            profile::SaveError why;
            const bool saved = profile::writeStrings(path, QStringLiteral("EXE"),
                                                     {{QStringLiteral("Title0"), title}}, &why);
            std::printf("refuse a title of %6lld characters (%s): %7.2f ms%s\n",
                        static_cast<long long>(length), round, milliseconds(timer),
                        saved ? "  (saved!)" : "");
        }
    }
}

// Each size gets a program folder and a Program of its own, so no run starts from the settings
// file of another.
void longValue(const QString& folder, int megabytes) {
    const QString program = folder + QStringLiteral("/program-%1").arg(megabytes);
    QDir().mkpath(program);
    {
        // The inner scope closes the file, which flushes what QFile still buffers, before Program
        // is given the folder.
        QFile file(program + QStringLiteral("/MadoList.ini"));
        file.open(QIODevice::WriteOnly);
        file.write("[EXE]\r\nTitle0=long\r\nEXE_N0=");
        const QByteArray chunk(1 << 20, 'p');
        // No line break goes between the chunks, so the value stays one line: 5 megabytes make
        // 5,242,880 bytes.
        for (int i = 0; i < megabytes; ++i)
            file.write(chunk);
        file.write("\r\nTitle1=after\r\n");
    }
    std::unique_ptr<Shell> shell = createDesktopShell();
    Program tenmado(*shell, program);
    QElapsedTimer timer;
    timer.start();
    tenmado.openRegistration(0);
    Form6& dialog = tenmado.form6();
    while (!dialog.isVisible())
        QApplication::processEvents();
    // One more round handles what the showing itself has queued, and counts it in the time.
    QApplication::processEvents();
    const double shown = milliseconds(timer);

    timer.restart();
    // The title gains a character while the second field goes back as the dialog holds it. Reading
    // both fields is part of the measured save.
    const Entry entry{dialog.Text1->text() + QStringLiteral("!"), dialog.Text2->text(), false,
                      true};
    const bool saved = bool(tenmado.entries().WriteEntry(0, entry));
    const double save = milliseconds(timer);
    std::printf("%3d MB value: dialog shown in %7.1f ms, saved untouched in %7.1f ms%s, "
                "peak memory %ld MB\n",
                megabytes, shown, save, saved ? "" : " (failed)", peakMegabytes());
    // Removed after each size, or the temporary folder would end up holding 175 MB of values.
    QFile::remove(program + QStringLiteral("/MadoList.ini"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    refusal(dir.path());
    // Sizes must rise: the peak covers the whole process, so a small file after a large one would
    // report the large one's memory.
    for (const int megabytes : {5, 20, 50, 100})
        longValue(dir.path(), megabytes);
    return 0;
}
