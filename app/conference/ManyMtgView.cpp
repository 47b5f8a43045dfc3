#include "conference/ManyMtgView.h"

#include <QPalette>
#include <QSplitterHandle>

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

void ManyMtgView::colourDividers() {
    for (int i = 1; i < count(); ++i) {
        QSplitterHandle* divider = handle(i);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, Qt::gray);
        divider->setPalette(palette);
    }
}
