#pragma once

// The split view of a many-meeting room that holds the speakers' grid and the
// participants' grid: one grey divider 4 points thick that never leaves
// either pane smaller than a fifth of the view, and a share of the speakers'
// pane kept while the arrangement has no divider.

#include "platform/SplitView.h"

class ManyMtgView : public SplitView, public SplitViewDelegate {
    Q_OBJECT

public:
    static constexpr int kDividerThickness = 4;

    explicit ManyMtgView(QWidget* parent = nullptr);

    // The position granted for `proposed` along `extent` (pure).
    static double constrainPosition(double proposed, double extent);

    double dividerPos() const { return dividerPos_; }
    double temporaryRatio() const { return temporaryRatio_; }
    void setTemporaryRatio(double ratio) { temporaryRatio_ = ratio; }

    // SplitViewDelegate
    double constrainSplitPosition(SplitView* splitView, double proposed, int index) override;

protected:
    // The divider is a plain grey bar.
    void drawDividerInRect(QPainter& painter, const QRect& rect, QSplitterHandle* divider) override;

private:
    double dividerPos_ = 0;
    double temporaryRatio_ = 0.5;
};
