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

    int execute(const QString& file, const QString& folder) override {
        executed << file;
        folders << folder;
        return executeResult;
    }
    QPixmap fileIcon(const QString& path) override {
        iconRequests << path;
        return icons.value(path);
    }
    QPoint cursorPos() override {
        ++cursorQueries;
        return cursor;
    }
    void setWindowPos(QWidget* window, bool topmost, const QRect& geometry) override {
        windowPositions.append({window, topmost, geometry});
    }
    void keepTopStrip(QWidget* bar) override { strips << bar; }

    int executeResult = shell::succeeded;
    QStringList executed;
    QStringList folders;
    QStringList iconRequests;
    QHash<QString, QPixmap> icons;
    QPoint cursor;
    int cursorQueries = 0;
    QList<WindowPos> windowPositions;
    QList<QWidget*> strips;
};
