#include "conference/ManyMtgView.h"

#include <QPainter>

ManyMtgView::ManyMtgView(QWidget* parent) : SplitView(parent) {
    setObjectName(QStringLiteral("manyMtgView"));
    setHandleWidth(kDividerThickness);
    setSplitDelegate(this);
}

double ManyMtgView::constrainPosition(double proposed, double extent) {
    const double least = extent / 5;
    if (proposed < least) return least;
    if (proposed > extent - least) return extent - least;
    return proposed;
}

double ManyMtgView::constrainSplitPosition(SplitView* splitView, double proposed, int) {
    dividerPos_ = constrainPosition(proposed, splitView->extent());
    return dividerPos_;
}

void ManyMtgView::drawDividerInRect(QPainter& painter, const QRect& rect, QSplitterHandle*) {
    painter.fillRect(rect, QColor(128, 128, 128));
}
