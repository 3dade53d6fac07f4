/*
 * Keeps at most one icon in the tray: an add is refused while one is shown, and a removal must
 * name the owner and id recorded at the add.
 */
#include "notify_area.h"

#include "tray/tray_icon.h"

bool NotifyArea::notifyIcon(int message, const NOTIFYICONDATA& data) {
    if (data.cbSize != NOTIFYICONDATA::size)
        return false;
    const bool named = m_shown && data.hWnd == m_owner && data.uID == m_id;
    if (message == nim::remove) {
        if (!named)
            return false;
        m_shown = false;
        m_owner = 0;
        m_icon.hide();
        return true;
    }
    if (message != nim::add || m_shown)
        return false;
    m_owner = data.hWnd;
    m_id = data.uID;
    m_reportsMouse = data.uFlags & nif::message;
    if (data.uFlags & nif::icon)
        m_picture = data.hIcon;
    if (data.uFlags & nif::tip) {
        QString tip = data.szTip.left(64);
        // Trimmed after the cut, so a 5-character tip padded to 64 is shown as 5.
        while (tip.endsWith(QLatin1Char(' ')))
            tip.chop(1);
        m_tip = tip;
    }
    m_shown = true;
    m_icon.show(m_picture, m_tip);
    return true;
}
