/*
 * Pure arithmetic for the many-meeting split arrangement. It maps a stored style to the one shown
 * and measures the speakers' share of the old split view so that a new style can keep it. It turns
 * that share into a divider position, chooses the divider's step when a grid reports it is too
 * small, and computes a grown window frame. Nothing is stored between calls.
 */
#include "conference/ManyMtgArrangement.h"

#include <algorithm>

namespace ManyMtgArrangement {

namespace {
constexpr double kDividerStep = 15;
constexpr double kGrowHeightWhenTooWide = 60;
constexpr double kGrowWidthWhenTooHigh = 80;
}  // namespace

// Stored values 0 to 5 pass through unchanged; 6 and any out-of-range value become 0, so
// shownStyle(6) and shownStyle(-1) both give 0.
int shownStyle(int style) {
    return style >= STYLE_TOP && style <= STYLE_ONLY ? style : STYLE_TOP;
}

double shareOf(int oldStyle, QSizeF speakersPane, QSizeF splitView, double keptRatio) {
    // 0.5 survives when the view's extent along the split is 0 or less. For example, style 1 with
    // a speakers' pane 300 high in a view 1000 high gives 0.3.
    double share = 0.5;
    switch (shownStyle(oldStyle)) {
        case STYLE_TOP:
        case STYLE_BOTTOM:
            if (splitView.height() > 0) share = speakersPane.height() / splitView.height();
            break;
        case STYLE_LEFT:
        case STYLE_RIGHT:
            if (splitView.width() > 0) share = speakersPane.width() / splitView.width();
            break;
        default:
            share = keptRatio;
            break;
    }
    return share;
}

bool isSideBySide(int style) {
    return style == STYLE_LEFT || style == STYLE_RIGHT;
}

bool speakersFirst(int style) {
    return style == STYLE_TOP || style == STYLE_LEFT;
}

double dividerPosition(int style, double share, QSizeF splitView) {
    const double extent = isSideBySide(style) ? splitView.width() : splitView.height();
    // With share 0.3 and width 1000, style 2 puts the divider at 300 and style 3 at 1000 - 300 =
    // 700, which leaves 300 to the speakers on the right.
    return speakersFirst(style) ? share * extent : extent - share * extent;
}

double dividerStep(int style, bool speakersReport) {
    if (style < STYLE_TOP || style > STYLE_RIGHT) return 0;
    // A positive step moves the divider down or right and grows the first pane. Style 1 with
    // speakersReport gives false == true, so the step is -15: the divider rises and the speakers'
    // pane below grows.
    const bool growFirstPane = speakersFirst(style) == speakersReport;
    return growFirstPane ? kDividerStep : -kDividerStep;
}

// The width grows by the shortfall unless that passes the visible width, in which case height gets
// a fixed 60 instead. Overflowing height is capped and width becomes F.width() + 80, within V.
// Example: grid 300x200, min 400x200, F 500x400, V 1000x800 gives 600x400, and the result is true.
bool grownFrame(QSizeF gridSize, QSizeF minSize, const QRectF& F, const QRectF& V, QRectF* grown) {
    if (minSize.width() <= gridSize.width() && minSize.height() <= gridSize.height()) return false;
    const double dx = std::max(0.0, minSize.width() - gridSize.width());
    const double dy = std::max(0.0, minSize.height() - gridSize.height());
    double width = F.width() + dx;
    double height;
    if (width > V.width()) {
        width = V.width();
        height = F.height() + kGrowHeightWhenTooWide;
    } else {
        height = F.height() + dy;
    }
    if (height > V.height()) {
        height = V.height();
        width = std::min(F.width() + kGrowWidthWhenTooHigh, V.width());
    }
    *grown = QRectF(F.x(), F.y(), width, height);
    return *grown != F;
}

}  // namespace ManyMtgArrangement
