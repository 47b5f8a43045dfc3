/*
 * Computes where feature windows open and reads two configured limits. A remembered frame wins
 * over a saved one, and both win over a default built from screen and conference sizes. Most
 * frames then go through adjust, which fits them into the main screen's visible frame less the
 * title-bar allowance; the list window is not adjusted. Frames use y growing upward, so a frame's
 * top is y plus height. setVisibleFrameForTesting replaces the screen in every later adjust.
 */
#include "conference/FeatureWindowPlacement.h"

#include <QGuiApplication>
#include <algorithm>
#include <optional>

#include "platform/Window.h"
#include "services/QuorixUtils.h"

namespace {
// Set only through setVisibleFrameForTesting and then used before the screen.
std::optional<QRectF> visibleFrameOverride;

// v rounded to the nearest single-precision value. The rounding goes through
// memory: an optimiser may otherwise keep the double (GCC drops a plain
// float round trip at -O2), and build types would place the list window a
// fraction of a pixel apart.
double singlePrecision(double v) {
    volatile float rounded = static_cast<float>(v);
    return rounded;
}
}  // namespace

void FeatureWindowPlacement::setVisibleFrameForTesting(const QRectF& frame) {
    visibleFrameOverride = frame;
}

QRectF FeatureWindowPlacement::adjust(const QRectF& rect) {
    QRectF visible;
    // Outside a GUI application (a plain QCoreApplication) the visible frame stays empty, and
    // frames pass through unchanged.
    if (visibleFrameOverride)
        visible = *visibleFrameOverride;
    else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        visible = Window::mainScreenVisibleFrame();
    if (visible.isEmpty()) return rect;
    // The desktop draws the title bar above the frame: a frame that stays
    // that far below the top keeps its title bar on the screen.
    visible.setHeight(std::max(0.0, visible.height() - kTitleBarAllowance));
    return QuorixUtils::adjustInitalRect(rect, visible);
}

QRectF FeatureWindowPlacement::keepInside(const QRectF& frame, const QRectF& visible) {
    if (visible.isEmpty()) return frame;
    const double top = visible.y() + visible.height(), right = visible.x() + visible.width();
    // A frame too wide starts at the left edge; otherwise it is clamped inside. With visible (0,
    // 0, 1000, 800), frame (900, 100, 200, 100) becomes (800, 100).
    const double x = frame.width() >= visible.width() ? visible.x()
                                                      : std::clamp(frame.x(), visible.x(), right - frame.width());
    // A frame too tall keeps its top on the visible top and runs off the bottom.
    const double y = frame.height() >= visible.height() ? top - frame.height()
                                                        : std::clamp(frame.y(), visible.y(), top - frame.height());
    return QRectF(x, y, frame.width(), frame.height());
}

double FeatureWindowPlacement::listWindowHeight(int maxParticipants) {
    // 2 to 10 participants give 224 and exactly 15 gives 324; every other count, including 11 to
    // 14 and below 2, gives 424.
    if (maxParticipants >= 2 && maxParticipants <= 10) return 224;
    if (maxParticipants == 15) return 324;
    return 424;
}

QRectF FeatureWindowPlacement::listWindowRect(const QRectF& remembered, const QRectF& saved,
                                              const QRectF& viewBounds, double screenHeight,
                                              int maxParticipants) {
    if (!remembered.isEmpty()) return remembered;
    if (!saved.isEmpty()) return saved;
    const double h = listWindowHeight(maxParticipants);
    // Opens 200 points wide just right of the view, its top the title-bar allowance below the
    // screen's top.
    return QRectF(singlePrecision(viewBounds.x() + viewBounds.width()),
                  singlePrecision(screenHeight - h - kTitleBarAllowance), 200, h);
}

QRectF FeatureWindowPlacement::textBoxRect(const QRectF& remembered, const QRectF& saved, double screenHeight,
                                           double conferenceHeight) {
    if (!remembered.isEmpty()) return adjust(remembered);
    if (!saved.isEmpty()) return adjust(saved);
    // Default 465 by 380. With screen height 900 and conference height 300, y is 220, so the top
    // sits 300 below the screen's top.
    return adjust(QRectF(0, screenHeight - conferenceHeight - 380, 465, 380));
}

QRectF FeatureWindowPlacement::messageRect(const QRectF& remembered, double screenHeight,
                                           double conferenceHeight) {
    if (!remembered.isEmpty()) return adjust(remembered);
    // Never uses a saved frame; the default is 544 by 380 at x 330, at the same height as the text
    // box.
    return adjust(QRectF(330, screenHeight - conferenceHeight - 380, 544, 380));
}

QRectF FeatureWindowPlacement::docShareRect(const QRectF& remembered, const QRectF& saved,
                                            const QRectF& viewBounds, double screenHeight) {
    if (!remembered.isEmpty()) return adjust(remembered);
    if (!saved.isEmpty()) return adjust(saved);
    // Default 800 by 600, 200 right of the view, its top on the screen's top.
    return adjust(QRectF(viewBounds.x() + 200, screenHeight - 600, 800, 600));
}

QPointF FeatureWindowPlacement::settingsOrigin(double screenWidth, double screenHeight) {
    // The same offset on both axes: 1440 by 900 gives (497.25, 227.25).
    return QPointF(screenWidth / 2 - 222.75, screenHeight / 2 - 222.75);
}

int FeatureWindowPlacement::docShareMaxUploadSize(const QVariantMap& confDict) {
    const int size = QuorixUtils::GetSystemEnvInteger(QStringLiteral("DOCSHARE_MAX_SIZE"), confDict, 5);
    // The lookup's fallback is 5; a value outside 1 to 100, such as 0 or 150, also gives 5.
    return size >= 1 && size <= 100 ? size : 5;
}

int FeatureWindowPlacement::recordingMaxTime(const QVariantMap& confDict) {
    const int minutes =
        QuorixUtils::GetSystemEnvInteger(QStringLiteral("MODE_MAX_RECORD_TIME"), confDict, 300);
    // The lookup's fallback is 300; a value outside 1 to 1440 also gives 300.
    return minutes >= 1 && minutes <= 1440 ? minutes : 300;
}
