#pragma once

#include "forms/controls.h"
#include "forms/form.h"

#include <array>

class Commands;
class EntryStore;
struct Entry;
class Shell;
enum class Opened;

// The drop-down launcher under the bar: 25 entry rows with icon and title, and a "Cancel"
// row. Pointing frames a row; releasing a button over it starts the entry, or, with the
// right button, marks it and opens the registration dialog for it.
class Form5 : public Form {
    Q_OBJECT
public:
    static constexpr int rows = 26;
    static constexpr int cancelRow = 25;
    // Where the panel hangs from a bar at the top of the screen, in twips.
    static constexpr int designLeft = 525;
    static constexpr int designTop = 300;

    Form5(Commands& commands, Shell& shell, EntryStore& entries);
    ~Form5() override;

    // Every label back to the plain colours, which also takes the selection mark away.
    void clearMarks();
    // Row `slot` as the file has its entry now; the other rows stay as they are.
    void showEntry(int slot);
    // Made ready for a first showing without showing it: the window and the rows as the list
    // has them now.
    void prepare();
    // Shown by a key binding: the arrows, Return and Escape reach the panel.
    void takeKeyboard();

    void Form_MouseMove(int button, int shift, int x, int y);
    // Shared by Label1(index) and Picture1(index).
    void Label1_MouseMove(int index, int button, int shift, int x, int y);
    void Label1_MouseUp(int index, int button, int shift, int x, int y);

    std::array<PictureBox*, 25> Picture1{};
    Line* Line11 = nullptr;
    Line* Line10 = nullptr;
    std::array<Line*, 2> Line9{};
    Line* Line8 = nullptr;
    Line* Line7 = nullptr;
    Line* Line3 = nullptr;
    Line* Line6 = nullptr;
    Line* Line2 = nullptr;
    Line* Line4 = nullptr;
    Line* Line1 = nullptr;
    std::array<Label*, rows> Label1{};

    // The row last drawn as pointed, and whether the pointer has been over a row since it
    // last crossed the background.
    qint16 indeZen = 0;
    qint16 inde_Fl = 0;

protected:
    void activate() override;
    void paintEvent(QPaintEvent* event) override;
    // The keys stand in for the pointer: the arrows point at rows, Return releases the left
    // button over the pointed row, Shift+F10 or the menu key the right one.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void createRows();
    void connectRows();
    void start(int index);
    // Tells in a stop box why the entry `path`, titled `title`, did not open.
    void tellWhyNot(const QString& title, const QString& path, Opened opened);
    // The title of the row that shows `path`; empty where none does.
    QString titleOf(const QString& path) const;
    void pointAt(int index);
    void showEntries();
    // The row with its entry and the icon last found for it (the generic one while none is),
    // its icon looked up again once the panel is painted.
    void showRow(int index, const Entry& entry);
    void showRow(int index, const Entry& entry, const QPixmap& icon);
    void lookAtFilesAgain();
    void iconFound(const QString& path, const QPixmap& icon);
    void showTipIfCut(int index, const QString& path);
    void showFrame(bool shown);
    void moveFrame(int index);
    bool isMarked(int index) const;
    // The hover frame's lines in the order of the hoverFrame table.
    std::array<Line*, 4> frame() const { return {Line11, Line10, Line9[1], Line9[0]}; }

    Commands& m_commands;
    Shell& m_shell;
    EntryStore& m_entries;
    // What each row shows now, so a showing redraws only the rows whose entry or icon changed.
    struct Shown {
        QString title;
        QString path;
        qint64 icon = 0;
        qreal density = 0;
    };
    std::array<Shown, cancelRow> m_shown;
    // A showing drew its rows' icons as last found: the files are looked at after its paint.
    bool m_filesToLookAt = false;
};
