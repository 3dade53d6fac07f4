#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Answers the modal message boxes and dialogs a test's actions open, recording each one.
class ModalWatcher : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        Qt::TextFormat format;
        QRect geometry; // as shown, on the screen
        QRect okButton; // on the screen
        QRect workArea; // of the box's screen
    };

    ModalWatcher();

    // Called with each message box shown, once recorded; it must close the box. Without one,
    // boxes are accepted.
    std::function<void(QMessageBox*)> onBox;
    // Called with each modal dialog that is not a message box (the file-open dialog); it must
    // close the dialog. Without one, such dialogs are rejected.
    std::function<void(QDialog*)> onDialog;

    QList<Box> boxes;
    int dialogs = 0;

private:
    void poll();
    QTimer m_timer;
};
