// The reference the bar is measured against: a bare Qt frameless window that paints one colour,
// and, with --clock, shows "hh:mm" from a timer aimed at each wall-clock minute.
//   bench_bare_window x y width height [--clock]
#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

class Bare : public QWidget {
public:
    explicit Bare(bool clock) : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
        setWindowTitle(QStringLiteral("bare"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (!clock)
            return;
        m_minute.setSingleShot(true);
        m_minute.setTimerType(Qt::PreciseTimer);
        connect(&m_minute, &QTimer::timeout, this, &Bare::nextMinute);
        nextMinute();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 120, 200));
        if (m_text.isEmpty())
            return;
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    void nextMinute() {
        const QDateTime now = QDateTime::currentDateTime();
        m_text = now.time().toString(QStringLiteral("hh:mm"));
        update();
        const qint64 ms = now.toMSecsSinceEpoch();
        m_minute.start(int(60000 - ms % 60000));
    }

    QTimer m_minute;
    QString m_text;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool clock = argc > 5 && QByteArray(argv[5]) == "--clock";
    Bare window(clock);
    if (argc > 4)
        window.setGeometry(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    window.show();
    return QApplication::exec();
}
