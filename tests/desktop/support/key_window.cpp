// Another program's window for the keyboard tests, standing for the terminal a user types
// into: a plain window of one colour that writes the name of each key it is given, one a line,
// to a file, so a test sees where the keys went.
//
//   key_window RECORD TITLE [COLOUR [X Y WIDTH HEIGHT]]
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

class KeyWindow : public QWidget {
public:
    explicit KeyWindow(const QString& record) : m_record(record) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Written at once and whole: the test reads the file while the window runs.
        QFile out(m_record);
        if (out.open(QIODevice::Append))
            out.write(QKeySequence(event->key()).toString().toUtf8() + '\n');
    }

private:
    QString m_record;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4 && args.size() != 8)
        return 2;
    KeyWindow window(args[1]);
    window.setWindowTitle(args[2]);
    window.setAutoFillBackground(true);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, QColor(args.size() > 3 ? args[3] : "#3060c0"));
    window.setPalette(colours);
    if (args.size() == 8)
        window.setGeometry(args[4].toInt(), args[5].toInt(), args[6].toInt(), args[7].toInt());
    else
        window.resize(300, 200);
    window.show();
    return app.exec();
}
