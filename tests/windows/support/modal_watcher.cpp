/*
 * A 10 ms timer keeps looking for a visible modal widget, so one whose exec() blocks the test is
 * still recorded and closed from within its own event loop.
 */
#include "modal_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScreen>

ModalWatcher::ModalWatcher() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
    m_timer.start();
}

void ModalWatcher::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // Stays a null rectangle when the box has no OK button.
        QRect ok;
        if (QAbstractButton* button = box->button(QMessageBox::Ok))
            ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        boxes.append({box->windowTitle(), box->text(), box->icon(), box->textFormat(),
                      box->frameGeometry(), ok, box->screen()->availableGeometry()});
        if (onBox)
            onBox(box);
        else
            box->accept();
        // A message box is a QDialog too, so going on would count it in dialogs and reject it.
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        ++dialogs;
        if (onDialog)
            onDialog(dialog);
        else
            dialog->reject();
    }
}
