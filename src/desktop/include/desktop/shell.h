#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QTimer;
class QWidget;

// What opening came to: it started, or why not, in the terms the user is told: the file is not
// there; the folder it was to start in is not there; nothing on this desktop opens its kind;
// nothing opens the address's kind; the user may not open it; it was found but did not start;
// the desktop's library for opening files and addresses would not load; it is a file on
// another computer; it is a Windows program and Wine, which starts those, is not installed;
// its Windows drive letter or network share is not one the Wine prefix maps; its Windows path
// would lead out of its drive's or share's folder; it is no valid Windows path (a control
// character, a NUL); it is a 32-bit or 16-bit Windows program and Wine lacks its 32-bit half;
// it is a file only Windows opens (help, control panel) and Wine is not installed; its drive
// letter is mapped by no prefix and Wine, which would make one, is not installed; a short
// name in its Windows path ("PROGRA~1") fits several long names and nothing tells which; Wine
// was asked to start it and found no way to.
enum class Opened {
    started,
    notFound,
    folderNotFound,
    noApplication,
    noAddressApplication,
    notAllowed,
    couldNotStart,
    noDesktopLibrary,
    otherHost,
    windowsProgramWithoutWine,
    unmappedDrive,
    unmappedShare,
    leavesWindowsDrive,
    invalidWindowsPath,
    windowsProgramWithout32BitWine,
    windowsFileWithoutWine,
    unmappedDriveWithoutWine,
    ambiguousShortName,
    wineCouldNotStart
};

// Whether nothing was found to open: neither the file nor, for a document or an address, a
// program that opens its kind. The user may still reach it another way, by typing an address
// into a browser.
constexpr bool foundNothing(Opened opened) {
    switch (opened) {
    case Opened::notFound:
    case Opened::noApplication:
    case Opened::noAddressApplication:
    case Opened::noDesktopLibrary:
    case Opened::otherHost:
        return true;
    case Opened::started:
    case Opened::folderNotFound:
    case Opened::notAllowed:
    case Opened::couldNotStart:
    case Opened::windowsProgramWithoutWine:
    case Opened::unmappedDrive:
    case Opened::unmappedShare:
    case Opened::leavesWindowsDrive:
    case Opened::invalidWindowsPath:
    case Opened::windowsProgramWithout32BitWine:
    case Opened::windowsFileWithoutWine:
    case Opened::unmappedDriveWithoutWine:
    case Opened::ambiguousShortName:
    case Opened::wineCouldNotStart:
        break;
    }
    return false;
}

// What the windows ask of the desktop. One Linux implementation (createDesktopShell); tests
// pass their own.
class Shell {
public:
    virtual ~Shell() = default;

    using FileIconFound = std::function<void(const QString& path, const QPixmap& icon)>;

    // The working folder handed to everything opened; the whole file system's root.
    static QString workingFolder() { return QStringLiteral("/"); }

    // Opens a program, document, folder, .desktop entry or web address with the desktop's own
    // means, starting it in `folder`. Never goes through a shell, so no character of `file`
    // changes what runs.
    virtual Opened open(const QString& file, const QString& folder) = 0;

    // From now on calls `failed` from the event loop, with the file open() was given and why,
    // when something open() said had started turns out not to have: Wine, in its first
    // moments, found no way to run the program. An empty function stops the calls.
    virtual void watchFailedStarts(std::function<void(const QString& file, Opened why)>) {}

    // Looks at the files of `paths` for the icons they carry or name, away from the windows,
    // and calls `found` from the event loop with each one's, drawn at 16 x 16 (a null pixmap
    // when it has none), as it comes. A new call drops what an earlier one asked and was not
    // answered yet; only the latest `found` is called.
    virtual void lookUpFileIcons(const QStringList& paths, FileIconFound found) = 0;
    // The icon last found for `path`, in this start or an earlier one, without looking at the
    // file; none when none was found yet.
    virtual std::optional<QPixmap> lastFileIcon(const QString&) { return std::nullopt; }
    // The icon an entry shows while its own is not known yet.
    virtual QPixmap genericFileIcon() { return {}; }

    // What an entry should hold for `chosen`, a file picked in the file dialog: the Windows
    // spelling of a Windows program on a drive of the Wine prefix, so the list keeps working
    // where it came from; the path itself for everything else.
    virtual QString entryPathFor(const QString& chosen) { return chosen; }

    // Follows the pointer until called again with an empty function: calls `seen` from the event
    // loop with the pointer's position in pixels from the primary screen's top-left corner, one
    // beat of `pace` from now and then whenever it has moved, at most once a beat while it
    // keeps moving. A pointer at rest is listened to, not asked, and its next move is seen at
    // once. Where the display cannot report motion, `pace` ticks for as long as the pointer is
    // followed and every tick looks. Nothing about the pointer is asked or listened to while
    // nobody follows it.
    virtual void followPointer(QTimer& pace, std::function<void(QPoint)> seen) = 0;

    // The wall clock's local date and time.
    virtual QDateTime now() = 0;

    // From now on calls `changed` from the event loop as each wall-clock minute begins, and
    // whenever the time shown may have jumped: the clock was set, the machine woke from
    // sleep, or the time zone changed. An empty function stops the calls.
    virtual void watchMinutes(std::function<void()> changed) = 0;

    // Puts a shown window into the always-in-front class (or back into the normal one) without
    // recreating it, and gives it `geometry` (pixels from the primary screen's top-left).
    virtual void setWindowPos(QWidget* window, bool topmost, const QRect& geometry) = 0;

    // Makes `bar` the strip across the top of the screen that the window manager keeps free,
    // below any panel that holds the top edge already, in the normal z-order class (as
    // setWindowPos(bar, false, ...) puts it). Called before the bar is first shown; the strip
    // follows the bar's place and size from then on.
    virtual void keepTopStrip(QWidget* bar) = 0;

    // The part of the primary screen that no panel keeps, on the desktop in pixels, where the
    // desktop knows its panels better than the toolkit does; none where the toolkit's available
    // geometry of the primary screen is right.
    virtual std::optional<QRect> workArea() { return std::nullopt; }

    // From now on calls `changed` from the event loop whenever the primary screen, its size or
    // the part of it that panels leave free (workArea) changes: another monitor made
    // primary, monitors that come or go, a panel that comes, goes or changes what it keeps.
    // Nothing is asked while nothing changes. An empty function stops the calls.
    virtual void watchScreens(std::function<void()> changed) = 0;

    // Sends what waits for the display now, not when the event loop next goes to sleep: a
    // window just shown is mapped while the program goes on making the rest.
    virtual void flush() {}

    // While `window` is shown it has the keyboard, as a menu has; hidden, it gives it back to
    // the window the user had it in, unless the user has clicked elsewhere since. Called before
    // the window is first shown.
    virtual void lendKeyboard(QWidget* window) { (void)window; }
};
