#pragma once

#include "forms/controls.h"
#include "forms/form.h"

#include <QPoint>
#include <QTime>
#include <QTimer>

#include <array>

class Commands;
struct Lighting;
struct TitleZone;
class Shell;

// The bar across the top of the screen: artwork, title zones with their highlights, the
// clock, and the gaze eyes.
class Form1 : public Form {
    Q_OBJECT
public:
    // The width the bar is laid out for before Load stretches it to the screen.
    static constexpr int designWidth = 12000;

    Form1(Commands& commands, Shell& shell);
    ~Form1() override;

    static QString clockText(const QTime& time);

    // Shows the wall clock's time; runs at Load and whenever the minute may have changed.
    void showTime();

    void layOut(int screenWidthTwips);
    // Lays the bar out again after the screen changed: its size, or another primary monitor.
    void followScreen();

    void toggleEyes();
    bool eyesShown() const;

    // The eyes' pace while they follow the pointer, and their tick where the display cannot
    // report motion.
    QTimer Timer1;
    Line* Line2 = nullptr;
    Line* Line1 = nullptr;
    Image* Image9 = nullptr;
    std::array<Image*, 10> Image8{};
    Label* Label9 = nullptr;
    Image* Image7 = nullptr;
    Label* Label8 = nullptr;
    Image* Image6 = nullptr;
    Label* Label7 = nullptr;
    Image* Image5 = nullptr;
    Label* Label6 = nullptr;
    Image* Image4 = nullptr;
    Image* Image3 = nullptr;
    Label* Label4 = nullptr;
    Label* Label2 = nullptr;
    Label* Label1 = nullptr;
    Label* Label5 = nullptr;
    Label* Label3 = nullptr;
    Image* Image1 = nullptr;
    Image* Image2 = nullptr;

protected:
    void load() override;
    // The bar stays for the program's whole life; only the program's end takes it away.
    void closeRequested() override {}

private:
    void layOut(int screenWidthTwips, int top);
    void createControls();
    void createZone(const TitleZone& zone);
    Image* artwork(const char* name, int left, int width, int height);
    void light(const Lighting& row);
    void connectZones();
    void connectMoves();
    void connectClicks();
    // The eyes follow the pointer while shown.
    void followPointer(bool follow);
    // The frame for the pointer at `pointer` (screen pixels), where a band chooses one;
    // elsewhere the eyes keep their picture.
    void updateGaze(QPoint pointer);

    Commands& m_commands;
    Shell& m_shell;
    // The primary screen's corner when the bar was last laid out.
    QPoint m_laidOutAt;
};
