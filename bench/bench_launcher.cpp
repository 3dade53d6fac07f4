// Time from the resident menu's "ランチャー" to the launcher panel painted with 25 entries that
// all carry an icon, with the desktop's own shell. Run with QT_QPA_PLATFORM=offscreen (or on a
// desktop): bench_launcher [iterations] [idle ms] [folder] [--cold]. The program is started first
// and left idle for a moment (1.5 s unless told), as a user would find it. The entries' pictures
// are made in `folder` when they are not there yet, so that runs given the same folder show the
// same files, as a user's launcher does from one start to the next (a new temporary folder unless
// told). --cold empties the system's page cache (as root) just before the first showing.
#include "app/program.h"
#include "core/resident_window.h"
#include "desktop/desktop_shell.h"
#include "desktop/shell.h"
#include "forms/fonts.h"
#include "launcher/entry_store.h"
#include "launcher/launcher_panel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int defaultIdleMs = 1500;
// After each hiding, what the hiding set off (the window manager's and the server's answers)
// is handled before the next showing is timed.
constexpr int settleMs = 30;

// Programs found on the path and pictures made for the run, 25 in all.
QStringList entryPaths(const QDir& dir) {
    QStringList paths;
    for (const char* name : {"sh", "ls", "cat", "cp", "mv", "rm", "date", "env", "vim", "python3",
                             "openbox", "xdotool", "cmake", "git", "make"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            paths << found;
    }
    for (int i = 0; paths.size() < EntryStore::slotCount; ++i) {
        const QString path = dir.filePath(QStringLiteral("アイコン %1.png").arg(i));
        if (!QFile::exists(path)) {
            QImage picture(48, 48, QImage::Format_ARGB32);
            picture.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
            picture.save(path);
        }
        paths << path;
    }
    return paths;
}

bool writeEntries(Program& program, const QStringList& paths) {
    for (int i = 0; i < EntryStore::slotCount; ++i) {
        if (!program.entries().WriteEntry(i, {QStringLiteral("項目 %1").arg(i), paths[i]}))
            return false;
    }
    return true;
}

bool everyRowHasAnIcon(Form5& panel) {
    for (PictureBox* box : panel.Picture1) {
        const QImage& s = box->surface();
        bool drawn = false;
        for (int y = 0; y < s.height() && !drawn; ++y) {
            for (int x = 0; x < s.width() && !drawn; ++x)
                drawn = s.pixelColor(x, y) != box->backColor();
        }
        if (!drawn)
            return false;
    }
    return true;
}

// Counts the panel's own paints. On a real display the panel is painted when the server has
// mapped it and says so, which may come after the showing's own events are handled.
class Paints : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Resident memory in kB, as the kernel counts it.
long residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto at = static_cast<size_t>(p * double(v.size() - 1) + 0.5);
    return v[at];
}

} // namespace

int main(int argc, char* argv[]) {
    // The offscreen platform says at every showing that it cannot raise a window.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("does not support raise")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    fonts::installSubstitutes();
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int idleMs = argc > 2 ? std::max(0, atoi(argv[2])) : defaultIdleMs;

    QTemporaryDir temporary;
    const QDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path());
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(dir.path()));
        return 1;
    }
    const std::unique_ptr<Shell> shell = createDesktopShell();
    Program program(*shell, dir.path());
    const QStringList paths = entryPaths(dir);
    if (!writeEntries(program, paths)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(program.entries().filePath()));
        return 1;
    }
    // Started as the program starts, and left idle as a user leaves it before reaching for the
    // launcher: whatever the program does in its first idle moments is part of what it does.
    program.start();
    runEventLoopFor(idleMs);
    // The first showing as after a long while away, when the files it reads have left memory.
    if (argc > 4 && QByteArray(argv[4]) == "--cold") {
        QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
        if (!drop.open(QIODevice::WriteOnly) || drop.write("3\n") != 2) {
            std::fprintf(stderr, "cannot drop the page cache (run as root)\n");
            return 1;
        }
    }
    QAction* launcher = program.form7().Task_R();

    Paints paints;
    program.form5().installEventFilter(&paints);
    std::vector<double> ms;
    double first = 0;
    QElapsedTimer clock;
    long residentAfterFirst = 0;
    for (int i = 0; i <= iterations; ++i) {
        clock.start();
        const int paintedBefore = paints.count;
        launcher->trigger();
        Form5& panel = program.form5();
        panel.repaint();
        while (paints.count == paintedBefore)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        if (i == 0) {
            first = elapsed;
            if (!panel.isVisible() || !everyRowHasAnIcon(panel)) {
                std::fprintf(stderr, "the panel did not show an icon on every row\n");
                return 1;
            }
        } else {
            ms.push_back(elapsed);
        }
        launcher->trigger(); // hides it again, outside the measured time
        runEventLoopFor(settleMs);
        if (i == 0)
            residentAfterFirst = residentKb();
        if (qEnvironmentVariableIsSet("BENCH_RESIDENT_EVERY") &&
            i % qEnvironmentVariableIntValue("BENCH_RESIDENT_EVERY") == 0)
            std::fprintf(stderr, "%d %ld\n", i, residentKb());
    }
    const long residentAfterLast = residentKb();
    std::printf("launcher shown and painted, 25 entries with icons (%lld programs, %lld "
                "pictures), %d runs\n",
                qlonglong(std::count_if(paths.begin(), paths.end(),
                                        [](const QString& p) { return !p.endsWith(".png"); })),
                qlonglong(std::count_if(paths.begin(), paths.end(),
                                        [](const QString& p) { return p.endsWith(".png"); })),
                iterations);
    std::printf("first showing (creates the panel, %.1f s after the start): %.2f ms\n",
                idleMs / 1000.0, first);
    std::printf("median %.2f ms, p95 %.2f ms, min %.2f ms, max %.2f ms\n", percentile(ms, 0.5),
                percentile(ms, 0.95), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()));
    std::printf("resident memory after the first showing %ld kB, after the last %ld kB: %+ld kB\n",
                residentAfterFirst, residentAfterLast, residentAfterLast - residentAfterFirst);
    return 0;
}
