/*
 * Split view holding the two grids that acts as its own split delegate. Every proposed divider
 * position passes through constrainSplitPosition, which clamps it and records the granted value in
 * dividerPos_.
 */
#include "conference/ManyMtgView.h"

#include <QPainter>

#include "platform/ViewGeometry.h"

ManyMtgView::ManyMtgView(QWidget* parent) : SplitView(parent) {
    setObjectName(QStringLiteral("manyMtgView"));
    setHandleWidth(kDividerThickness);
    setSplitDelegate(this);
}

// With extent 1000 the bounds passed are 200 and 800.
double ManyMtgView::constrainPosition(double proposed, double extent) {
    // Neither pane gets less than a fifth of the view.
    return ViewGeometry::clampDivider(proposed, extent / 5, extent - extent / 5);
}

double ManyMtgView::constrainSplitPosition(SplitView* splitView, double proposed, int) {
    dividerPos_ = constrainPosition(proposed, splitView->extent());
    return dividerPos_;
}

void ManyMtgView::drawDividerInRect(QPainter& painter, const QRect& rect, QSplitterHandle*) {
    painter.fillRect(rect, QColor(128, 128, 128));
}
