#pragma once

#include <QObject>

class QWindow;

// Every window of the program as a layer surface, made by the distribution's LayerShellQt: the
// same roles the shell integration plugin gives them where no LayerShellQt for Qt 6 is
// packaged. Watches the application's windows from before the first one is shown, and gives
// each its role as it is shown, before its surface is made.
class LayerWindows : public QObject {
public:
    explicit LayerWindows(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveRole(QWindow* window);
    void follow(QWindow* window, QEvent* event);
};
