#pragma once

#include "desktop/shell.h"

#include <QHash>
#include <QList>
#include <QStringList>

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
        return icons.value(path);
    }
    QPoint cursorPos() override {
        ++cursorQueries;
        if (!cursorsAhead.isEmpty())
            cursor = cursorsAhead.takeFirst();
        return cursor;
    }
    bool watchPointer(std::function<void()> moved) override {
        if (!reportsMotion)
            return false;
        pointerWatch = std::move(moved);
        return true;
    }
    QDateTime now() override { return clock; }
    void watchMinutes(std::function<void()> changed) override { minuteWatch = std::move(changed); }
    void setWindowPos(QWidget* window, bool topmost, const QRect& geometry) override {
        windowPositions.append({window, topmost, geometry});
    }
    void keepTopStrip(QWidget* bar) override { strips << bar; }

    // Where the pointer is at each of the next queries, unheard: moves made between them.
    QList<QPoint> cursorsAhead;

    // The pointer goes to `to`, and whoever watches hears of it.
    void movePointer(QPoint to) {
        cursor = to;
        if (pointerWatch)
            pointerWatch();
    }
    // The wall clock is set, or a minute begins: whoever watches hears of it.
    void setClock(const QDateTime& to) {
        clock = to;
        if (minuteWatch)
            minuteWatch();
    }

    Opened openResult = Opened::started;
    QStringList executed;
    QStringList folders;
    QStringList iconRequests;
    QHash<QString, QPixmap> icons;
    QPoint cursor;
    int cursorQueries = 0;
    bool reportsMotion = true;
    std::function<void()> pointerWatch;
    QDateTime clock = QDateTime(QDate(2024, 3, 1), QTime(9, 5, 30));
    std::function<void()> minuteWatch;
    QList<WindowPos> windowPositions;
    QList<QWidget*> strips;
};
