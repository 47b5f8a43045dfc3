#pragma once

// The styles of a many-meeting room's video area: where the speakers' grid
// stands beside the participants' grid, and how the arrangement reacts when a
// grid is too small. Pure functions; positions along a divider are measured
// from the top (speakers above or below) or from the left.

#include <QRectF>
#include <QSizeF>

namespace ManyMtgArrangement {

enum Style : int {
    STYLE_TOP = 0,
    STYLE_BOTTOM = 1,
    STYLE_LEFT = 2,
    STYLE_RIGHT = 3,
    STYLE_WINDOW = 4,
    STYLE_ONLY = 5,
    // Stored when the user ends the speakers-only style.
    STYLE_ONLY_END = 6,
};

// The arrangement built for a stored style: anything but 0 to 5 (the value
// stored after the speakers-only style ended, or a damaged value) shows the
// default, speakers above.
int shownStyle(int style);

// The speakers' share of the split view that the shown arrangement of
// `oldStyle` had: their pane's height (0, 1) or width (2, 3) over the view's,
// or the kept ratio (4, 5). A degenerate view keeps one half.
double shareOf(int oldStyle, QSizeF speakersPane, QSizeF splitView, double keptRatio);

// Whether the style's split view shows panes side by side.
bool isSideBySide(int style);
// Whether the speakers' grid is the first pane (top or left).
bool speakersFirst(int style);
// The divider's position for the share in styles 0 to 3.
double dividerPosition(int style, double share, QSizeF splitView);

// How far the divider moves when a grid reports it is too small in styles 0
// to 3: 15 points towards the other pane so that the reporting grid grows;
// 0 in the other styles.
double dividerStep(int style, bool speakersReport);

// The separate window's (or the conference window's) frame, grown by the
// grid's shortfall; bottom-up, the bottom left corner stays. None when the
// grid fits.
bool grownFrame(QSizeF gridSize, QSizeF minSize, const QRectF& frame, const QRectF& visible, QRectF* grown);

}  // namespace ManyMtgArrangement
