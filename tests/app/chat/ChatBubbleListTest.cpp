// The bubble table as its rows outgrow it: the scroll bar that appears
// narrows the viewport while rows are made and scrolled to; every row stays
// and the own bubbles end at the narrowed viewport's right edge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <cmath>
#include <functional>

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
        QWidget* cell = table.itemWidget(table.item(row));
        ASSERT_NE(cell, nullptr) << row;
        const QLabel* bubble = cell->findChild<QLabel*>();
        ASSERT_NE(bubble, nullptr) << row;
        EXPECT_EQ(table.item(row)->sizeHint().width(), column) << row;
        if (row % 2 == 1) {
            EXPECT_EQ(bubble->objectName(), "ownBubble");
            EXPECT_EQ(bubble->geometry().right() + 1, column) << row;
        } else {
            EXPECT_EQ(bubble->objectName(), "otherBubble");
            EXPECT_EQ(bubble->x(), 4) << row;
        }
    }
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
            ASSERT_EQ(list.count(), n);
            for (int row = 0; row < n; ++row) {
                QWidget* cell = list.itemWidget(list.item(row));
                ASSERT_NE(cell, nullptr) << "row " << row;
                ASSERT_NE(cell->findChild<QLabel*>(), nullptr) << "row " << row;
            }
        }
    }
}

// A chat grows at its end: the rows already shown stay as they are and only
// the new lines get rows; any other change of the lines shows the new lines.
TEST(ChatBubbleList, ANewLineAddsItsRowAndKeepsTheRowsShown) {
    ensureQtApplication();
    ChatBubbleList list(Qt::green, Qt::lightGray, true, true);
    list.resize(320, 160);
    list.setMeasureWidth(220);
    list.show();
    QApplication::processEvents();
    const auto bubbleText = [&](int row) {
        return list.itemWidget(list.item(row))->findChild<QLabel*>()->text();
    };
    list.setItems(lines(3));
    QWidget* first = list.itemWidget(list.item(0));
    // One line more, then a batch that overflows the table (the scroll bar
    // narrows the viewport while the rows are added).
    for (const int n : {4, 12}) {
        list.setItems(lines(n));
        EXPECT_EQ(list.itemWidget(list.item(0)), first) << n;
        QApplication::processEvents();
        expectBubblesPlaced(list, n);
        EXPECT_TRUE(bubbleText(n - 1).contains(QStringLiteral("Line %1 ").arg(n - 1))) << n;
    }
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());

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
        list.setItems(lines(12));
        list.setMeasureWidth(220);
        list.setItems(lines(12));
        first = list.itemWidget(list.item(0));
        const std::vector<ChatBubbleItem> items = c.items();
        list.setMeasureWidth(c.measureWidth);
        list.setItems(items);
        QApplication::processEvents();
        ASSERT_EQ(list.count(), int(items.size())) << c.name;
        for (int row = 0; row < list.count(); ++row) {
            EXPECT_EQ(bubbleText(row), ChatBubbleList::chatHtml(items[size_t(row)])) << c.name << " " << row;
            const QSizeF size = ChatBubbleList::measure(items[size_t(row)], c.measureWidth, true);
            EXPECT_EQ(list.item(row)->sizeHint().height(), int(std::ceil(size.height())) + 20)
                << c.name << " " << row;
        }
    }
}

// Each bubble is painted in its colour (own and other) over the table.
TEST(ChatBubbleListTest, BubblesArePaintedInTheirColours) {
    ensureQtApplication();
    const QColor own(0, 204, 255, 77), other(200, 30, 30, 120);
    ChatBubbleList table(own, other, true, true);
    table.resize(320, 300);
    table.setMeasureWidth(220);
    table.show();
    table.setItems(lines(2));
    QApplication::processEvents();
    const QImage shot = table.grab().toImage();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QLabel* bubble = table.itemWidget(table.item(row))->findChild<QLabel*>();
        ASSERT_NE(bubble, nullptr);
        // Just inside the bubble's top edge, above its text; the table's own
        // background at the row's left edge, left of every bubble.
        const QPoint inside = bubble->mapTo(&table, QPoint(bubble->width() / 2, 2));
        const QRgb background = shot.pixel(1, inside.y());
        const QColor c = row == 1 ? own : other;
        const double a = c.alphaF();
        const QRgb p = shot.pixel(inside);
        EXPECT_NEAR(qRed(p), c.red() * a + qRed(background) * (1 - a), 8);
        EXPECT_NEAR(qGreen(p), c.green() * a + qGreen(background) * (1 - a), 8);
        EXPECT_NEAR(qBlue(p), c.blue() * a + qBlue(background) * (1 - a), 8);
    }
}

}  // namespace
