#include "forms/dialogs.h"

#include "forms/screen.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

void messageBox(QWidget* owner, const QString& prompt, int style, const QString& title) {
    QMessageBox box(style == msgbox::stop ? QMessageBox::Critical : QMessageBox::Information, title,
                    QString(prompt).replace(QLatin1Char('\r'), QLatin1Char('\n')), QMessageBox::Ok,
                    owner);
    // Centred in the work area of the bar's screen, as message boxes are, rather than on its
    // owner: over the thin bar at the top it would cover the bar itself.
    box.adjustSize();
    box.move(screen::workArea().center() - box.rect().center());
    box.exec();
}

namespace {

// "(*.*)|*.*|Text|*.txt" -> "(*.*) (*);;Text (*.txt)".
QString qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1String("*.*"), QLatin1String("*"))
            .replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts[i] + QLatin1String(" (") + pattern + QLatin1Char(')');
    }
    return result.join(QLatin1String(";;"));
}

} // namespace

void FileOpenDialog::showOpen(QWidget* owner) {
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!m_filter.isEmpty())
        dialog.setNameFilter(qtFilter(m_filter));
    if (!m_fileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(m_fileName).absolutePath());
        dialog.selectFile(m_fileName);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_fileName = dialog.selectedFiles().constFirst();
}
