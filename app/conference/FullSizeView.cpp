/*
 * Runs one video tile's own window, switching between a popup sized to the picture's pixels and
 * the main screen's whole frame, moving and resizing the frameless popup with the pointer, and
 * choosing where new popups open beside the video area. Pointer input arrives both directly and
 * through an event filter on the tile's view; both feed pressAt, which records the grab point, the
 * edges under it and the starting frame, and dragTo, which resizes from those edges or moves the
 * window so the grab point stays under the pointer. popupRect_ holds the windowed frame while full
 * screen lasts and is cleared once used. Closing and Esc hand off to callbacks the owner sets.
 */
#include "conference/FullSizeView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>
#include <optional>

#include "platform/NotificationCenter.h"
#include "platform/View.h"
#include "tiles/VideoInfo.h"

FullSizeView::FullSizeView(const QRectF& contentRect, unsigned styleMask, QWidget* parent)
    : Window(contentRect, styleMask, parent) {
    setObjectName(QStringLiteral("fullSizeView"));
    setDelegate(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
}

FullSizeView::~FullSizeView() {
    // Undoes the filter and mouse tracking setVideoInfo put on the tile's view.
    if (videoInfo_ != nullptr && videoInfo_->video() != nullptr) {
        videoInfo_->video()->removeEventFilter(this);
        videoInfo_->video()->setMouseTracking(false);
    }
    setDelegate(nullptr);
}

QRectF FullSizeView::pixelFrameAt(QPointF topLeft, QSize pixels) {
    // Bottom-up, the corner's y less the picture's height is the lower edge. Example: corner (100,
    // 700) and 640x480 pixels give the frame (100, 220, 640, 480).
    return QRectF(topLeft.x(), topLeft.y() - pixels.height(), pixels.width(), pixels.height());
}

// Left is tested before right and bottom before top, so they win in a window narrower or lower
// than twice the margin. Example: size 300x200, margin 6, point (2, 197) gives EdgeLeft and
// EdgeTop.
unsigned FullSizeView::edgesAt(QSizeF size, QPointF point, double margin) {
    unsigned edges = EdgeNone;
    if (point.x() < margin) edges |= EdgeLeft;
    else if (point.x() >= size.width() - margin) edges |= EdgeRight;
    if (point.y() < margin) edges |= EdgeBottom;
    else if (point.y() >= size.height() - margin) edges |= EdgeTop;
    return edges;
}

QRectF FullSizeView::resizedFrame(const QRectF& start, unsigned edges, QPointF delta, QSizeF minSize,
                                  QSizeF maxSize, QSizeF aspect) {
    const bool sides = (edges & (EdgeLeft | EdgeRight)) != 0;
    const bool ends = (edges & (EdgeTop | EdgeBottom)) != 0;
    // A right or top edge grows the size with a positive delta, a left or bottom edge with a
    // negative one.
    double width = start.width() + ((edges & EdgeRight) ? delta.x() : (edges & EdgeLeft) ? -delta.x() : 0);
    double height = start.height() + ((edges & EdgeTop) ? delta.y() : (edges & EdgeBottom) ? -delta.y() : 0);
    const bool keepAspect = aspect.width() > 0 && aspect.height() > 0;
    const double ratio = keepAspect ? aspect.width() / aspect.height() : 0;
    // A side (or a corner) leads; the height follows the width.
    if (keepAspect) {
        if (sides) height = width / ratio;
        else if (ends) width = height * ratio;
    }
    // A zero or negative maximum sets no upper bound, and the minimum is applied last so it wins
    // over the maximum.
    const auto clampTo = [](double v, double lo, double hi) {
        if (hi > 0) v = std::min(v, hi);
        return std::max(v, lo);
    };
    // The width is clamped and the height derived, then the height is clamped and the width
    // derived back, so the height's limits hold last. Example: ratio 16/9, maximum 1280x600: width
    // 1600 becomes 1280, height 720 becomes 600, width about 1066.7.
    width = clampTo(width, minSize.width(), maxSize.width());
    if (keepAspect) height = width / ratio;
    height = clampTo(height, minSize.height(), maxSize.height());
    if (keepAspect) width = height * ratio;
    // The right edge stays unless the left side is dragged; the upper edge stays except when only
    // the top edge is dragged, where the lower edge stays.
    const double x = (edges & EdgeLeft) ? start.x() + start.width() - width : start.x();
    const double y = (edges & EdgeTop) && !(edges & EdgeBottom) ? start.y() : start.y() + start.height() - height;
    return QRectF(x, y, width, height);
}

unsigned FullSizeView::resizeEdgesAt(QPointF windowPos) const {
    if (mode_ != FULLSIZE_MODE_WINDOW || !(styleMask() & WindowStyleResizable)) return EdgeNone;
    const QRectF f = frame();
    // Qt's window y grows downward, so it is flipped against the frame height before testing the
    // edges.
    return edgesAt(f.size(), QPointF(windowPos.x(), f.height() - windowPos.y()), kResizeMargin);
}

QRectF FullSizeView::frameBeside(QSizeF size, const QRectF& avoid, const QRectF& visible,
                                 const std::vector<QRectF>& taken, const QRectF& fallback) {
    const double w = size.width(), h = size.height(), gap = kBesideGap;
    // With no size, area or room to place against, the fallback is used at once.
    if (w <= 0 || h <= 0 || avoid.isEmpty() || visible.isEmpty()) return fallback;
    const auto clear = [&](const QRectF& f) {
        // Touching edges are no overlap.
        const auto overlaps = [&](const QRectF& o) {
            const QRectF common = f.intersected(o);
            return common.width() > 0.5 && common.height() > 0.5;
        };
        if (f.left() < visible.left() || f.right() > visible.right() || f.top() < visible.top() ||
            f.bottom() > visible.bottom() || overlaps(avoid))
            return false;
        return std::none_of(taken.begin(), taken.end(), overlaps);
    };
    // Bottom-up: top() is the lower edge, bottom() the upper one.
    const double areaTop = std::min(avoid.bottom(), visible.bottom());
    const auto column = [&](double x) -> std::optional<QRectF> {
        for (double y = areaTop - h; y >= visible.top(); y -= h + gap)
            if (const QRectF f(x, y, w, h); clear(f)) return f;
        return std::nullopt;
    };
    const auto row = [&](double y) -> std::optional<QRectF> {
        for (double x = std::max(avoid.left(), visible.left()); x + w <= visible.right(); x += w + gap)
            if (const QRectF f(x, y, w, h); clear(f)) return f;
        return std::nullopt;
    };
    // Columns right of the area are tried outward, then left ones, then rows below, then above;
    // the first clear frame wins. Example: area 0..800, gap 8, width 320: columns at x 808, then
    // 1136, while they fit.
    for (double x = avoid.right() + gap; x + w <= visible.right(); x += w + gap)
        if (auto f = column(x)) return *f;
    for (double x = avoid.left() - gap - w; x >= visible.left(); x -= w + gap)
        if (auto f = column(x)) return *f;
    for (double y = avoid.top() - gap - h; y >= visible.top(); y -= h + gap)
        if (auto f = row(y)) return *f;
    for (double y = avoid.bottom() + gap; y + h <= visible.bottom(); y += h + gap)
        if (auto f = row(y)) return *f;
    return fallback;
}

// Only the mode and window state change here; the frame, style and aspect are left to the caller.
void FullSizeView::setMode(int mode) {
    mode_ = mode;
    madeFullScreen_ = mode == FULLSIZE_MODE_SCREEN;
    applyScreenState();
}

void FullSizeView::applyScreenState() {
    const Qt::WindowStates state = windowState();
    // Only the full-screen flag is added or removed, so other window states are kept.
    if (mode_ == FULLSIZE_MODE_SCREEN)
        setWindowState(state | Qt::WindowFullScreen);
    else if (state & Qt::WindowFullScreen)
        setWindowState(state & ~Qt::WindowFullScreen);
}

void FullSizeView::showResizeCursor(QPointF windowPos) {
    const unsigned edges = resizeEdgesAt(windowPos);
    const bool sides = edges & (EdgeLeft | EdgeRight), ends = edges & (EdgeTop | EdgeBottom);
    if (sides && ends) {
        // Bottom-up: the lower left and upper right corners share a cursor.
        const bool rising = bool(edges & EdgeLeft) == bool(edges & EdgeBottom);
        setCursor(rising ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
    } else if (sides) {
        setCursor(Qt::SizeHorCursor);
    } else if (ends) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
}

void FullSizeView::setVideoInfo(VideoInfo* info) {
    // The previous tile's view is detached before the new one is watched.
    if (videoInfo_ != nullptr && videoInfo_->video() != nullptr) {
        videoInfo_->video()->removeEventFilter(this);
        videoInfo_->video()->setMouseTracking(false);
    }
    videoInfo_ = info;
    if (info != nullptr && info->video() != nullptr) {
        info->video()->installEventFilter(this);
        // The pointer over the picture shows where an edge can be taken.
        info->video()->setMouseTracking(true);
    }
}

void FullSizeView::changeDispMode(int n) {
    if (n == mode_ || (n != FULLSIZE_MODE_WINDOW && n != FULLSIZE_MODE_SCREEN)) return;
    VideoView* tile = videoInfo_ != nullptr ? videoInfo_->video() : nullptr;
    if (n == FULLSIZE_MODE_SCREEN) {
        // The windowed frame is kept in popupRect_ before the frame changes, and the maximum size
        // is lifted so the screen frame is not clamped by it.
        setStyleMask(styleMask() & ~WindowStyleResizable);
        popupRect_ = frame();
        setMaxSize(QSizeF());
        setFrame(mainScreenFrame(), true);
        if (tile != nullptr) View::setFrameOf(tile, QRectF(QPointF(0, 0), frame().size()));
        mode_ = FULLSIZE_MODE_SCREEN;
        applyScreenState();
        return;
    }
    // The window manager gives the screen back before the window takes its
    // windowed frame.
    mode_ = FULLSIZE_MODE_WINDOW;
    madeFullScreen_ = false;
    applyScreenState();
    setStyleMask(styleMask() | WindowStyleResizable);
    setMaxSize(mainScreenVisibleFrame().size());
    const QSize pixels = tile != nullptr ? tile->getPixelSize() : QSize();
    QPointF topLeft;
    // The frame kept on entering full screen wins; otherwise the tile's saved slot gives the
    // corner; with neither the corner stays at the origin.
    if (!popupRect_.isEmpty()) {
        topLeft = QPointF(popupRect_.x(), popupRect_.y() + popupRect_.height());
    } else if (videoInfo_ != nullptr) {
        const QRectF slot = videoInfo_->saveRect();
        topLeft = QPointF(slot.x(), slot.y() + slot.height());
    }
    setFrame(pixelFrameAt(topLeft, pixels), true);
    // The aspect comes from the picture's pixels, and resizedFrame keeps it during later resizes.
    setContentAspectRatio(QSizeF(pixels));
    if (tile != nullptr) View::setFrameOf(tile, QRectF(QPointF(0, 0), frame().size()));
    // Cleared so a later full screen keeps the frame current then.
    popupRect_ = QRectF();
}

void FullSizeView::pressAt(QPointF windowPos, int clickCount) {
    // A double click only posts the notification; it starts no drag or resize.
    if (clickCount > 1) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kFullSizeViewDoubleClickNotification));
        return;
    }
    // beforeP_ is the grab point bottom-up in the window; added to the frame's lower-left corner
    // it gives the pointer's screen position at the press, from which dragTo measures the resize
    // delta.
    beforeP_ = QPointF(windowPos.x(), frame().height() - windowPos.y());
    resizeEdges_ = resizeEdgesAt(windowPos);
    resizeStart_ = frame();
    resizeStartMouse_ = QPointF(resizeStart_.x(), resizeStart_.y()) + beforeP_;
}

void FullSizeView::dragTo(QPointF globalPos) {
    // A window covering the whole screen stays where it is.
    if (frame().size() == mainScreenFrame().size()) return;
    // The global position is top-down, so it is flipped against screenHeight() into bottom-up
    // coordinates.
    const QPointF mouse(globalPos.x(), screenHeight() - globalPos.y());
    if (resizeEdges_ != EdgeNone) {
        setFrame(resizedFrame(resizeStart_, resizeEdges_, mouse - resizeStartMouse_, minSize(), maxSize(),
                              contentAspectRatio()),
                 true);
        if (videoInfo_ != nullptr && videoInfo_->video() != nullptr)
            View::setFrameOf(videoInfo_->video(), QRectF(QPointF(0, 0), frame().size()));
        return;
    }
    // The origin is the pointer less the grab offset, keeping the grab point under the pointer.
    setFrameOrigin(mouse - beforeP_);
}

void FullSizeView::windowWillClose(Window*) {
    if (!onUserClose_) return;
    // Moving the callback out and clearing it first makes it run at most once.
    const std::function<void()> onClose = std::move(onUserClose_);
    onUserClose_ = nullptr;
    onClose();
}

bool FullSizeView::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events of widgets in any other window are left alone.
    if (widget == nullptr || widget->window() != this) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // mapTo turns the tile's coordinates into this window's, which pressAt expects.
        if (mouse->button() == Qt::LeftButton) pressAt(widget->mapTo(this, mouse->position()), 1);
    } else if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton)
            dragTo(mouse->globalPosition());
        else
            showResizeCursor(widget->mapTo(this, mouse->position()));
    }
    // The tile keeps its own clicks.
    return false;
}

void FullSizeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt(event->position(), 1);
    Window::mousePressEvent(event);
}

void FullSizeView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt(event->position(), 2);
    Window::mouseDoubleClickEvent(event);
}

void FullSizeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && mode_ == FULLSIZE_MODE_SCREEN) {
        // Back to where the tile was before full screen: its grid slot, or
        // the windowed display it had.
        if (madeFullScreen_ && onLeaveFullScreen_) {
            // Running a copy keeps the callable alive even if it resets onLeaveFullScreen_ while
            // it runs.
            const std::function<void()> onLeave = onLeaveFullScreen_;
            onLeave();
        } else {
            changeDispMode(FULLSIZE_MODE_WINDOW);
        }
        event->accept();
        return;
    }
    Window::keyPressEvent(event);
}

void FullSizeView::mouseMoveEvent(QMouseEvent* event) {
    // With the left button held the window moves or resizes; otherwise the cursor shows which edge
    // a press would take.
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->globalPosition());
    else
        showResizeCursor(event->position());
    Window::mouseMoveEvent(event);
}
