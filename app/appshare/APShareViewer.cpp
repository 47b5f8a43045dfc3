/*
 * Passes the viewer's drawing, display-mode, scale, scroll, cursor and tool-control requests to
 * the content object that a subclass supplies through content(). Only a change of the shared area
 * or of the display mode also resizes the window, through the subclass's setMinWindowSize and
 * resizeWindowForApp.
 */
#include "appshare/APShareViewer.h"

void APShareViewer::pauseDrawing() {
    content().imageView()->stopDrawing();
}

void APShareViewer::restartDrawing(int) {
    content().imageView()->restartDrawing();
}

void APShareViewer::stopDrawing() {
    content().imageView()->stopDrawing();
}

void APShareViewer::setAppRect(const QRectF& appRect, int displayMode) {
    // If the rect is unchanged, nothing is stored or resized, so repeated reports of the same area
    // cost nothing.
    if (appRect == content().appRect()) return;
    content().setAppRectValue(appRect);
    // In any mode other than scaled, the new rect is only stored.
    if (displayMode != APShareImageView::kModeScaled) return;
    resizeWindowForApp();
    // Mode 0 makes minImageSize take a quarter of the shared area for non-desktop shares, instead
    // of a quarter of the screen.
    setMinWindowSize(0);
}

void APShareViewer::setDisplayMode(int mode) {
    content().imageView()->setMode(mode);
    // The minimum window size depends on the mode, so it is recomputed before the scale pop-up is
    // refreshed.
    setMinWindowSize(mode);
    content().showScale();
}

void APShareViewer::setImageExpansion(float expansion) {
    content().setImageExpansion(expansion);
}

void APShareViewer::changeScrollEnable(bool enabled) {
    content().changeScrollEnable(enabled);
}

void APShareViewer::changeCursorType(const QCursor& cursor) {
    content().changeCursorType(cursor);
}

void APShareViewer::changeMenuBtnStatus(const QString& identifier, bool enabled) {
    content().changeMenuBtnStatus(identifier, enabled);
}

void APShareViewer::changeMenuBtnCheckStatus(const QString& identifier, int state) {
    content().changeMenuBtnCheckStatus(identifier, state);
}

void APShareViewer::changeMenuBtnImgStatus(const QString& identifier, const QString& imageName,
                                           bool enabled) {
    content().changeMenuBtnImgStatus(identifier, imageName, enabled);
}
