#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

// The window mouse messages a notification-area icon reports to its owner.
namespace traymsg {
inline constexpr int mouseMove = 512;
inline constexpr int leftButtonDown = 513;
inline constexpr int leftButtonUp = 514;
inline constexpr int leftButtonDoubleClick = 515;
inline constexpr int rightButtonDown = 516;
inline constexpr int rightButtonUp = 517;
inline constexpr int rightButtonDoubleClick = 518;
} // namespace traymsg

// A notification-area icon whose presses arrive as mouse-message numbers.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void add(const QIcon& icon, const QString& tip);
    void remove();
    bool isShown() const;
    QString tip() const;

signals:
    void mouseMessage(int message);

private:
    QSystemTrayIcon* m_icon;
};
