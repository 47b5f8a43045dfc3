/*
 * Writes an aspect-ratio constraint into a top-level widget's X11 normal size hints through Qt's
 * native xcb connection. It reads the hints already on the window, changes only the aspect and
 * base-size fields and writes them back. It answers false, writing nothing, when the widget has no
 * native window yet or the application is not running on xcb.
 */
#include "platform/X11WindowHints.h"

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace X11WindowHints {

bool setAspectRatio(QWidget* window, QSizeF aspect, QSize base) {
    // Checked before winId is called, so only a native window that already exists is touched.
    if (window == nullptr || !window->testAttribute(Qt::WA_WState_Created)) return false;
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_size_hints_t hints{};
    // Keep what Qt put there (position, size limits, gravity).
    xcb_icccm_get_wm_normal_hints_reply(connection, xcb_icccm_get_wm_normal_hints(connection, id), &hints,
                                        nullptr);
    // Rounded to whole numbers: 16.4 by 9 gives 16:9, and a side that rounds to 0 clears the hint
    // instead.
    const auto w = static_cast<int32_t>(std::lround(aspect.width()));
    const auto h = static_cast<int32_t>(std::lround(aspect.height()));
    if (w > 0 && h > 0) {
        // Minimum and maximum aspect are set to the same ratio, which pins the window to exactly
        // that ratio.
        xcb_icccm_size_hints_set_aspect(&hints, w, h, w, h);
    } else {
        hints.flags &= ~uint32_t(XCB_ICCCM_SIZE_HINT_P_ASPECT);
    }
    // The ratio holds for the size less the base (ICCCM).
    if (w > 0 && h > 0 && (base.width() > 0 || base.height() > 0)) {
        xcb_icccm_size_hints_set_base_size(&hints, std::max(0, base.width()), std::max(0, base.height()));
    } else {
        hints.flags &= ~uint32_t(XCB_ICCCM_SIZE_HINT_BASE_SIZE);
    }
    xcb_icccm_set_wm_normal_hints(connection, id, &hints);
    // Sends the request now instead of leaving it in the connection's output buffer.
    xcb_flush(connection);
    return true;
}

}  // namespace X11WindowHints
