/*
 * Sizes and places the normal rooms' viewer window around the picture, using the shared area, the
 * scale, the screen's visible frame and the window's minimum. startDrawing runs the steps in a
 * fixed order: store the share, set the minimum, store the scale, compute and set the frame, lock
 * or free the aspect ratio, start the view, set the mode, then scroll. getWindowSize receives its
 * screen and window facts through metrics(), which makes it testable apart from any window. A
 * scroll requested while the window is hidden is kept in pendingScroll_ until showEvent.
 */
#include "appshare/APShareWindow.h"

#include <QScrollArea>

#include "platform/Localization.h"
#include "platform/View.h"

APShareWindow::APShareWindow(const QRectF& contentRect)
    : Window(contentRect, WindowStyleTitled | WindowStyleMiniaturizable | WindowStyleResizable) {
    setObjectName(QStringLiteral("apShareWindow"));
    // The content builds its bar and scroll area into the window's content view.
    content_ = new APShareViewerContent(contentView(), false, kToolbarHeight);
}

APShareWindow::~APShareWindow() = default;

QSizeF APShareWindow::getWindowSize(const APShareWindowMetrics& m, double x0, double y0, double w, double h,
                                    bool adjust) {
    // Each side is cut only where the window would pass the screen's edge. For example, with a
    // 1440-wide screen, x0 = 100 and w = 1500, the width becomes the visible width minus 100.
    if (w > m.screen.width() - x0) w = m.visible.width() - x0;
    if (h > m.screen.height() - y0) h = m.visible.height() - y0;
    // Without adjust, the result is only raised to the minimum frame.
    if (!adjust) return QSizeF(std::max(w, m.minFrame.width()), std::max(h, m.minFrame.height()));
    // An empty share has no ratio to keep.
    if (m.share.isEmpty()) return QSizeF(w, h);
    const float r = float(m.share.width() / m.share.height());
    const double c = m.c;
    // Compares the share's ratio with the picture area's ratio (the height without the bar) and
    // shrinks the side that is too long. For example, a share of 1920 × 1080 (r ≈ 1.778) with w =
    // 1340, h = 840 and c = 40 gives 1340/800 ≈ 1.675 < r, so h = 1340/1.778 + 40 ≈ 793.8.
    if (r > float(w / (h - c))) {
        h = w / double(r) + c;
    } else {
        w = double(r) * (h - c);
    }
    // If the ratio-kept size falls below the minimum, a landscape share grows from the minimum
    // height and a portrait share grows from the minimum width.
    if (r > 1 && m.minFrame.height() > h) {
        h = m.minFrame.height();
        w = double(r) * (h - c);
    } else if (r <= 1 && m.minFrame.width() > w) {
        w = m.minFrame.width();
        h = w / double(r) + c;
    }
    return QSizeF(w, h);
}

QSizeF APShareWindow::minImageSize(int displayMode, int type, QSizeF screen, QSizeF appSize) {
    // For example, a 1920 × 1080 screen gives a minimum of 480 × 270.
    const QSizeF base = displayMode != 0 || type == 1 ? screen : appSize;
    return QSizeF(base.width() * 0.25, base.height() * 0.25);
}

APShareWindowMetrics APShareWindow::metrics() const {
    APShareWindowMetrics m;
    m.screen = mainScreenFrame().size();
    m.visible = mainScreenVisibleFrame().size();
    m.share = content_->screenSize();
    m.c = content_->barHeight();
    m.minFrame = minSize();
    return m;
}

bool APShareWindow::startDrawing(int desktop, QSizeF desktopSize, const QRectF& appRect, float expansion,
                                 int displayMode) {
    content_->setShare(desktop, desktopSize, appRect);
    // The minimum is set before sizing, because metrics() reads it into minFrame.
    setMinWindowSize(displayMode);
    const double sh = mainScreenFrame().height();
    const bool isDesktop = desktop == 1;
    // The window sits 100 from the left and bottom edges, so its top lies sh − (100 + picture
    // height) below the screen's top. For example, sh = 1080 and a height of 800 give y0 = 180.
    const double y0 = sh - (100 + (isDesktop ? desktopSize.height() : appRect.height()));
    // wantedSize reads this scale, so it must be stored before the next line.
    content_->setImageExpansionValue(expansion);
    const QSizeF wanted = wantedSize();
    const QSizeF size = getWindowSize(metrics(), 100, y0, wanted.width(), wanted.height(),
                                      isDesktop && displayMode == APShareImageView::kModeFitted);
    // In bottom-up coordinates, the frame's bottom edge is 100 above the screen's bottom.
    setFrame(QRectF(100, sh - (size.height() + 100), size.width(), size.height()), true);
    lockAspectRatio(displayMode == APShareImageView::kModeFitted);
    // If the view does not start, the frame set above stays and the mode and scroll steps are
    // skipped.
    if (!content_->startImage(expansion)) return false;
    setDisplayMode(displayMode);
    scrollPicture(appRect.topLeft());
    return true;
}

void APShareWindow::scrollPicture(QPointF to) {
    // Only the latest request is kept.
    pendingScroll_.reset();
    if (!isVisible()) {
        pendingScroll_ = to;
        return;
    }
    content_->scrollTo(to.x(), to.y());
}

void APShareWindow::showEvent(QShowEvent* event) {
    Window::showEvent(event);
    // The scroll area has its size now.
    if (pendingScroll_) scrollPicture(*pendingScroll_);
}

QSizeF APShareWindow::wantedSize() const {
    const double e = content_->expansion();
    const double c = content_->barHeight();
    const QSizeF area = content_->type() == 1 ? content_->screenSize() : content_->appRect().size();
    // A desktop share (type 1) uses the whole screen; any other share uses the shared area. For
    // example, an 800 × 600 area at scale 1.5 with a 40 bar gives 1200 × 940.
    return QSizeF(area.width() * e, area.height() * e + c);
}

void APShareWindow::setMinWindowSize(int displayMode) {
    const QSizeF image =
        minImageSize(displayMode, content_->type(), content_->screenSize(), content_->appRect().size());
    // The window's minimum is the minimum picture plus the bar.
    setMinSize(QSizeF(image.width(), image.height() + content_->barHeight()));
}

void APShareWindow::resizeWindowForApp() {
    if (!isVisible()) return;
    const QRectF f = frame();
    const QSizeF wanted = wantedSize();
    // The second argument is the frame top's distance below the screen's top, converted from the
    // bottom-up origin.
    const QSizeF size = getWindowSize(metrics(), f.x(), mainScreenFrame().height() - (f.y() + f.height()),
                                      wanted.width(), wanted.height(), false);
    // The top edge stays in place: the bottom moves so that the new height hangs from the old top.
    setFrame(QRectF(f.x(), f.y() + f.height() - size.height(), size.width(), size.height()), true);
    const double e = content_->expansion();
    // The shared area's origin is scaled to the picture's coordinates.
    content_->scrollTo(content_->appRect().left() * e, content_->appRect().top() * e);
}

void APShareWindow::fitAppToWindowFrame() {
    if (!isVisible()) return;
    const QRectF f = frame();
    const QSizeF size = getWindowSize(metrics(), f.x(), mainScreenFrame().height() - (f.y() + f.height()),
                                      f.width(), f.height(), true);
    setFrame(QRectF(f.x(), f.y() + f.height() - size.height(), size.width(), size.height()), true);
    lockAspectRatio(true);
    // The view is given the frame minus the bar and the scroll area's frame on both sides.
    content_->imageView()->fitToWindow(
        QSizeF(size.width(), size.height() - content_->barHeight()) -
        QSizeF(2 * content_->scrollArea()->frameWidth(), 2 * content_->scrollArea()->frameWidth()));
}

void APShareWindow::setTitle(const QString& sharerName, const QString& operatorName) {
    Window::setTitle(LocalizedFormat("dfAPSHARE_TOOLBAR_TITLE", sharerName, operatorName));
}

// The ids are unused; only the names reach the title.
void APShareWindow::setOperatorName(const QString&, const QString& sharerName, const QString&,
                                    const QString& operatorName) {
    setTitle(sharerName, operatorName);
}

void APShareWindow::lockAspectRatio(bool on) {
    // The window manager keeps the shared screen's ratio for the picture
    // below the tool bar (the base size), so the user's resize ends in a
    // size the picture fills; what a resize or a maximise gives is taken.
    setContentAspectRatio(on ? content_->screenSize() : QSizeF(), QSize(0, content_->barHeight()));
}
