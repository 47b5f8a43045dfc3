#pragma once

// A video tile shown in a window of its own: a popup at the tile's place, a
// window at the picture's pixel size, or the main screen's whole frame. The
// window is its own delegate, floats above the ordinary windows and can be
// dragged by its picture; its content aspect ratio goes to the window
// manager as the window's aspect hint.
//
// Geometry is bottom-up screen coordinates (origin at the lower left of the
// main screen).
//
// The full-screen display asks the window manager for the full-screen state,
// so the desktop's panels and bars give way to the picture until it returns.
// A windowed popup has no frame: a press within kResizeMargin of its edge
// resizes it from that edge (or corner), the opposite edge staying, the
// picture's aspect ratio kept; a press further in drags the window.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <vector>

#include "platform/Window.h"

class VideoInfo;

inline constexpr int FULLSIZE_MODE_WINDOW = 0;
inline constexpr int FULLSIZE_MODE_SCREEN = 1;

// Posted (no object) for a double click inside a popup window.
inline constexpr char kFullSizeViewDoubleClickNotification[] = "fulsieview_wclick";

class FullSizeView : public Window, public WindowDelegate {
    Q_OBJECT

public:
    FullSizeView(const QRectF& contentRect, unsigned styleMask, QWidget* parent = nullptr);
    ~FullSizeView() override;

    // The windowed frame for a picture of `pixels` whose top left corner is
    // `topLeft` (bottom-up: the corner's y is the frame's top edge).
    static QRectF pixelFrameAt(QPointF topLeft, QSize pixels);

    VideoInfo* videoInfo() const { return videoInfo_; }
    // The window follows the tile's view for dragging.
    void setVideoInfo(VideoInfo* info);
    int mode() const { return mode_; }
    // Sets the display mode of a window not yet shown (with its full-screen
    // state); changeDispMode switches a shown one.
    void setMode(int mode);
    QRectF popupRect() const { return popupRect_; }
    void setPopupRect(const QRectF& rect) { popupRect_ = rect; }
    QPointF beforePoint() const { return beforeP_; }
    // Where the tile goes back to when its placeholder is gone.
    QWidget* returnView() const { return returnView_; }
    void setReturnView(QWidget* view) { returnView_ = view; }
    // Runs once when the window closes by any other way than the code's own
    // return of the tile.
    void setOnUserClose(std::function<void()> onClose) { onUserClose_ = std::move(onClose); }
    // A window made in full-screen display had no windowed display before:
    // leaving full screen (Esc) runs this, which returns the tile to its grid
    // slot, in place of the windowed display.
    bool madeFullScreen() const { return madeFullScreen_; }
    void setOnLeaveFullScreen(std::function<void()> onLeave) { onLeaveFullScreen_ = std::move(onLeave); }

    // Where a window of `size` opens beside the area `avoid` (the video area on
    // the screen) instead of over it: right of it, else left of it, else below,
    // else above, inside `visible` and clear of the `taken` frames (the popups
    // already open), the columns and rows filled from the area's top left;
    // `fallback` when no such place is left. Bottom-up screen coordinates.
    static QRectF frameBeside(QSizeF size, const QRectF& avoid, const QRectF& visible,
                              const std::vector<QRectF>& taken, const QRectF& fallback);
    static constexpr double kBesideGap = 8;

    // Switches between windowed and full-screen display; any other value or
    // the current mode does nothing.
    void changeDispMode(int mode);

    // Pointer events (window coordinates top-down, as Qt gives them; the
    // screen position top-down): a press records the point, a drag moves the
    // window so that the point stays under the pointer, or resizes it when
    // the press was at an edge of a resizable window.
    void pressAt(QPointF windowPos, int clickCount);
    void dragTo(QPointF globalPos);

    static constexpr double kResizeMargin = 6;
    enum Edge : unsigned { EdgeNone = 0, EdgeLeft = 1, EdgeRight = 2, EdgeBottom = 4, EdgeTop = 8 };
    // The edges within `margin` of a point (bottom-up, in a window of `size`).
    static unsigned edgesAt(QSizeF size, QPointF point, double margin);
    // The frame (bottom-up) after the `edges` of `start` were dragged by
    // `delta` (bottom-up: y grows upwards): the opposite edges stay (the top
    // one when only a side moves), the size keeps `aspect` (width and height
    // when set) and stays within `minSize` and `maxSize` (none when empty).
    static QRectF resizedFrame(const QRectF& start, unsigned edges, QPointF delta, QSizeF minSize,
                               QSizeF maxSize, QSizeF aspect);
    // The edges a press there would resize from: none in full-screen display
    // or without the resizable style.
    unsigned resizeEdgesAt(QPointF windowPos) const;

    // WindowDelegate
    void windowWillClose(Window* window) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Esc leaves the full-screen display for the windowed one.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyScreenState();
    void showResizeCursor(QPointF windowPos);

    QPointF beforeP_;
    unsigned resizeEdges_ = EdgeNone;  // the edges being dragged, none for a move
    QRectF resizeStart_;               // the frame when the resize began
    QPointF resizeStartMouse_;         // the pointer then, bottom-up
    QPointer<VideoInfo> videoInfo_;
    int mode_ = FULLSIZE_MODE_WINDOW;
    QRectF popupRect_;
    QPointer<QWidget> returnView_;
    std::function<void()> onUserClose_;
    bool madeFullScreen_ = false;
    std::function<void()> onLeaveFullScreen_;
};
