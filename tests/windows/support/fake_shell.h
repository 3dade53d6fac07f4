#pragma once

#include "desktop/shell.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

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
    QPixmap fileIcon(const QString& path) override {
        iconRequests << path;
        given.insert(path, icons.value(path));
        return icons.value(path);
    }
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
    void watchScreens(std::function<void()> changed) override { screenWatch = std::move(changed); }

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
    // What an entry should hold for a file chosen in the file dialog, where not that file.
    QHash<QString, QString> entryPaths;
    QStringList executed;
    QStringList folders;
    QStringList iconRequests;
    QHash<QString, QPixmap> icons;
    // What fileIcon gave last for each path.
    QHash<QString, QPixmap> given;
    QTimer* pointerPace = nullptr;
    std::function<void(QPoint)> pointerSeen;
    QDateTime clock = QDateTime(QDate(2024, 3, 1), QTime(9, 5, 30));
    std::function<void()> minuteWatch;
    QList<WindowPos> windowPositions;
    QList<QWidget*> strips;
    std::function<void()> screenWatch;
};
