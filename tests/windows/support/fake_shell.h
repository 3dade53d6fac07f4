#pragma once

#include "desktop/shell.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <utility>

// A Shell that records what the windows ask of it.
class FakeShell : public Shell {
public:
    struct WindowPos {
        QWidget* window;
        bool topmost;
        QRect geometry;
    };

    Opened open(const QString& file, const QString& folder) override {
        executed << file;
        folders << folder;
        return openResult;
    }
    void watchFailedStarts(std::function<void(const QString&, Opened)> failed) override {
        failedStarts = std::move(failed);
    }
    // Answered from the event loop, as the desktop answers, unless held.
    void lookUpFileIcons(const QStringList& paths, FileIconFound found) override {
        iconRequests << paths;
        iconsAsked = paths;
        iconFound = std::move(found);
        if (!holdIcons)
            QTimer::singleShot(0, &m_context, [this] { answerIcons(); });
    }
    QPixmap genericFileIcon() override { return genericIcon; }
    std::optional<QPixmap> lastFileIcon(const QString& path) override {
        if (!given.contains(path))
            return std::nullopt;
        return given.value(path);
    }
    void followPointer(QTimer& pace, std::function<void(QPoint)> seen) override {
        pointerPace = &pace;
        pointerSeen = std::move(seen);
    }
    QDateTime now() override { return clock; }
    void watchMinutes(std::function<void()> changed) override { minuteWatch = std::move(changed); }
    void setWindowPos(QWidget* window, bool topmost, const QRect& geometry) override {
        windowPositions.append({window, topmost, geometry});
    }
    void keepTopStrip(QWidget* bar) override { strips << bar; }
    QString entryPathFor(const QString& chosen) override {
        return entryPaths.value(chosen, chosen);
    }
    std::optional<QRect> workArea() override { return freeArea; }
    void watchScreens(std::function<void()> changed) override { screenWatch = std::move(changed); }

    // The icons last asked for come, each as `icons` has it now.
    void answerIcons() {
        const QStringList paths = std::exchange(iconsAsked, {});
        for (const QString& path : paths) {
            given.insert(path, icons.value(path));
            if (iconFound)
                iconFound(path, icons.value(path));
        }
    }

    // The screen changed (its size, the primary monitor, the panels on it): whoever watches
    // hears of it.
    void changeScreen() {
        if (screenWatch)
            screenWatch();
    }

    // The pointer is seen at `at` by whoever follows it.
    void seePointer(QPoint at) {
        if (pointerSeen)
            pointerSeen(at);
    }
    // The wall clock is set, or a minute begins: whoever watches hears of it.
    void setClock(const QDateTime& to) {
        clock = to;
        if (minuteWatch)
            minuteWatch();
    }

    Opened openResult = Opened::started;
    // The part of the primary screen the desktop's panels leave free, where the desktop says.
    std::optional<QRect> freeArea;
    std::function<void(const QString&, Opened)> failedStarts;
    // What an entry should hold for a file chosen in the file dialog, where not that file.
    QHash<QString, QString> entryPaths;
    QStringList executed;
    QStringList folders;
    QStringList iconRequests;
    QHash<QString, QPixmap> icons;
    // What was found last for each path.
    QHash<QString, QPixmap> given;
    QPixmap genericIcon;
    // Icons asked for wait for answerIcons().
    bool holdIcons = false;
    QStringList iconsAsked;
    FileIconFound iconFound;
    QTimer* pointerPace = nullptr;
    std::function<void(QPoint)> pointerSeen;
    QDateTime clock = QDateTime(QDate(2024, 3, 1), QTime(9, 5, 30));
    std::function<void()> minuteWatch;
    QList<WindowPos> windowPositions;
    QList<QWidget*> strips;
    std::function<void()> screenWatch;

private:
    QObject m_context;
};
