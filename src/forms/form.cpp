#include "forms/form.h"

#include "forms/key_repeat.h"
#include "forms/mouse.h"
#include "forms/screen.h"
#include "forms/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <utility>

// Watches which of the application's windows is active. Activation that moves to a form from
// another form runs that form's Activate; activation coming back from a message box, the
// file-open dialog or another program does not, so returning from a dialog never wipes what
// the user typed.
class ActivationTracker : public QObject {
public:
    static ActivationTracker& instance() {
        static ActivationTracker* tracker = new ActivationTracker(qApp);
        return *tracker;
    }

private:
    explicit ActivationTracker(QObject* parent) : QObject(parent) {
        connect(qApp, &QGuiApplication::focusWindowChanged, this,
                [this](QWindow* window) { focusMoved(window); });
    }

    static Form* formOf(QWindow* window) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() == window)
                return qobject_cast<Form*>(w);
        }
        return nullptr;
    }

    void focusMoved(QWindow* window) {
        // Once the keyboard has moved, to a window just shown or to any other, a showing's
        // activation still waiting for its paint has nothing left to do.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<Form*>(w))
                form->m_activateAfterPaint = false;
        }
        if (!window)
            return; // another program took the focus; remember who had it
        QPointer<QWidget> previous = m_last;
        Form* form = formOf(window);
        m_last = form ? static_cast<QWidget*>(form) : QApplication::activeWindow();
        if (!form)
            return;
        if (form->m_activatedByShow) {
            form->m_activatedByShow = false;
            return;
        }
        auto* previousForm = qobject_cast<Form*>(previous.data());
        if (previousForm && previousForm != form)
            form->activate();
    }

    QPointer<QWidget> m_last;
};

Form::Form(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ActivationTracker::instance();
    keyRepeat::watch();
}

Form::~Form() = default;

// Window positions count from the primary screen's top-left corner, wherever the desktop
// puts that screen.
void Form::setTwipsGeometry(int left, int top, int width, int height) {
    const QRect asked = twips::toPixels(left, top, width, height).translated(screen::origin());
    if (m_fixedSize)
        setFixedSize(asked.size());
    setGeometry(asked);
    m_asked = geometry();
}

void Form::centreInWorkArea() {
    const QRect area = screen::workAreaTwips(QSize(widthTwips(), heightTwips()));
    moveTwips(area.left() + std::max(0, (area.width() - widthTwips()) / 2),
              area.top() + std::max(0, (area.height() - heightTwips()) / 2));
}

void Form::moveTwips(int left, int top) {
    move(QPoint(twips::toPixels(left), twips::toPixels(top)) + screen::origin());
    m_asked = geometry();
}

int Form::leftTwips() const {
    return twips::fromPixels(x() - screen::origin().x());
}
int Form::topTwips() const {
    return twips::fromPixels(y() - screen::origin().y());
}
int Form::widthTwips() const {
    return twips::fromPixels(width());
}
int Form::heightTwips() const {
    return twips::fromPixels(height());
}

void Form::setName(const QString& name) {
    setObjectName(name);
    setWindowRole(name);
}

void Form::setTakesNoKeys() {
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
}

void Form::setBackColor(const QColor& color) {
    m_backColor = color;
    update();
}

void Form::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void Form::loadOnce() {
    if (m_loaded)
        return;
    m_loaded = true;
    load();
}

void Form::setVisible(bool visible) {
    const bool wasVisible = isVisible();
    if (visible)
        loadOnce();
    if (visible && !m_shownOnce)
        showWindowThenControls();
    else
        QWidget::setVisible(visible);
    if (!visible) {
        m_mapping = false;
        m_activateAfterPaint = false;
        m_activatedByShow = false;
        return;
    }
    if (!wasVisible) {
        m_mapping = !m_placedByDesktop;
        m_asked = geometry();
        m_activatedByShow = true;
        activate();
    } else {
        // Showing a shown window brings it forward; its Activate then runs when activation
        // moves to it from another of the program's windows.
        raise();
    }
    takeKeysOfShowing(wasVisible);
}

// Hand the keyboard to a shown window the way a click would; the activation this causes is the
// showing's own and does not run Activate a second time. A window not yet on the screen is
// activated once it has been drawn, so that asking for it does not hold back the first paint.
void Form::takeKeysOfShowing(bool wasVisible) {
    if (windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        m_activatedByShow = false;
        return;
    }
    lastToBeActivated() = this;
    if (wasVisible || (windowHandle() && windowHandle()->isExposed()))
        activateWindow();
    else
        m_activateAfterPaint = true;
}

// Of the windows shown at once, the last one shown gets the keyboard, as it would have had
// each been activated at its showing.
QPointer<Form>& Form::lastToBeActivated() {
    static QPointer<Form> last;
    return last;
}

// A window's first showing maps it before its controls are shown; they are still on its first
// paint. Showing the program's first control wakes the toolkit's accessibility bridge, which
// connects to the session bus and would otherwise hold the first window back, and the window
// manager puts the window in place while the controls are being shown.
void Form::showWindowThenControls() {
    m_shownOnce = true;
    // Its size is its own: a window manager that makes it larger as it maps it (see
    // moveEvent) gives it back when asked again.
    if (!m_placedByDesktop) {
        m_fixedSize = true;
        setFixedSize(size());
    }
    QWidgetList controls;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->isHidden()) {
            controls << child;
            child->hide();
        }
    }
    QWidget::setVisible(true);
    for (QWidget* control : std::as_const(controls))
        control->show();
}

// The window manager's close (Alt+F4, say) only hides a window: the program's windows live
// until the program ends.
void Form::closeEvent(QCloseEvent* event) {
    event->ignore();
    closeRequested();
}

void Form::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_backColor.isValid() ? m_backColor : palette().window().color());
    if (!m_picture.isNull()) {
        // A picture for another density than the screen's is scaled smoothly, never in blocks.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(0, 0, m_picture);
    }
    if (m_activateAfterPaint) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (std::exchange(m_activateAfterPaint, false) && isVisible() &&
                    lastToBeActivated() == this)
                    activateWindow();
            },
            Qt::QueuedConnection);
    }
    // A paint off the screen (a picture of the window made ahead) is not the first paint.
    if (!m_painted && isVisible()) {
        m_painted = true;
        emit firstPainted();
    }
}

// Some window managers put a window they map somewhere else than it asked, though it asked
// for a place and a size of its own: i3 shifts a floating window by the frame it would have
// drawn around it, before it sees that the window wants none, and makes it at least 50 pixels
// high. Asked once more, it puts the window where it asked, as large as its fixed size says. Window
// managers have placed a window by the time they report a move or activate it; moves after that are
// the user's.
void Form::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!m_mapping)
        return;
    m_mapping = false;
    if (geometry() != m_asked)
        setGeometry(m_asked);
}

void Form::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_mapping = false;
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    mouse::deliverMove(this, event);
}

void Form::mouseReleaseEvent(QMouseEvent* event) {
    mouse::deliverRelease(this, event);
}
