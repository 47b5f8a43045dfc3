// The table of chat bubbles of the text box and the message window: one row
// per line, the writer's heading in small type over the text, own lines on
// the right in their own colour.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QListWidget>
#include <QSizeF>
#include <vector>

struct ChatBubbleItem {
    QString name;
    QDateTime date;
    QString message;
    bool isOwn = false;
};

class ChatBubbleList : public QListWidget {
    Q_OBJECT

public:
    // `ownOffset`: other lines sit 4 points in (text box) or at the cell's x.
    ChatBubbleList(const QColor& ownColor, const QColor& otherColor, bool roundUp, bool otherOffset,
                   QWidget* parent = nullptr);

    // The width the texts are measured against.
    void setMeasureWidth(double width) { measureWidth_ = width; }
    double measureWidth() const { return measureWidth_; }
    void setItems(const std::vector<ChatBubbleItem>& items);
    const std::vector<ChatBubbleItem>& items() const { return items_; }
    void scrollToLast();
    // Lays out the rows still waiting, so the scroll range fits the rows now.
    void layOutPendingRows() { executeDelayedItemsLayout(); }
    // The text of a line: heading (9 points), a blank line, the message.
    static QString chatHtml(const ChatBubbleItem& item);
    // Its size at `width`, optionally rounded up to whole points.
    static QSizeF measure(const ChatBubbleItem& item, double width, bool roundUp);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Makes the rows of the lines from `from` on and places them.
    void addRows(size_t from);
    // Sizes the rows from `from` on and puts their bubbles in place for the
    // viewport's width (every row when that width changes meanwhile).
    void place(int from = 0);

    QColor ownColor_, otherColor_;
    bool roundUp_, otherOffset_;
    double measureWidth_ = 300;
    std::vector<ChatBubbleItem> items_;
    std::vector<QSizeF> sizes_;  // each line's measured text
    double measuredWidth_ = -1;  // the width sizes_ were measured against
    int placedWidth_ = -1;       // the viewport width the rows were placed for
    bool building_ = false;
    bool placing_ = false, placeAgain_ = false;
};
