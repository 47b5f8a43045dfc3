/*
 * Wraps QSplitter so that every divider position, whether dragged by the user or set by code,
 * passes through the delegate's constraint before QSplitter moves the divider. Each handle the
 * splitter creates is a SplitViewHandle, which turns a drag into a constrained moveDivider call
 * and paints through drawDividerInRect. After each move, splitterMoved is forwarded to the
 * delegate.
 */
#include "platform/SplitView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

// A handle whose drag goes through the split view's constraint.
class SplitViewHandle : public QSplitterHandle {
public:
    SplitViewHandle(Qt::Orientation orientation, SplitView* parent) : QSplitterHandle(orientation, parent) {}

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) {
            return;
        }
        // The mouse point is mapped into the splitter's coordinates, so the proposal is measured
        // from the splitter's left or top edge, like every position here.
        auto* split = static_cast<SplitView*>(splitter());
        const QPoint inSplit = mapTo(split, event->position().toPoint());
        const int proposed = orientation() == Qt::Horizontal ? inSplit.x() : inSplit.y();
        const int index = split->indexOf(this);  // the pane after the divider
        // QSplitter numbers a handle by the pane after it, so handle 1 is divider 0 for the
        // delegate: the constraint gets index - 1, while the move gets index.
        split->moveDivider(int(std::lround(split->constrain(proposed, index - 1))), index);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        static_cast<SplitView*>(splitter())->drawDividerInRect(painter, rect(), this);
    }
};

SplitView::SplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    // Panes cannot be dragged down to zero size.
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this] {
        if (delegate_ != nullptr) {
            delegate_->splitViewDidResizeSubviews(this);
        }
    });
}

void SplitView::setVertical(bool vertical) {
    setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
}

double SplitView::extent() const {
    return isVertical() ? width() : height();
}

double SplitView::constrain(double proposed, int index) {
    return delegate_ != nullptr ? delegate_->constrainSplitPosition(this, proposed, index) : proposed;
}

void SplitView::setPosition(double position, int index) {
    // QSplitter numbers a divider by the pane after it.
    moveSplitter(int(std::lround(constrain(position, index))), index + 1);
}

double SplitView::positionOfDivider(int index) const {
    const QList<int> panes = sizes();
    double position = 0;
    // Example with panes 100 and 200 long and handles 5 wide: divider 0 is at 100, and divider 1
    // is at 100 + 200 + 5 = 305, one handle width added for each divider before it.
    for (int i = 0; i <= index && i < panes.size(); ++i) {
        position += panes[i];
    }
    return position + index * handleWidth();
}

QSplitterHandle* SplitView::createHandle() {
    return new SplitViewHandle(orientation(), this);
}

void SplitView::drawDividerInRect(QPainter& painter, const QRect& rect, QSplitterHandle* divider) {
    QStyleOption option;
    option.initFrom(divider);
    option.rect = rect;
    if (orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, divider);
}
