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

    // The pointer moved while the eyes wait for it: they look at once, then follow at
    // Timer1's pace while the pointer keeps moving.
    void pointerMoved();
    // Timer1's tick: the eyes look again if the pointer moved since they last looked; a still
    // pointer ends the ticks and the eyes wait for the next move. Where motion is not
    // reported, Timer1 ticks for as long as the eyes are shown and each tick looks.
    void Timer1_Timer();

    void layOut(int screenWidthTwips);

    void toggleEyes();
    bool eyesShown() const;

    // The eyes' pace while they follow the pointer.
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
    void createControls();
    void createZone(const TitleZone& zone);
    Image* artwork(const char* name, int left, int width, int height);
    void light(const Lighting& row);
    void connectZones();
    void connectMoves();
    void connectClicks();
    void updateGaze(QPoint pointer);
    void followPointer(bool follow);
    void listen(bool on);

    Commands& m_commands;
    Shell& m_shell;
    // Whether the shell reports pointer motion; without it Timer1 polls.
    bool m_motionReported = false;
    // Whether a move would be heard now: only while the eyes wait for one.
    bool m_listening = false;
    // Where the pointer was when the eyes last looked, since they were shown.
    QPoint m_lastLook;
    bool m_looked = false;
};
