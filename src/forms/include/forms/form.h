#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

// A top-level window of the program: borderless, without a taskbar button, with a background
// colour and an optional picture at its top-left corner. Load runs once before the first
// showing; Activate runs each time the window is shown and each time activation moves to it
// from another of the program's windows (see ActivationTracker in form.cpp).
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // The window's name ("Form1"...): its object name and its X window role, which stay the
    // same whatever the window shows or how large it is.
    void setName(const QString& name);

    void setTwipsGeometry(int left, int top, int width, int height);
    void moveTwips(int left, int top);
    int leftTwips() const;
    int topTwips() const;
    int widthTwips() const;
    int heightTwips() const;

    void setBackColor(const QColor& color);
    QColor backColor() const { return m_backColor; }
    void setPicture(const QPixmap& picture);

    void setVisible(bool visible) override;

    void toggle() { setVisible(!isVisible()); }

    // Runs Load if it has not run yet; showing the window does this by itself.
    void loadOnce();

    // Puts the window where it belongs on the screen as the screen is now. Windows with a
    // place of their own on the screen (a corner, the middle) do it at Load, and again each
    // time the screen changes; those that hang from another window are placed by its owner.
    virtual void placeOnScreen() {}

signals:
    void mouseMoved(int button, int shift, int x, int y);
    void mouseReleased(int button, int shift, int x, int y);
    void clicked();
    // The window is on the screen: its first paint has been drawn.
    void firstPainted();

protected:
    virtual void load() {}
    virtual void activate() {}
    // The window manager asked to close the window; hiding it is what a user expects.
    virtual void closeRequested() { hide(); }
    // The desktop puts the window itself (a dock along an edge), so it never asks the window
    // manager again for the place it asked for at its showing.
    void setPlacedByDesktop() { m_placedByDesktop = true; }
    // A window with nothing to type into leaves the keyboard where the user has it, when it is
    // shown and when it is clicked.
    void setTakesNoKeys();
    // Centred in the work area; a window larger than the work area keeps its top-left corner
    // (its title and buttons) inside.
    void centreInWorkArea();

    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ActivationTracker;

    void showWindowThenControls();
    void takeKeysOfShowing(bool wasVisible);
    static QPointer<Form>& lastToBeActivated();

    QColor m_backColor;
    QPixmap m_picture;
    bool m_loaded = false;
    bool m_shownOnce = false;
    bool m_painted = false;
    // Set by a showing that already ran Activate, so the activation that follows it does not
    // run Activate a second time.
    bool m_activatedByShow = false;
    // Shown while not yet on the screen: activated after its first paint of this showing.
    bool m_activateAfterPaint = false;
    bool m_placedByDesktop = false;
    // From a showing until the window manager has placed the window (see moveEvent), and
    // where the window asked to be.
    bool m_mapping = false;
    QRect m_asked;
    // Set at the first showing of a window the program places itself.
    bool m_fixedSize = false;
};
