#include "chat/ChatBubbleList.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "chat/ChatText.h"

namespace {
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}
}  // namespace

ChatBubbleList::ChatBubbleList(const QColor& ownColor, const QColor& otherColor, bool roundUp,
                               bool otherOffset, QWidget* parent)
    : QListWidget(parent),
      ownColor_(ownColor),
      otherColor_(otherColor),
      roundUp_(roundUp),
      otherOffset_(otherOffset) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // One style sheet for every bubble: a sheet of each bubble's own was
    // parsed again for every new row, and a line took two and a half times
    // as long to add.
    const QString bubble =
        QStringLiteral("QLabel#%1 { background: %2; border: none; border-radius: 10px; padding: 4px; }");
    setStyleSheet(bubble.arg(QStringLiteral("ownBubble"), rgba(ownColor_)) + QLatin1Char('\n') +
                  bubble.arg(QStringLiteral("otherBubble"), rgba(otherColor_)));
}

QString ChatBubbleList::chatHtml(const ChatBubbleItem& item) {
    QString message = item.message.toHtmlEscaped();
    message.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    message.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    message.replace(QChar(0x2028), QStringLiteral("<br>"));
    return QStringLiteral("<span style=\"font-size:9pt\">") +
           ChatText::heading(item.name, item.date).toHtmlEscaped() +
           QStringLiteral("</span><br><br><span style=\"white-space:pre-wrap\">") + message +
           QStringLiteral("</span>");
}

QSizeF ChatBubbleList::measure(const ChatBubbleItem& item, double width, bool roundUp) {
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(QApplication::font());
    doc.setHtml(chatHtml(item));
    doc.setTextWidth(std::max(1.0, width));
    QSizeF size(std::min(doc.idealWidth(), std::max(1.0, width)), doc.size().height());
    if (roundUp) size = QSizeF(std::ceil(size.width()), std::ceil(size.height()));
    return size;
}

namespace {
bool sameLine(const ChatBubbleItem& a, const ChatBubbleItem& b) {
    return a.isOwn == b.isOwn && a.date == b.date && a.name == b.name && a.message == b.message;
}
}  // namespace

void ChatBubbleList::setItems(const std::vector<ChatBubbleItem>& items) {
    // A chat only grows at its end: when the new lines begin with the lines
    // shown, measured at the same width, those rows stay and only the new
    // lines get rows (building every row again for each new line costs more
    // the longer the chat is).
    const size_t shown = items_.size();
    const bool grows = shown > 0 && items.size() >= shown && size_t(count()) == shown &&
                       sizes_.size() == shown && measuredWidth_ == measureWidth_ &&
                       std::equal(items_.begin(), items_.end(), items.begin(), sameLine);
    items_ = items;
    if (grows) {
        if (items_.size() > shown) addRows(shown);
        return;
    }
    rebuild();
}

void ChatBubbleList::rebuild() {
    clear();
    sizes_.clear();
    addRows(0);
}

void ChatBubbleList::addRows(size_t from) {
    // Adding rows can show the scroll bar, which narrows the viewport and
    // comes back as a resize while the rows are made: they are placed once
    // all are there, and no row is removed under the loop.
    building_ = true;
    measuredWidth_ = measureWidth_;
    for (size_t i = from; i < items_.size(); ++i) {
        const ChatBubbleItem& line = items_[i];
        sizes_.push_back(measure(line, measureWidth_, roundUp_));
        auto* row = new QListWidgetItem(this);
        auto* cell = new QWidget();
        auto* bubble = new QLabel(cell);
        bubble->setObjectName(line.isOwn ? QStringLiteral("ownBubble") : QStringLiteral("otherBubble"));
        bubble->setTextFormat(Qt::RichText);
        bubble->setWordWrap(true);
        bubble->setText(chatHtml(line));
        bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setItemWidget(row, cell);
    }
    building_ = false;
    // The rows placed before stay as they are unless the width changed.
    place(viewport()->width() == placedWidth_ ? int(from) : 0);
}

void ChatBubbleList::place(int from) {
    // Sizing a row can show or hide the scroll bar, which comes back here as
    // a resize: the rows are then placed again for the new width.
    if (placing_) {
        placeAgain_ = true;
        return;
    }
    placing_ = true;
    for (int pass = 0; pass < 3; ++pass) {
        placeAgain_ = false;
        const int columnWidth = viewport()->width();
        placedWidth_ = columnWidth;
        for (int i = pass == 0 ? from : 0;
             i < count() && size_t(i) < sizes_.size() && size_t(i) < items_.size(); ++i) {
            const QSizeF size = sizes_[size_t(i)];
            QListWidgetItem* row = item(i);
            row->setSizeHint(QSize(columnWidth, int(std::ceil(size.height())) + 20));
            QWidget* cell = itemWidget(row);
            QLabel* bubble = cell != nullptr ? cell->findChild<QLabel*>() : nullptr;
            if (bubble == nullptr) continue;
            const int w = int(std::ceil(size.width())) + 16, h = int(std::ceil(size.height())) + 16;
            const int x = items_[size_t(i)].isOwn ? columnWidth - int(std::ceil(size.width())) - 16
                                                  : (otherOffset_ ? 4 : 0);
            bubble->setGeometry(std::max(0, x), 0, w, h);
        }
        if (!placeAgain_ && viewport()->width() == columnWidth) break;
    }
    placing_ = false;
}

void ChatBubbleList::scrollToLast() {
    if (count() > 0) scrollToItem(item(count() - 1), QAbstractItemView::PositionAtBottom);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ChatBubbleList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // Own bubbles sit at the right edge: place them again for the new width.
    if (event->oldSize().width() != event->size().width() && !items_.empty() && !building_) {
        const int value = verticalScrollBar()->value();
        place();
        verticalScrollBar()->setValue(value);
    }
}
