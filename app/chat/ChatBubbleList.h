// The table of chat bubbles of the text box and the message window: one row
// per line, the writer's heading in small type over the text, own lines on
// the right in their own colour. The rows are painted from the lines (a row
// keeps only its line and its measured size; the text is laid out when the
// row is painted), so a long chat costs little more than its text. The text
// of one bubble at a time can be selected with the mouse and copied.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QDateTime>
#include <QSizeF>
#include <QTextDocument>
#include <memory>
#include <vector>

struct ChatBubbleItem {
    QString name;
    QDateTime date;
    QString message;
    bool isOwn = false;
};

class ChatBubbleList : public QAbstractScrollArea {
    Q_OBJECT

public:
    // `otherOffset`: other lines sit 4 points in (text box) or at the row's x.
    ChatBubbleList(const QColor& ownColor, const QColor& otherColor, bool roundUp, bool otherOffset,
                   QWidget* parent = nullptr);
    ~ChatBubbleList() override;

    // The width the texts are measured against.
    void setMeasureWidth(double width) { measureWidth_ = width; }
    double measureWidth() const { return measureWidth_; }
    void setItems(const std::vector<ChatBubbleItem>& items);
    const std::vector<ChatBubbleItem>& items() const { return items_; }
    int count() const { return int(items_.size()); }
    void scrollToLast();
    // The row of a line and its bubble, in the viewport's coordinates.
    QRect rowRect(int row) const;
    QRect bubbleRect(int row) const;
    // The text selected in a bubble (empty: none).
    QString selectedText() const;
    // The text of a line: heading (9 points), a blank line, the message.
    static QString chatHtml(const ChatBubbleItem& item);
    // Its size at `width`, optionally rounded up to whole points.
    static QSizeF measure(const ChatBubbleItem& item, double width, bool roundUp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Measures the lines from `from` on and sets the scroll range.
    void addRows(size_t from);
    void updateScrollRange();
    // The row under a viewport y (-1: none).
    int rowAt(int y) const;
    // The row whose bubble holds a viewport point (-1: none).
    int bubbleAt(const QPoint& point) const;
    // A line's text laid out as its bubble shows it, and where it starts.
    std::unique_ptr<QTextDocument> layOutText(int row) const;
    QPoint textOrigin(int row) const;
    // The text position of a viewport point in the selected bubble's text.
    int selectionPositionAt(const QPoint& point) const;
    // Starts a selection in `row`'s bubble (none when `row` is -1).
    void beginSelection(int row);
    void selectWholeText();
    void copySelection(bool toSelectionClipboard) const;

    QColor ownColor_, otherColor_;
    bool roundUp_, otherOffset_;
    double measureWidth_ = 300;
    std::vector<ChatBubbleItem> items_;
    std::vector<QSizeF> sizes_;  // each line's measured text
    std::vector<int> bottoms_;   // each row's bottom, from the first row's top
    double measuredWidth_ = -1;  // the width sizes_ were measured against
    // The bubble whose text is being or was selected, its text laid out, and
    // the selection's two ends in it.
    int selectedRow_ = -1;
    std::unique_ptr<QTextDocument> selectedText_;
    int anchor_ = 0, position_ = 0;
    bool selecting_ = false;
};
