// The reference the bar is measured against: a bare Qt frameless strip that paints one colour
// and one line of text in the bar's own font, and nothing else of the program.
//   bench_bare_window x y width height [--clock | --popup]
// --clock shows "hh:mm" from a wall-clock timer of the kernel's (timerfd, absolute time on the
// real-time clock), which fires at each minute itself: the reference is on time, whatever the
// event loop's timers do. --popup shows, at each click on the strip, a frameless window of the
// launcher's size with its 25 rows (a 16-pixel picture and a title each, in the launcher's
// fonts) drawn from pictures made at start; a click on the popup hides it again.
#include "forms/fonts.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QWidget>

#include <array>
#include <cstdlib>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

const QColor blue(40, 120, 200);
const QColor grey(192, 192, 192);

// The launcher's place and size, and its rows, in pixels.
constexpr QRect popupGeometry(35, 20, 113, 493);
constexpr int rowCount = 25;

class Popup : public QWidget {
public:
    Popup() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
        setWindowTitle(QStringLiteral("bare popup"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(popupGeometry);
        for (int i = 0; i < rowCount; ++i) {
            QPixmap picture(16, 16);
            picture.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
            m_pictures[size_t(i)] = picture;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), grey);
        p.setPen(Qt::black);
        p.setFont(fonts::font(fonts::pGothic, 9.75));
        for (int i = 0; i < rowCount; ++i) {
            const int y = 8 + i * 19;
            p.drawPixmap(3, y, m_pictures[size_t(i)]);
            p.drawText(QRect(21, y, 89, 16), Qt::AlignVCenter, QStringLiteral("項目 %1").arg(i));
        }
        p.setFont(fonts::font(fonts::pGothic, 12, true));
        p.drawText(QRect(8, 475, 103, 16), Qt::AlignVCenter, QStringLiteral("Cancel"));
    }
    void mouseReleaseEvent(QMouseEvent*) override { hide(); }

private:
    std::array<QPixmap, rowCount> m_pictures;
};

class Bare : public QWidget {
public:
    Bare(bool clock, bool popup) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
        setWindowTitle(QStringLiteral("bare"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_text = QStringLiteral("ファイル 編集 表示 特別 ヘルプ");
        if (popup)
            m_popup = std::make_unique<Popup>();
        if (clock)
            startClock();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), blue);
        p.setPen(Qt::white);
        p.setFont(fonts::font(fonts::pGothic, 12));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        if (m_popup)
            m_popup->setVisible(!m_popup->isVisible());
    }

private:
    void startClock() {
        m_timer = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_timer < 0) {
            std::perror("timerfd_create");
            std::exit(1);
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_timer, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            if (read(m_timer, &expirations, sizeof expirations) < 0) {
                // A clock set under the timer: aim again from the new time.
            }
            nextMinute();
        });
        nextMinute();
    }

    void nextMinute() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const QDateTime shown = QDateTime::fromSecsSinceEpoch(now.tv_sec);
        m_text = shown.time().toString(QStringLiteral("hh:mm"));
        repaint();
        itimerspec at{};
        at.it_value.tv_sec = (now.tv_sec / 60 + 1) * 60;
        timerfd_settime(m_timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr);
    }

    QString m_text;
    std::unique_ptr<Popup> m_popup;
    int m_timer = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    fonts::installSubstitutes();
    const QByteArray mode = argc > 5 ? QByteArray(argv[5]) : QByteArray();
    Bare window(mode == "--clock", mode == "--popup");
    if (argc > 4)
        window.setGeometry(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    window.show();
    return QApplication::exec();
}
