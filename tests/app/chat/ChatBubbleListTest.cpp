// The bubble table as its rows outgrow it: the scroll bar that appears
// narrows the viewport while rows are made and scrolled to; every row stays
// and the own bubbles end at the narrowed viewport's right edge. The rows are
// painted: what a row shows is read from the table's picture and from the
// text a bubble lets the user select and copy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <cmath>
#include <functional>

#include "ChatWindowTestSupport.h"
#include "chat/ChatBubbleList.h"
#include "fixtures/app/AppTestSupport.h"

namespace {

std::vector<ChatBubbleItem> lines(int n) {
    std::vector<ChatBubbleItem> items;
    const QDateTime at(QDate(2026, 12, 11), QTime(9, 5));
    for (int i = 0; i < n; ++i)
        items.push_back(
            {i % 2 ? QStringLiteral("Me") : QStringLiteral("Aiko"), at,
             QStringLiteral("Line %1 of the chat, long enough to wrap once or twice in the table").arg(i),
             i % 2 == 1});
    return items;
}

void expectBubblesPlaced(const ChatBubbleList& table, int n) {
    ASSERT_EQ(table.count(), n);
    const int column = table.viewport()->width();
    for (int row = 0; row < n; ++row) {
        const QRect rowArea = table.rowRect(row), bubble = table.bubbleRect(row);
        EXPECT_EQ(rowArea.width(), column) << row;
        EXPECT_EQ(bubble.top(), rowArea.top()) << row;
        EXPECT_EQ(bubble.bottom() + 4, rowArea.bottom()) << row;
        if (row > 0) {
            EXPECT_EQ(rowArea.top(), table.rowRect(row - 1).bottom() + 1) << row;
        }
        if (table.items()[size_t(row)].isOwn) {
            EXPECT_EQ(bubble.right() + 1, column) << row;
        } else {
            EXPECT_EQ(bubble.x(), 4) << row;
        }
    }
}

void sendMouse(ChatBubbleList& table, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(table.viewport()->mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &event);
}

void sendKey(ChatBubbleList& table, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&table, &event);
}

// The text a row shows, as the user selects all of it in its bubble.
QString shownText(ChatBubbleList& table, int row) {
    const QPoint inside = table.bubbleRect(row).center();
    sendMouse(table, QEvent::MouseButtonPress, inside);
    sendMouse(table, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    sendKey(table, Qt::Key_A, Qt::ControlModifier);
    return table.selectedText();
}

QString plainText(const ChatBubbleItem& item) {
    QTextDocument doc;
    doc.setHtml(ChatBubbleList::chatHtml(item));
    return doc.toPlainText();
}

TEST(ChatBubbleListTest, RowsThatOutgrowTheTableKeepEveryRowAndPlaceOwnBubblesAtTheNarrowedEdge) {
    ensureQtApplication();
    for (const bool grow : {false, true}) {
        ChatBubbleList table(QColor(0, 204, 255, 77), QColor(26, 26, 26, 26), true, true);
        table.resize(320, 200);
        table.setMeasureWidth(220);
        table.show();
        QApplication::processEvents();
        const int wide = table.viewport()->width();
        if (grow) {
            // Lines arrive one by one, each scrolled to (as the text box does).
            for (int n = 1; n <= 12; ++n) {
                table.setItems(lines(n));
                table.scrollToLast();
            }
        } else {
            table.setItems(lines(12));
            table.scrollToLast();
        }
        QApplication::processEvents();
        EXPECT_TRUE(table.verticalScrollBar()->isVisible()) << grow;
        EXPECT_LT(table.viewport()->width(), wide) << grow;
        expectBubblesPlaced(table, 12);
        EXPECT_EQ(table.verticalScrollBar()->value(), table.verticalScrollBar()->maximum()) << grow;
        // Scrolled to the last line: its row ends at the viewport's bottom.
        EXPECT_EQ(table.rowRect(11).bottom() + 1, table.viewport()->height()) << grow;
    }
}

// The table's rows while its width changes back and forth after each batch.
std::vector<ChatBubbleItem> aikoLines(int n) {
    std::vector<ChatBubbleItem> items;
    for (int i = 0; i < n; ++i)
        items.push_back({QStringLiteral("Aiko"), QDateTime(QDate(2026, 1, 2), QTime(10, 0)),
                         QStringLiteral("Hello from Aiko, line %1.").arg(i + 1), i % 3 == 0});
    return items;
}

TEST(ChatBubbleList, RowsFollowTheLinesWhileTheScrollBarComesAndGoes) {
    ensureQtApplication();
    ChatBubbleList list(Qt::green, Qt::lightGray, true, true);
    list.resize(320, 160);
    list.show();
    QApplication::processEvents();
    // Line counts that fit, that just overflow (the scroll bar appears while
    // the rows are placed) and many more; each then read at other widths.
    for (const int n : {2, 4, 5, 6, 12, 40, 3}) {
        SCOPED_TRACE(n);
        list.setItems(aikoLines(n));
        list.scrollToLast();
        QApplication::processEvents();
        for (const int width : {240, 400, 320}) {
            list.resize(width, 160);
            list.scrollToLast();
            QApplication::processEvents();
            expectBubblesPlaced(list, n);
            const int total = list.rowRect(n - 1).bottom() + 1 - list.rowRect(0).top();
            EXPECT_EQ(list.verticalScrollBar()->isVisible(), total > list.viewport()->height()) << width;
            EXPECT_EQ(list.verticalScrollBar()->maximum(), std::max(0, total - list.viewport()->height()))
                << width;
        }
    }
}

// A chat grows at its end: the rows already shown stay as they are (a
// selection in one of them too) and only the new lines get rows; any other
// change of the lines shows the new lines.
TEST(ChatBubbleList, ANewLineAddsItsRowAndKeepsTheRowsShown) {
    ensureQtApplication();
    ChatBubbleList list(Qt::green, Qt::lightGray, true, true);
    list.resize(320, 160);
    list.setMeasureWidth(220);
    list.show();
    QApplication::processEvents();
    list.setItems(lines(3));
    ASSERT_EQ(shownText(list, 0), plainText(lines(3)[0]));
    // One line more, then a batch that overflows the table (the scroll bar
    // narrows the viewport while the rows are added).
    for (const int n : {4, 12}) {
        list.setItems(lines(n));
        EXPECT_EQ(list.selectedText(), plainText(lines(3)[0])) << n;
        QApplication::processEvents();
        expectBubblesPlaced(list, n);
    }
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());
    list.scrollToLast();
    EXPECT_EQ(shownText(list, 11), plainText(lines(12)[11]));

    const struct {
        const char* name;
        std::function<std::vector<ChatBubbleItem>()> items;
        double measureWidth;
    } changes[] = {
        {"a line shown changed",
         [] {
             auto l = lines(12);
             l[5].message = QStringLiteral("Changed");
             return l;
         },
         220},
        {"lines dropped at the end", [] { return lines(6); }, 220},
        {"lines before the ones shown",
         [] {
             auto l = lines(13);
             l.erase(l.begin() + 12);
             l.insert(l.begin(), lines(13)[12]);
             return l;
         },
         220},
        {"measured at another width", [] { return lines(13); }, 120},
    };
    for (const auto& c : changes) {
        list.setMeasureWidth(220);
        list.setItems(lines(12));
        list.verticalScrollBar()->setValue(0);
        ASSERT_FALSE(shownText(list, 0).isEmpty()) << c.name;
        const std::vector<ChatBubbleItem> items = c.items();
        list.setMeasureWidth(c.measureWidth);
        list.setItems(items);
        // The old selection goes with the rows it was in.
        EXPECT_TRUE(list.selectedText().isEmpty()) << c.name;
        QApplication::processEvents();
        ASSERT_EQ(list.count(), int(items.size())) << c.name;
        for (int row = 0; row < list.count(); ++row) {
            list.verticalScrollBar()->setValue(list.rowRect(row).top() + list.verticalScrollBar()->value());
            EXPECT_EQ(shownText(list, row), plainText(items[size_t(row)])) << c.name << " " << row;
            const QSizeF size = ChatBubbleList::measure(items[size_t(row)], c.measureWidth, true);
            EXPECT_EQ(list.rowRect(row).height(), int(std::ceil(size.height())) + 20) << c.name << " " << row;
        }
    }
}

// Each bubble is painted in its colour (own and other) over the table, its
// text inside it: ink within the bubble, none in the row beside it.
TEST(ChatBubbleListTest, BubblesArePaintedInTheirColoursWithTheirTextInside) {
    ensureQtApplication();
    const QColor own(0, 204, 255, 77), other(200, 30, 30, 120);
    ChatBubbleList table(own, other, true, true);
    table.resize(320, 300);
    table.setMeasureWidth(220);
    table.show();
    table.setItems(lines(2));
    QApplication::processEvents();
    const QImage shot = table.grab().toImage();
    const auto ink = [&](const QRect& area) { return chat_test::inkIn(shot, area); };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QRect bubble = table.bubbleRect(row), rowArea = table.rowRect(row);
        ASSERT_TRUE(rowArea.contains(bubble));
        // Just inside the bubble's top edge, above its text; the table's own
        // background at the row's left edge, left of every bubble.
        const QPoint inside(bubble.center().x(), bubble.top() + 2);
        const QRgb background = shot.pixel(1, inside.y());
        const QColor c = row == 1 ? own : other;
        const double a = c.alphaF();
        const QRgb p = shot.pixel(inside);
        EXPECT_NEAR(qRed(p), c.red() * a + qRed(background) * (1 - a), 8);
        EXPECT_NEAR(qGreen(p), c.green() * a + qGreen(background) * (1 - a), 8);
        EXPECT_NEAR(qBlue(p), c.blue() * a + qBlue(background) * (1 - a), 8);
        // The heading and the message: ink in the bubble's upper and lower halves.
        const QRect upper(bubble.left(), bubble.top(), bubble.width(), bubble.height() / 2);
        EXPECT_GT(ink(upper), 40);
        EXPECT_GT(ink(upper.translated(0, bubble.height() / 2)), 40);
        // The rest of the row is empty: left of the own bubble, right of the other.
        const QRect beside = row == 1 ? QRect(0, rowArea.top(), bubble.left(), rowArea.height())
                                      : QRect(bubble.right() + 1, rowArea.top(),
                                              rowArea.width() - bubble.right() - 1, rowArea.height());
        ASSERT_GT(beside.width(), 40);
        EXPECT_EQ(ink(beside), 0);
    }
    // The own bubble is the wider table's right-aligned one.
    EXPECT_GT(table.bubbleRect(1).left(), table.bubbleRect(0).left());
}

// The text of a bubble is selected with the mouse (a drag, a double click on
// a word, select-all) and copied with the copy keys; a click beside the
// bubbles lets the selection go.
TEST(ChatBubbleListTest, TheTextOfABubbleIsSelectedAndCopied) {
    ensureQtApplication();
    ChatBubbleList table(Qt::green, Qt::lightGray, true, true);
    table.resize(320, 300);
    table.setMeasureWidth(220);
    table.show();
    std::vector<ChatBubbleItem> items = lines(2);
    items[0].message = QStringLiteral("Tea <b>&</b> coffee");
    table.setItems(items);
    QApplication::processEvents();
    const QRect bubble = table.bubbleRect(0);
    // The pointer shows the text cursor over a bubble only.
    sendMouse(table, QEvent::MouseMove, bubble.center(), Qt::NoButton);
    EXPECT_EQ(table.viewport()->cursor().shape(), Qt::IBeamCursor);
    sendMouse(table, QEvent::MouseMove, QPoint(bubble.right() + 20, bubble.center().y()), Qt::NoButton);
    EXPECT_EQ(table.viewport()->cursor().shape(), Qt::ArrowCursor);
    // The heading is "Aiko [...]" in the bubble's first line, the message on
    // its last one: a drag from the bubble's top-left to its bottom-right
    // takes all of it.
    sendMouse(table, QEvent::MouseButtonPress, bubble.topLeft() + QPoint(5, 9));
    sendMouse(table, QEvent::MouseMove, bubble.bottomRight() - QPoint(2, 2));
    sendMouse(table, QEvent::MouseButtonRelease, bubble.bottomRight() - QPoint(2, 2), Qt::NoButton);
    EXPECT_EQ(table.selectedText(), plainText(items[0]));
    EXPECT_TRUE(table.selectedText().endsWith(QStringLiteral("Tea <b>&</b> coffee")));
    QGuiApplication::clipboard()->clear();
    sendKey(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plainText(items[0]));

    // A double click on the first word of the heading selects that word.
    const QPoint onName = bubble.topLeft() + QPoint(10, 12);
    sendMouse(table, QEvent::MouseButtonPress, onName);
    sendMouse(table, QEvent::MouseButtonRelease, onName, Qt::NoButton);
    sendMouse(table, QEvent::MouseButtonDblClick, onName);
    EXPECT_EQ(table.selectedText(), QStringLiteral("Aiko"));

    // The own bubble's text on its own; a click beside the bubbles ends it.
    EXPECT_EQ(shownText(table, 1), plainText(items[1]));
    const QPoint beside(table.bubbleRect(1).left() - 10, table.bubbleRect(1).center().y());
    sendMouse(table, QEvent::MouseButtonPress, beside);
    sendMouse(table, QEvent::MouseButtonRelease, beside, Qt::NoButton);
    EXPECT_TRUE(table.selectedText().isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    sendKey(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// A long chat keeps no widget per line: the table's children are as many
// after 300 lines as after 3.
TEST(ChatBubbleListTest, ALongChatAddsNoWidgetPerLine) {
    ensureQtApplication();
    ChatBubbleList table(Qt::green, Qt::lightGray, true, true);
    table.resize(320, 300);
    table.show();
    table.setItems(lines(3));
    QApplication::processEvents();
    const qsizetype few = table.findChildren<QObject*>().size();
    table.setItems(lines(300));
    table.scrollToLast();
    QApplication::processEvents();
    EXPECT_EQ(table.findChildren<QObject*>().size(), few);
    EXPECT_EQ(table.count(), 300);
}

}  // namespace
