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
    Line* Line2;
    Line* Line1;
    Image* Image9;
    std::array<Image*, 10> Image8{};
    Label* Label9;
    Image* Image7;
    Label* Label8;
    Image* Image6;
    Label* Label7;
    Image* Image5;
    Label* Label6;
    Image* Image4;
    Image* Image3;
    Label* Label4;
    Label* Label2;
    Label* Label1;
    Label* Label5;
    Label* Label3;
    Image* Image1;
    Image* Image2;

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
