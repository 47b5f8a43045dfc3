// Where the conference window opens its feature windows and the room values
// it hands them: pure functions in bottom-up screen coordinates. A
// remembered rectangle (the window's frame when the user last closed it)
// wins over the saved layout, which wins over the built-in default.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QVariantMap>

class FeatureWindowPlacement {
public:
    // The height the desktop's title bar adds above a window's frame.
    static constexpr double kTitleBarAllowance = 28;

    // 224 for rooms of 2 to 10 participants, 324 for 15, 424 otherwise.
    static double listWindowHeight(int maxParticipants);
    // The participant list beside the conference view, at the top of the
    // main screen of height H with its title bar on the screen (the x and y
    // pass through single precision).
    static QRectF listWindowRect(const QRectF& remembered, const QRectF& saved, const QRectF& viewBounds,
                                 double screenHeight, int maxParticipants);
    // The text box below the conference window (M: its frame height).
    static QRectF textBoxRect(const QRectF& remembered, const QRectF& saved, double screenHeight,
                              double conferenceHeight);
    static QRectF messageRect(const QRectF& remembered, double screenHeight, double conferenceHeight);
    static QRectF docShareRect(const QRectF& remembered, const QRectF& saved, const QRectF& viewBounds,
                               double screenHeight);
    static QPointF settingsOrigin(double screenWidth, double screenHeight);
    // "DOCSHARE_MAX_SIZE" in 1..100, else 5.
    static int docShareMaxUploadSize(const QVariantMap& confDict);
    // "MODE_MAX_RECORD_TIME" in 1..1440, else 300.
    static int recordingMaxTime(const QVariantMap& confDict);
    // Rectangles clamped into the main screen's visible frame less the
    // title bar's height at its top (an empty frame, no screen, leaves them
    // as they are).
    static void setVisibleFrameForTesting(const QRectF& frame);
    // A window's whole frame (title bar and borders included) moved into the
    // work area `visible`: a frame too wide keeps its left edge on the area,
    // one too high its top edge (the title bar stays within reach). An empty
    // area leaves the frame as it is.
    static QRectF keepInside(const QRectF& frame, const QRectF& visible);

private:
    static QRectF adjust(const QRectF& rect);
};
