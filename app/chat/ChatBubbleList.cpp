/*
 * Shows chat lines as rounded bubbles in a vertically scrolling list: own lines sit at the right
 * edge and other lines at the left. Each line's text size is measured once into sizes_, and
 * bottoms_ holds the running bottom of every row. These two arrays make row lookup a binary search
 * and let a growing chat measure only its new lines. Painting lays out only the rows in view. One
 * bubble at a time can hold a selection, kept as a laid-out document with anchor and position
 * offsets; the mouse, keys and the context menu change that selection and copy it to the
 * clipboards.
 */
#include "chat/ChatBubbleList.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <algorithm>
#include <cmath>

#include "chat/ChatText.h"

namespace {
// A bubble's corners, its text's inset from its top-left corner and what it
// adds to the measured text; a row is 4 points taller than its bubble.
constexpr double kBubbleRadius = 10;
// For example, text measured at 120 × 50 gives a bubble of 136 × 66 and a row 70 high.
constexpr int kTextLeft = 7, kTextTop = 8, kBubbleExtra = 16, kRowExtra = 20;

bool sameLine(const ChatBubbleItem& a, const ChatBubbleItem& b) {
    // All four fields must match for the earlier line to count as unchanged.
    return a.isOwn == b.isOwn && a.date == b.date && a.name == b.name && a.message == b.message;
}

// A line's text as its bubble lays it out, in a column `width` wide.
std::unique_ptr<QTextDocument> lineText(const ChatBubbleItem& item, double width) {
    // Each call builds a fresh document; with a zero margin the measured size is the text alone.
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(QApplication::font());
    doc->setHtml(ChatBubbleList::chatHtml(item));
    // The width sets where lines wrap, and measure, paint and hit-testing all go through here.
    doc->setTextWidth(width);
    return doc;
}
}  // namespace

ChatBubbleList::ChatBubbleList(const QColor& ownColor, const QColor& otherColor, bool roundUp,
                               bool otherOffset, QWidget* parent)
    : QAbstractScrollArea(parent),
      ownColor_(ownColor),
      otherColor_(otherColor),
      roundUp_(roundUp),
      otherOffset_(otherOffset) {
    setFocusPolicy(Qt::NoFocus);
    // With no horizontal scrolling, the text wraps to the column width instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The pointer shows the text cursor over a bubble, whose text it selects.
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(20);
}

ChatBubbleList::~ChatBubbleList() = default;

QString ChatBubbleList::chatHtml(const ChatBubbleItem& item) {
    // Escaping comes before the <br> replacements; escaping afterwards would turn those tags into
    // visible text.
    QString message = item.message.toHtmlEscaped();
    message.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    message.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // U+2028, the Unicode line separator, also breaks the line.
    message.replace(QChar(0x2028), QStringLiteral("<br>"));
    // The heading is set smaller, a blank line follows it, and pre-wrap keeps the message's runs
    // of spaces.
    return QStringLiteral("<span style=\"font-size:9pt\">") +
           ChatText::heading(item.name, item.date).toHtmlEscaped() +
           QStringLiteral("</span><br><br><span style=\"white-space:pre-wrap\">") + message +
           QStringLiteral("</span>");
}

QSizeF ChatBubbleList::measure(const ChatBubbleItem& item, double width, bool roundUp) {
    // The column is at least 1 wide. A short line keeps its ideal width: for example, 120 in a 300
    // column stays 120, while a long line is capped at 300 and wraps.
    const auto doc = lineText(item, std::max(1.0, width));
    QSizeF size(std::min(doc->idealWidth(), std::max(1.0, width)), doc->size().height());
    if (roundUp) size = QSizeF(std::ceil(size.width()), std::ceil(size.height()));
    return size;
}

void ChatBubbleList::setItems(const std::vector<ChatBubbleItem>& items) {
    // A chat only grows at its end: when the new lines begin with the lines
    // shown, measured at the same width, those rows keep their sizes and only
    // the new lines are measured (measuring every line again for each new
    // one costs more the longer the chat is).
    const size_t shown = items_.size();
    // The list counts as grown only if rows are already shown, none were removed, every shown row
    // was measured, the width is unchanged, and the old lines match the front of the new ones.
    const bool grows = shown > 0 && items.size() >= shown && sizes_.size() == shown &&
                       measuredWidth_ == measureWidth_ &&
                       std::equal(items_.begin(), items_.end(), items.begin(), sameLine);
    items_ = items;
    if (grows) {
        addRows(shown);
        return;
    }
    // A full rebuild drops the selection, because its row may now hold a different line.
    sizes_.clear();
    bottoms_.clear();
    beginSelection(-1);
    addRows(0);
}

void ChatBubbleList::addRows(size_t from) {
    // The width used is recorded so that the next setItems can tell whether the old sizes still
    // hold.
    measuredWidth_ = measureWidth_;
    for (size_t i = from; i < items_.size(); ++i) {
        sizes_.push_back(measure(items_[i], measureWidth_, roundUp_));
        // bottoms_ holds running sums. For example, text heights 50 and 30 give 70 and 120.
        const int top = bottoms_.empty() ? 0 : bottoms_.back();
        bottoms_.push_back(top + int(std::ceil(sizes_.back().height())) + kRowExtra);
    }
    updateScrollRange();
}

void ChatBubbleList::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(page);
    // For example, content 1200 high in a viewport 400 high scrolls from 0 to 800; content shorter
    // than the viewport does not scroll.
    bar->setRange(0, std::max(0, (bottoms_.empty() ? 0 : bottoms_.back()) - page));
    viewport()->update();
}

void ChatBubbleList::scrollToLast() {
    // The range is refreshed first, so the maximum includes rows that were just added.
    updateScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QRect ChatBubbleList::rowRect(int row) const {
    // An out-of-range row gets an empty rect.
    if (row < 0 || size_t(row) >= bottoms_.size()) return {};
    const int top = row == 0 ? 0 : bottoms_[size_t(row) - 1];
    // The result is in viewport coordinates: the row's content top minus the scroll offset.
    return QRect(0, top - verticalScrollBar()->value(), viewport()->width(), bottoms_[size_t(row)] - top);
}

QRect ChatBubbleList::bubbleRect(int row) const {
    if (row < 0 || size_t(row) >= sizes_.size()) return {};
    const QSizeF size = sizes_[size_t(row)];
    const int w = int(std::ceil(size.width())), h = int(std::ceil(size.height()));
    // Own bubbles end at the right edge of the column the scroll bar leaves.
    const int x = items_[size_t(row)].isOwn ? viewport()->width() - w - kBubbleExtra : (otherOffset_ ? 4 : 0);
    // For example, a viewport 400 wide and text 120 wide put an own bubble at x = 264 with width
    // 136; the max keeps a very wide bubble from starting left of 0.
    return QRect(std::max(0, x), rowRect(row).top(), w + kBubbleExtra, h + kBubbleExtra);
}

int ChatBubbleList::rowAt(int y) const {
    const int at = y + verticalScrollBar()->value();
    if (at < 0) return -1;
    // upper_bound finds the first bottom past the point, so a point exactly on a bottom belongs to
    // the next row. With bottoms 70 and 120, 70 gives row 1 and 130 gives -1.
    const auto it = std::upper_bound(bottoms_.begin(), bottoms_.end(), at);
    return it == bottoms_.end() ? -1 : int(it - bottoms_.begin());
}

int ChatBubbleList::bubbleAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    // Points in the row's margin beside or below the bubble count as outside.
    return row >= 0 && bubbleRect(row).contains(point) ? row : -1;
}

std::unique_ptr<QTextDocument> ChatBubbleList::layOutText(int row) const {
    // The bubble's text column is 8 points wider than the measured text.
    return lineText(items_[size_t(row)], std::ceil(sizes_[size_t(row)].width()) + 8);
}

QPoint ChatBubbleList::textOrigin(int row) const {
    return bubbleRect(row).topLeft() + QPoint(kTextLeft, kTextTop);
}

void ChatBubbleList::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = event->rect();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Bubble text uses the window text colour rather than the base text colour.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    // From the row at the area's top (none: the area lies below the last row).
    for (int row = rowAt(area.top()); row >= 0 && row < count(); ++row) {
        const QRect bubble = bubbleRect(row);
        // Rows are in order, so the first bubble below the exposed area ends the loop.
        if (bubble.top() > area.bottom()) break;
        painter.setPen(Qt::NoPen);
        painter.setBrush(items_[size_t(row)].isOwn ? ownColor_ : otherColor_);
        painter.drawRoundedRect(QRectF(bubble), kBubbleRadius, kBubbleRadius);

        // Only the rows in sight are laid out, each anew; the selected
        // bubble keeps its laid-out text while it is selected.
        std::unique_ptr<QTextDocument> laidOut;
        QTextDocument* text = selectedText_.get();
        context.selections.clear();
        // The selected row draws the document that the anchor and position offsets refer to; every
        // other row is laid out anew.
        if (row != selectedRow_ || !text) {
            laidOut = layOutText(row);
            text = laidOut.get();
        } else if (anchor_ != position_) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(text);
            selection.cursor.setPosition(anchor_);
            selection.cursor.setPosition(position_, QTextCursor::KeepAnchor);
            selection.format.setBackground(palette().brush(QPalette::Highlight));
            selection.format.setForeground(palette().brush(QPalette::HighlightedText));
            context.selections.append(selection);
        }
        const QPoint origin = textOrigin(row);
        painter.save();
        painter.translate(origin);
        // The clip is moved into the text's own coordinates, like the painter.
        context.clip = QRectF(area.translated(-origin));
        text->documentLayout()->draw(&painter, context);
        painter.restore();
    }
}

void ChatBubbleList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The reader's place stays where it was (own bubbles follow the right
    // edge as they are painted).
    const int value = verticalScrollBar()->value();
    // Only the page step and range change, since sizes are not measured again; setValue then
    // clamps the old offset to the new maximum.
    updateScrollRange();
    verticalScrollBar()->setValue(value);
}

void ChatBubbleList::scrollContentsBy(int, int) {
    // Painting reads the scroll value itself, so a repaint is enough to follow it.
    viewport()->update();
}

// ---- Selection ----

void ChatBubbleList::beginSelection(int row) {
    // The same row keeps its laid-out document; only a row change lays it out again, and -1 drops
    // it.
    if (row != selectedRow_) {
        selectedRow_ = row;
        selectedText_ = row >= 0 ? layOutText(row) : nullptr;
    }
    // Every call collapses the selection and ends a drag.
    anchor_ = position_ = 0;
    selecting_ = false;
    viewport()->update();
}

int ChatBubbleList::selectionPositionAt(const QPoint& point) const {
    if (!selectedText_) return 0;
    // FuzzyHit gives the nearest position even for a point outside the text; the max guards
    // against a -1 result.
    const int at = selectedText_->documentLayout()->hitTest(QPointF(point - textOrigin(selectedRow_)), Qt::FuzzyHit);
    return std::max(0, at);
}

QString ChatBubbleList::selectedText() const {
    if (!selectedText_ || anchor_ == position_) return {};
    QTextCursor cursor(selectedText_.get());
    cursor.setPosition(anchor_);
    cursor.setPosition(position_, QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

void ChatBubbleList::copySelection(bool toSelectionClipboard) const {
    const QString text = selectedText();
    if (text.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The selection clipboard is used only on platforms that support it; elsewhere nothing is
    // copied there.
    if (!toSelectionClipboard)
        clipboard->setText(text);
    else if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void ChatBubbleList::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int row = bubbleAt(at);
    // A press outside every bubble clears the selection, whatever the button.
    if (row < 0) {
        beginSelection(-1);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // The list does not take focus by itself, so focus is set here so that the Copy and Select All
    // keys reach keyPressEvent.
    setFocus(Qt::MouseFocusReason);
    beginSelection(row);
    anchor_ = position_ = selectionPositionAt(at);
    selecting_ = true;
}

void ChatBubbleList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // During a drag the text cursor stays, even off the bubble.
    const bool overText = selecting_ || bubbleAt(at) >= 0;
    // The cursor is changed only when it flips, not on every move.
    if (overText != (viewport()->cursor().shape() == Qt::IBeamCursor)) {
        if (overText)
            viewport()->setCursor(Qt::IBeamCursor);
        else
            viewport()->unsetCursor();
    }
    // A drag keeps hit-testing against the selected bubble's text, even while the pointer is over
    // another row.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    position_ = selectionPositionAt(at);
    viewport()->update();
}

void ChatBubbleList::mouseReleaseEvent(QMouseEvent* event) {
    if (!selecting_ || event->button() != Qt::LeftButton) return;
    selecting_ = false;
    // Finishing a drag copies the text to the selection clipboard, as text widgets do.
    copySelection(true);
}

void ChatBubbleList::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int row = bubbleAt(at);
    if (event->button() != Qt::LeftButton || row < 0) return;
    beginSelection(row);
    QTextCursor cursor(selectedText_.get());
    cursor.setPosition(selectionPositionAt(at));
    // A double click selects the word under the pointer and copies it at once.
    cursor.select(QTextCursor::WordUnderCursor);
    anchor_ = cursor.anchor();
    position_ = cursor.position();
    viewport()->update();
    copySelection(true);
}

void ChatBubbleList::selectWholeText() {
    if (!selectedText_) return;
    anchor_ = 0;
    // characterCount includes the final paragraph separator, so one less covers all the text.
    position_ = selectedText_->characterCount() - 1;
    viewport()->update();
}

void ChatBubbleList::keyPressEvent(QKeyEvent* event) {
    // With nothing selected, the key falls through to the base class.
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        copySelection(false);
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && selectedText_) {
        selectWholeText();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ChatBubbleList::contextMenuEvent(QContextMenuEvent* event) {
    const int row = bubbleAt(event->pos());
    if (row < 0) return;
    // A right click on another bubble moves the selection there, while the same bubble keeps its
    // current selection.
    if (row != selectedRow_) beginSelection(row);
    // The text menu's entries as Qt names them for any selectable text.
    QMenu menu;
    // The "QWidgetTextControl" context lets Qt's own translations supply the labels.
    QAction* copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
                                   [this] { copySelection(false); });
    // The shortcut only shows the key next to the entry; the key itself is handled in
    // keyPressEvent.
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!selectedText().isEmpty());
    QAction* all =
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), [this] { selectWholeText(); });
    all->setShortcut(QKeySequence::SelectAll);
    // exec blocks until the menu closes.
    menu.exec(event->globalPos());
}
