// The floor lists of the seminar list pane: their buttons for the owner and
// for a participant, what a click asks of the delegate, the selection rules,
// the list notifications and what the pane looks like.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <memory>
#include <thread>
#include <vector>

#include "app/tiles/VideoTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/SpeakerListView.h"
#include "conference/WaitingListView.h"
#include "model/ListNotificator.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/Menu.h"

namespace {

// Display names are "Name " plus the id and the user type is "S0", so ThePaneShowsNames can expect
// "Name owner" in the owner's row.
SpeakerInfoRef person(int clientNo, const QString& id) {
    return std::make_shared<SpeakerInfo>(clientNo, id, QStringLiteral("Name ") + id, QStringLiteral("S0"));
}

// One object serves both list views: each request is recorded as a string with the user id, so a
// test compares the whole order of requests with a single vector. The menu factories record the
// request and return nullptr.
struct ListDelegate : WaitingListViewDelegate, SpeakerListViewDelegate {
    Menu* makePopupReserverMenu(const UserInfoRef& u) override {
        calls.push_back("reserverMenu " + u->userId());
        return nullptr;
    }
    void permitSpeech(const UserInfoRef& u) override { calls.push_back("permit " + u->userId()); }
    void rejectSpeechReserve(const UserInfoRef& u) override { calls.push_back("reject " + u->userId()); }
    void reserveSpeech() override { calls.push_back("reserve"); }
    void cancelReserveSpeech() override { calls.push_back("cancel"); }
    Menu* makePopupSpeakerMenu(const SpeakerInfoRef& s) override {
        calls.push_back("speakerMenu " + s->userId());
        return nullptr;
    }
    void stopSpeech() override { calls.push_back("stop"); }
    void endSpeech(const SpeakerInfoRef& s) override { calls.push_back("end " + s->userId()); }
    std::vector<QString> calls;
};

class SeminarListViewsTest : public ::testing::Test {
protected:
    // Clicks two pixels above the viewport's lower edge rather than on a chosen row, so what the
    // delegate is asked depends on the view's selection, which is what the right-click test
    // checks.
    void rightClickRow(FloorListView& view) {
        QWidget* viewport = view.tableView()->viewport();
        sendClick(viewport, Qt::RightButton, QPoint(viewport->width() / 2, viewport->height() - 2));
    }

    // Members are built in declaration order and destroyed in reverse, so the application exists
    // before the dispatcher and the views and outlives them.
    QtApplicationFirst app;
    // Queued main-queue work runs only when a test calls dispatcher->runPending(), so each test
    // chooses when cross-thread and notification updates land.
    ScopedManualDispatcher dispatcher;
    ListDelegate delegate;
    // Every view gets this user through setParams; an owner id of "me" makes the own user the
    // owner, and "owner" makes it a participant.
    SpeakerInfoRef me = person(CLIENT_NO_SELF, QStringLiteral("me"));
    SpeakerInfoRef owner = person(3, QStringLiteral("owner"));
    SpeakerInfoRef other = person(4, QStringLiteral("u1"));
};

// The done button's title follows the role: "dfREMOVE" when the own id equals the owner id,
// "dfSPEAKER_STOP" otherwise. The owner can use it once anyone speaks; a participant only while
// listed.
TEST_F(SeminarListViewsTest, SpeakerListDoneButtonByRole) {
    const struct {
        const char* name;
        QString ownerId;
        std::vector<SpeakerInfoRef> list;
        QString title;
        bool enabled;
    } cases[] = {
        {"owner, nobody speaks", "me", {}, "dfREMOVE", false},
        {"owner, someone speaks", "me", {owner, other}, "dfREMOVE", true},
        {"participant, not listed", "owner", {owner, other}, "dfSPEAKER_STOP", false},
        {"participant, listed", "owner", {owner, me}, "dfSPEAKER_STOP", true},
    };
    for (const auto& k : cases) {
        SpeakerListView view(QRectF(0, 0, 200, 250));
        // A fresh view starts with the button disabled, before any params or list.
        EXPECT_FALSE(view.doneButton()->isEnabled()) << k.name;
        view.setParams(k.ownerId, me);
        view.setSpeakerList(k.list);
        EXPECT_EQ(view.doneButton()->text(), LocalizedStringForKey(k.title)) << k.name;
        EXPECT_EQ(view.doneButton()->isEnabled(), k.enabled) << k.name;
        // Rows follow the list exactly, so an empty list gives 0 rows.
        EXPECT_EQ(view.numberOfRows(), int(k.list.size())) << k.name;
    }
}

// The owner's request button is titled "dfALLOW" and needs someone waiting; a participant's is
// "dfRESVATION" and is enabled only while not waiting, and cancel only while waiting.
TEST_F(SeminarListViewsTest, WaitingListButtonsByRoleAndState) {
    const struct {
        const char* name;
        QString ownerId;
        std::vector<UserInfoRef> list;
        QString requestTitle;
        bool request, cancel;
    } cases[] = {
        {"owner, nobody waits", "me", {}, "dfALLOW", false, false},
        {"owner, someone waits", "me", {other}, "dfALLOW", true, true},
        {"participant, not waiting", "owner", {other}, "dfRESVATION", true, false},
        {"participant, waiting", "owner", {other, me}, "dfRESVATION", false, true},
    };
    for (const auto& k : cases) {
        WaitingListView view(QRectF(0, 0, 200, 250));
        // Before any params the request button starts enabled and cancel disabled.
        EXPECT_TRUE(view.requestButton()->isEnabled()) << k.name;
        EXPECT_FALSE(view.cancelButton()->isEnabled()) << k.name;
        view.setParams(k.ownerId, me);
        view.setReserverList(k.list);
        EXPECT_EQ(view.requestButton()->text(), LocalizedStringForKey(k.requestTitle)) << k.name;
        EXPECT_EQ(view.requestButton()->isEnabled(), k.request) << k.name;
        EXPECT_EQ(view.cancelButton()->isEnabled(), k.cancel) << k.name;
    }
    // The own floor disables both while it lasts, whatever the list says.
    WaitingListView view(QRectF(0, 0, 200, 250));
    view.setParams(QStringLiteral("owner"), me);
    view.setReserverList({me});
    // Holding the floor disables both buttons, and later list updates, even empty or without the
    // own user, do not enable them again.
    view.becameSpeaker();
    EXPECT_FALSE(view.requestButton()->isEnabled());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
    view.setReserverList({});
    view.setReserverList({other});
    EXPECT_FALSE(view.requestButton()->isEnabled());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
    // cancelReserve ends that state and enables request at once; the next list without the own
    // user then leaves cancel disabled.
    view.cancelReserve();  // the floor ended
    EXPECT_TRUE(view.requestButton()->isEnabled());
    view.setReserverList({other});
    EXPECT_TRUE(view.requestButton()->isEnabled());
    EXPECT_FALSE(view.cancelButton()->isEnabled());
}

// For the owner, the buttons act only on a selected row of another user; no selection and the own
// row both do nothing.
TEST_F(SeminarListViewsTest, OwnerActsOnTheSelectedRowOnly) {
    SpeakerListView speakers(QRectF(0, 0, 200, 250));
    speakers.setDelegate(&delegate);
    speakers.setParams(QStringLiteral("me"), me);
    speakers.setSpeakerList({me, other});
    speakers.onClickDoneBtn();  // no selection: nothing
    speakers.selectRow(0);      // the own row
    // Selecting the own row reports kOwnRowSelected rather than its index, which is how the click
    // knows to do nothing.
    EXPECT_EQ(speakers.selectedRow(), FloorListView::kOwnRowSelected);
    speakers.onClickDoneBtn();
    EXPECT_TRUE(delegate.calls.empty());
    speakers.selectRow(1);
    // Row 1 is u1, so it is asked to end; the selection is cleared afterwards.
    speakers.onClickDoneBtn();
    EXPECT_EQ(delegate.calls, std::vector<QString>{"end u1"});
    EXPECT_EQ(speakers.selectedRow(), FloorListView::kNoSelection);

    delegate.calls.clear();
    WaitingListView waiting(QRectF(0, 0, 200, 250));
    waiting.setDelegate(&delegate);
    waiting.setParams(QStringLiteral("me"), me);
    waiting.setReserverList({other, owner});
    // No selection yet: nothing is recorded.
    waiting.onClickRequestBtn();
    waiting.selectRow(0);
    // Row 0 is u1: the owner's request button permits it.
    waiting.onClickRequestBtn();
    waiting.selectRow(1);
    // Row 1 is the owner's entry: cancel rejects that reservation.
    waiting.onClickCancelBtn();
    // A row the list no longer has counts as no selection.
    waiting.selectRow(1);
    waiting.setReserverList({other});
    // The list shrank to one row, so the stale row 1 is ignored and no further call is made.
    waiting.onClickCancelBtn();
    EXPECT_EQ(delegate.calls, (std::vector<QString>{"permit u1", "reject owner"}));
}

// A participant's request and cancel act on the own user without any selection: "reserve" then
// "cancel".
TEST_F(SeminarListViewsTest, ParticipantReservesWithdrawsAndStops) {
    WaitingListView waiting(QRectF(0, 0, 200, 250));
    waiting.setDelegate(&delegate);
    waiting.setParams(QStringLiteral("owner"), me);
    waiting.onClickRequestBtn();
    waiting.onClickCancelBtn();
    SpeakerListView speakers(QRectF(0, 0, 200, 250));
    speakers.setDelegate(&delegate);
    speakers.setParams(QStringLiteral("owner"), me);
    speakers.setSpeakerList({owner, me});
    ASSERT_TRUE(speakers.doneButton()->isEnabled());
    // A real mouse click through the event loop reaches the same handler as onClickDoneBtn, asks
    // "stop" and then disables the button.
    sendClick(speakers.doneButton(), Qt::LeftButton, speakers.doneButton()->rect().center());
    EXPECT_EQ(delegate.calls, (std::vector<QString>{"reserve", "cancel", "stop"}));
    EXPECT_FALSE(speakers.doneButton()->isEnabled());
    // From another thread the button changes on the main queue.
    std::thread([&] { speakers.changeSpeechState(true); }).join();
    EXPECT_FALSE(speakers.doneButton()->isEnabled());
    dispatcher->runPending();
    EXPECT_TRUE(speakers.doneButton()->isEnabled());
}

TEST_F(SeminarListViewsTest, RightClickMenusFollowTheSelection) {
    WaitingListView waiting(QRectF(0, 0, 200, 250));
    waiting.setDelegate(&delegate);
    waiting.setParams(QStringLiteral("me"), me);
    waiting.setReserverList({me, other});
    // Shown so the viewport has a laid-out size before rightClickRow computes its click position
    // from it.
    waiting.show();
    rightClickRow(waiting);  // nothing selected
    // Even when selected, the own entry asks for no menu, so only the click on row 1 records
    // "reserverMenu u1".
    waiting.selectRow(0);    // the own entry: no menu
    rightClickRow(waiting);
    waiting.selectRow(1);
    rightClickRow(waiting);
    SpeakerListView speakers(QRectF(0, 0, 200, 250));
    speakers.setDelegate(&delegate);
    speakers.setParams(QStringLiteral("me"), me);
    speakers.setSpeakerList({owner, other});
    speakers.show();
    speakers.selectRow(0);
    rightClickRow(speakers);
    speakers.selectRow(1);
    // The selected row 1 vanishes with the new list, so the click asks for nothing and the
    // selection resets to kNoSelection.
    speakers.setSpeakerList({owner});  // the selected row is gone
    rightClickRow(speakers);
    EXPECT_EQ(delegate.calls, (std::vector<QString>{"reserverMenu u1", "speakerMenu owner"}));
    EXPECT_EQ(speakers.selectedRow(), FloorListView::kNoSelection);
}

// The views get no lists directly: they take them from the shared notifier's change notifications,
// which arrive only when the queue runs.
TEST_F(SeminarListViewsTest, ListNotificationsKeepTheListsCurrent) {
    WaitingListView waiting(QRectF(0, 0, 200, 250));
    waiting.setParams(QStringLiteral("owner"), me);
    SpeakerListView speakers(QRectF(0, 0, 200, 250));
    speakers.setParams(QStringLiteral("owner"), me);
    std::vector<SpeakerInfoRef> speakerList{owner, me};
    ListNotificator::sharedNotificator().requestChangeSpeakerNotification(QVariant::fromValue(speakerList));
    ListNotificator::sharedNotificator().requestChangeReserverNotification(
        QVariant::fromValue(std::vector<UserInfoRef>{other, me}));
    dispatcher->runPending();
    EXPECT_EQ(speakers.numberOfRows(), 2);
    // The own user is among the speakers, so a participant's done button is enabled; being among
    // the waiting enables cancel.
    EXPECT_TRUE(speakers.doneButton()->isEnabled());
    EXPECT_EQ(waiting.numberOfRows(), 2);
    EXPECT_TRUE(waiting.cancelButton()->isEnabled());
    // The view keeps its own copy: a later change of the source is not seen.
    speakerList.clear();
    // The view holds its own list, so clearing the local vector leaves it at two entries.
    EXPECT_EQ(speakers.speakerList().size(), 2u);
}

TEST_F(SeminarListViewsTest, ThePaneShowsNamesWithTheOwnRowInBlue) {
    View pane(QRectF(0, 0, 200, 500), nullptr);
    auto* waiting = new WaitingListView(QRectF(0, 260, 200, 240));
    auto* speakers = new SpeakerListView(QRectF(0, 0, 200, 240));
    pane.addSubview(waiting);
    pane.addSubview(speakers);
    waiting->setParams(QStringLiteral("owner"), me);
    speakers->setParams(QStringLiteral("owner"), me);
    waiting->setReserverList({other});
    speakers->setSpeakerList({owner, me});
    pane.show();
    const QImage shot = pane.grab().toImage();
    // The screenshot is saved for inspection only; the checks below read the same grabbed image.
    shot.save(videoScreenshotPath(QStringLiteral("seminar-lists")));
    // The own row's name is drawn in blue; the others' are not.
    const auto hasBlue = [&](QWidget* table, int row) {
        auto* t = static_cast<QTableWidget*>(table);
        const QRect cell = t->visualRect(t->model()->index(row, 1));
        const QPoint origin = t->viewport()->mapTo(&pane, cell.topLeft());
        for (int y = origin.y(); y < origin.y() + cell.height(); ++y)
            for (int x = origin.x(); x < origin.x() + cell.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > 150 && c.red() < 100 && c.green() < 100) return true;
            }
        return false;
    };
    // Row 1 of the speakers is the own user, the only blue name; the owner's speaker row and the
    // waiting list's only row, u1, are not.
    EXPECT_TRUE(hasBlue(speakers->tableView(), 1));
    EXPECT_FALSE(hasBlue(speakers->tableView(), 0));
    EXPECT_FALSE(hasBlue(waiting->tableView(), 0));
    // The owner's row carries the chair mark in the icon column.
    EXPECT_FALSE(speakers->tableView()->item(0, 0)->icon().isNull());
    EXPECT_TRUE(speakers->tableView()->item(1, 0)->icon().isNull());
    EXPECT_EQ(speakers->tableView()->item(0, 1)->text(), QStringLiteral("Name owner"));
    // Each list has its own header for the name column.
    EXPECT_EQ(speakers->tableView()->horizontalHeaderItem(1)->text(),
              LocalizedString("dfMAINVIEW_SELECT_LIST2"));
    EXPECT_EQ(waiting->tableView()->horizontalHeaderItem(1)->text(),
              LocalizedString("dfMAINVIEW_SELECT_LIST3"));
}

}  // namespace

namespace {

// Dark pixels: the strokes of a title drawn in the button's text colour.
int darkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    // QRect's bottom and right are inclusive, so the loops cover exactly width × height pixels; a
    // rect of width 1 checks a single column.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// The title drawn on one line with nothing in the way, for comparison.
int darkPixelsOfWholeTitle(const QString& title, const QFont& font) {
    // A 600×60 white canvas gives a title of this width one line with no clipping, so only its
    // strokes fall below the grey threshold.
    QImage canvas(600, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(canvas.rect(), Qt::AlignCenter, title);
    // The painter is ended before the image is read, so every stroke is in the canvas when it is
    // counted.
    painter.end();
    return darkPixels(canvas, canvas.rect());
}

}  // namespace

// Each list button shows its whole title inside its frame at the normal font,
// for the owner's and for a participant's titles; the table stays clear of
// the buttons.
TEST_F(SeminarListViewsTest, ButtonTitlesAreShownWhole) {
    // Owner and participant see different titles, so both are checked for fitting.
    for (const char* ownerId : {"me", "owner"}) {
        SCOPED_TRACE(ownerId);
        View pane(QRectF(0, 0, 200, 500), nullptr);
        auto* waiting = new WaitingListView(QRectF(0, 260, 200, 240));
        auto* speakers = new SpeakerListView(QRectF(0, 0, 200, 240));
        pane.addSubview(waiting);
        pane.addSubview(speakers);
        waiting->setParams(QString::fromLatin1(ownerId), me);
        speakers->setParams(QString::fromLatin1(ownerId), me);
        pane.show();
        for (QPushButton* b : {waiting->requestButton(), waiting->cancelButton(), speakers->doneButton()})
            b->setEnabled(true);  // the text colour of an enabled button
        const QImage shot = pane.grab().toImage();
        shot.save(videoScreenshotPath(QStringLiteral("seminar-list-buttons-") + ownerId));
        for (QPushButton* b : {waiting->requestButton(), waiting->cancelButton(), speakers->doneButton()}) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_EQ(b->width(), 85);  // (200 - 10) / 2 - 10
            // The title must fit at the application's normal size, not by a smaller font.
            EXPECT_EQ(b->font().pointSizeF(), QApplication::font().pointSizeF());
            const QRect frame(b->mapTo(&pane, QPoint(0, 0)), b->size());
            // Nothing of the title is cut off: the button shows as many
            // strokes as the title drawn whole, and none on its frame's edge.
            const int whole = darkPixelsOfWholeTitle(b->text(), b->font());
            ASSERT_GT(whole, 0);
            // Counts strokes two pixels inside the frame to skip its border; the allowed
            // difference is a tenth of the reference, e.g. 400 accepts 360 to 440, which absorbs
            // anti-aliasing.
            EXPECT_NEAR(darkPixels(shot, frame.adjusted(2, 2, -2, -2)), whole, whole / 10);
            // One-pixel columns two pixels inside the left and right edges, three pixels clear of
            // the top and bottom: any dark pixel there means the title reaches the edge.
            EXPECT_EQ(darkPixels(shot, QRect(frame.left() + 2, frame.top() + 3, 1, frame.height() - 6)), 0);
            EXPECT_EQ(darkPixels(shot, QRect(frame.right() - 2, frame.top() + 3, 1, frame.height() - 6)), 0);
        }
        for (FloorListView* list :
             {static_cast<FloorListView*>(waiting), static_cast<FloorListView*>(speakers)}) {
            const QRect table(list->tableView()->mapTo(&pane, QPoint(0, 0)), list->tableView()->size());
            // Only the list's direct child buttons are checked: each must lie inside the list's
            // own rectangle and must not overlap its table.
            for (QPushButton* b : list->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
                const QRect frame(b->mapTo(&pane, QPoint(0, 0)), b->size());
                EXPECT_FALSE(table.intersects(frame));
                EXPECT_TRUE(QRect(list->mapTo(&pane, QPoint(0, 0)), list->size()).contains(frame));
            }
        }
    }
}
