#include "startup/OnScreenWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "conference/FeatureWindowPlacement.h"
#include "platform/ViewGeometry.h"

OnScreenWindows::OnScreenWindows(QObject* parent) : QObject(parent) {}

bool OnScreenWindows::placed(const QWidget* window) {
    if (window == nullptr || !window->isWindow()) return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) return false;
    // Frameless windows (marks drawn over the screen) and the ones the
    // window manager does not handle keep the place the code gives them.
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::FramelessWindowHint) || flags.testFlag(Qt::X11BypassWindowManagerHint)) return false;
    return (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}

bool OnScreenWindows::pending(const QWidget* window) const {
    return std::any_of(pending_.begin(), pending_.end(), [window](const auto& w) { return w == window; });
}

void OnScreenWindows::setPending(QWidget* window, bool on) {
    std::erase_if(pending_, [window](const auto& w) { return w.isNull() || w == window; });
    if (on) pending_.emplace_back(window);
}

bool OnScreenWindows::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Paint)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!placed(window)) return false;
    switch (type) {
        case QEvent::Show:
            setPending(window, true);
            keepOnScreen(window);
            return false;
        case QEvent::Move:
            if (pending(window)) keepOnScreen(window);
            break;
        case QEvent::Resize:
            // The user cannot resize a window of fixed size: the code grew it.
            if (window->isVisible() &&
                (pending(window) || window->minimumSize() == window->maximumSize()))
                keepOnScreen(window);
            break;
        default:  // a drawing once the window manager has framed and placed it
            if (pending(window) && window->frameGeometry() != window->geometry()) keepOnScreen(window);
            break;
    }
    // Framed where the window manager placed it: from here on the user moves
    // it. (A window whose content covers it wholly is never drawn itself:
    // waiting for its drawing, it was moved again at every move and resize
    // of the window manager's, even as it gave a maximised window back its
    // size, and the move asked for the maximised size once more.)
    if (pending(window) && window->frameGeometry() != window->geometry()) setPending(window, false);
    return false;
}

void OnScreenWindows::keepOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const double height = screen->geometry().y() + screen->geometry().height();
    const QRectF frame = window->frameGeometry();
    // Not framed yet: the window manager places a window the code did not
    // place first; a placed one is checked again once it is framed.
    if (frame == QRectF(window->geometry()) && !window->testAttribute(Qt::WA_Moved)) return;
    const QRectF upward = ViewGeometry::flipRect(frame, height);
    const QRectF inside = ViewGeometry::flipRect(
        FeatureWindowPlacement::keepInside(upward, ViewGeometry::flipRect(screen->availableGeometry(), height)),
        height);
    if (inside.topLeft() == frame.topLeft()) return;
    // move() places the frame.
    const QPointF shift = inside.topLeft() - frame.topLeft();
    window->move(window->pos() + shift.toPoint());
}
