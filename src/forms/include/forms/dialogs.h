#pragma once

#include <QString>

class QWidget;

// A box that stops what the user did, or one that tells them something.
enum class msgbox { stop, information };

// What a message box says. Lines of `prompt` are separated by a carriage return.
struct Message {
    QString prompt;
    msgbox style = msgbox::information;
    QString title;
};

// A modal message box with one OK button. The prompt shows as the plain text it is, and the
// box fits in the work area of the owner's screen (the primary one without owner).
void messageBox(QWidget* owner, const Message& message);

// Where nothing draws the boxes' title bars (the layer surfaces of a Wayland compositor carry
// no frame), each box draws its own title along its top, so a title that says something of
// its own, as the about box's does, is still read.
void drawTitlesInBoxes(bool draw);

// The file-open dialog. Its file name persists between openings: it starts from the last
// chosen path and still holds it when left without choosing.
class FileOpenDialog {
public:
    // "(*.*)|*.*" style: description, bar, pattern. "*.*" stands for every file, also files
    // without a dot in their name.
    void setFilter(const QString& filter) { m_filter = filter; }
    QString fileName() const { return m_fileName; }
    void showOpen(QWidget* owner);

private:
    QString m_filter;
    QString m_fileName;
};
