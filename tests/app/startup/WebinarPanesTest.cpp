// The feature panes that the running program puts into the webinar layout:
// the whiteboard pane, the sharing pane's placeholder and the viewer's twin
// in the video area's panes, as a user sees them.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <memory>

#include "app/appshare/APShareTestSupport.h"
#include "app/tiles/VideoTestSupport.h"
#include "appshare/APShareImageView.h"
#include "appshare/APShareModel.h"
#include "appshare/APShareObjectController.h"
#include "chat/ChatBubbleList.h"
#include "conference/MainViewController.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/View.h"
#include "startup/ClientFeatureWindows.h"
#include "tiles/CameraView.h"

namespace {

// Colour counted as the whiteboard's label and as the sharing placeholder's status line;
// countColour matches it within a tolerance of 40 through nearColor.
const QColor kSharingBlue(33, 150, 243);

// Points of `colour` in the rectangle of the top-down picture.
int countColour(const QImage& shot, const QRect& rect, const QColor& colour) {
    // Counts samples, not pixels: every second row and column is read, bounds included, so a
    // 100x100 rectangle gives 50x50 = 2500 samples. The thresholds below (50, 100, 500, 1000) are
    // in these samples.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 2)
        for (int x = rect.left(); x <= rect.right(); x += 2)
            n += nearColor(shot.pixelColor(x, y), colour, 40);
    return n;
}

// A 1200x700 host view holding a webinar video area with the chair's own tile; the tests lay panes
// into it, then grab the host.
struct WebinarArea {
    static constexpr int kWidth = 1200, kHeight = 700;
    View host{QRectF(0, 0, kWidth, kHeight), nullptr};
    // The own participant's user id equals p.ownerUserId below, so the area sees its own
    // participant as the owner.
    std::shared_ptr<SpeakerInfo> self = std::make_shared<SpeakerInfo>(
        CLIENT_NO_SELF, QStringLiteral("chair"), QStringLiteral("Chair"), QStringLiteral("S0"));
    // Raw pointer, handed to the area as myVideoInfo; the destructor deletes it only after the
    // area is gone.
    VideoInfo* own = new VideoInfo(new CameraView(QRectF(0, 0, 320, 240)), true, true, true, false);
    std::unique_ptr<MainViewController> area;

    WebinarArea() {
        host.show();
        own->setSpeakerInfo(self);
        MainViewController::Params p;
        p.roomCategory = ROOM_CATEGORY_SEMINAR;
        p.isWebinar = true;
        p.ownerUserId = QStringLiteral("chair");
        p.myVideoInfo = own;
        // Built after own has its speaker, because the params already carry own.
        area = std::make_unique<MainViewController>(p);
        View* v = area->view();
        // The area's view fills the host from its origin, so positions mapped into the host are
        // positions in the grabbed picture.
        v->setParent(&host);
        View::setFrameOf(v, QRectF(0, 0, kWidth, kHeight));
        v->show();
        // Puts the own tile into the video grid, so the grid's pane has something to show.
        area->addSpeaker(self);
    }
    // Empties the layout first, so that no pane still holds a feature's widget when the area goes.
    ~WebinarArea() {
        area->setMainViewLayout(nullptr, nullptr, nullptr);
        // The webinar video view and the own video are taken out of their parents, because Qt
        // deletes child widgets together with their parent; own's video must stay alive until
        // `delete own`.
        area->getWebinarVideoView()->setParent(nullptr);
        own->video()->setParent(nullptr);
        area.reset();
        delete own;
    }
    // A pane's rectangle in the top-down picture.
    QRect rectOf(const View* pane) const { return QRect(pane->mapTo(&host, QPoint(0, 0)), pane->size()); }
    // Lets pending layout and painting run before the grab; the ARGB32 conversion gives pixelColor
    // one known format to read. A failed save only marks the test failed; the test goes on.
    QImage shoot(const QString& name) {
        processEventsFor(30);
        const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(shot.save(videoScreenshotPath(name)));
        return shot;
    }
};

TEST(WebinarPanes, WhiteboardPaneTakesTheContentPaneBesideTheVideo) {
    QtApplicationFirst app;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    ClientFeatureWindows windows;
    WebinarArea a;

    QWidget* wb = windows.launchWebinarWhiteboard();
    ASSERT_NE(wb, nullptr);
    // A second launch while the pane is open must return the same widget, not build a new one.
    EXPECT_EQ(windows.launchWebinarWhiteboard(), wb) << "one whiteboard pane while it is open";
    // Whiteboard on the left, the video grid on the right (content first).
    a.area->setMainViewLayout(wb, a.area->getWebinarVideoView(), nullptr);
    const QImage shot = a.shoot(QStringLiteral("webinar-whiteboard-pane"));
    ASSERT_NE(a.area->leftViewForWebinar(), nullptr);
    ASSERT_NE(a.area->rightViewForWebinar(), nullptr);
    const QRect left = a.rectOf(a.area->leftViewForWebinar());
    const QRect right = a.rectOf(a.area->rightViewForWebinar());
    // The content pane lies left of the grid's pane, and the whiteboard's centre is inside it; the
    // corner sample reads the whiteboard's light grey ground.
    EXPECT_LT(left.center().x(), right.center().x());
    EXPECT_TRUE(left.contains(QRect(wb->mapTo(&a.host, QPoint(0, 0)), wb->size()).center()));
    EXPECT_TRUE(nearColor(shot.pixelColor(left.left() + 4, left.top() + 4), QColor(Qt::lightGray)));
    EXPECT_GT(countColour(shot, left, kSharingBlue), 100) << "the whiteboard's label";
    // (The grid's pane holds only the tile and its level meter.)
    EXPECT_LT(countColour(shot, right, QColor(Qt::lightGray)), 500) << "no whiteboard in the grid's pane";

    // Closing clears the feature's whiteboard; launching again must still give a widget. The
    // layout is emptied before the second close, so no pane keeps a closed widget.
    windows.closeWebinarWhiteboard();
    EXPECT_EQ(windows.docShareWindows().whiteboard(), nullptr);
    QWidget* again = windows.launchWebinarWhiteboard();
    EXPECT_NE(again, nullptr);
    a.area->setMainViewLayout(a.area->getWebinarVideoView(), nullptr, nullptr);
    windows.closeWebinarWhiteboard();
}

TEST(WebinarPanes, TextBoxTakesTheBottomPaneWithItsNewestLineInView) {
    QtApplicationFirst app;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    ClientFeatureWindows windows;
    WebinarArea a;
    EXPECT_EQ(windows.webinarTextBoxView(), nullptr) << "no text box yet";

    ConferenceFeatureWindows::TextBoxLaunch launch;
    launch.frame = QRectF(0, 0, 400, 300);
    launch.myInfo = std::make_shared<UserInfo>(QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("S0"));
    launch.isWebinar = true;
    windows.openTextBox(launch);
    std::vector<TextBoxDataRef> lines;
    // Forty lines, more than a 700-high area's bottom pane shows, so the chat list's scroll bar
    // gets a maximum above zero.
    for (int i = 1; i <= 40; ++i)
        lines.push_back(std::make_shared<TextBoxData>(QStringLiteral("Ann"), QDateTime::currentDateTime(),
                                                      QStringLiteral("line %1").arg(i), false));
    windows.updateTextBox(false, lines);
    QWidget* box = windows.webinarTextBoxView();
    ASSERT_NE(box, nullptr) << "a webinar's text box is a pane, not a window";
    // A webinar text box opens no window of its own.
    EXPECT_EQ(windows.textBoxWindow(), nullptr);

    // Video on the left, the text box in the bottom pane; the layout then
    // has the box laid out again, its newest line in view.
    a.area->setMainViewLayout(a.area->getWebinarVideoView(), nullptr, box);
    // Called after the layout has placed the box, so the box is laid out at the pane's size and
    // scrolled to its end; the scroll value is then checked against the maximum.
    windows.reloadWebinarTextBox();
    const QImage shot = a.shoot(QStringLiteral("webinar-textbox-pane"));
    ASSERT_NE(a.area->bottomViewForWebinar(), nullptr);
    const QRect pane = a.rectOf(a.area->bottomViewForWebinar());
    EXPECT_TRUE(pane.contains(QRect(box->mapTo(&a.host, QPoint(0, 0)), box->size()).center()));
    auto* send = box->findChild<QPushButton*>(QStringLiteral("sendBtn"));
    ASSERT_NE(send, nullptr);
    const QRect sendRect(send->mapTo(&a.host, QPoint(0, 0)), send->size());
    EXPECT_TRUE(pane.contains(sendRect)) << "the send button is laid out inside the pane";
    // The send button's left edge is past the pane's centre, which puts it on the right-hand side.
    EXPECT_GT(sendRect.left(), pane.center().x()) << "at the pane's right edge";
    auto* list = box->findChild<ChatBubbleList*>(QStringLiteral("chatArea"));
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "more lines than the pane shows";
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_FALSE(shot.isNull());

    // The pane gives up the box before the box is deleted, after which the feature reports no
    // view.
    a.area->setMainViewLayout(a.area->getWebinarVideoView(), nullptr, nullptr);
    windows.deleteTextBoxView();
    EXPECT_EQ(windows.webinarTextBoxView(), nullptr);
}

// isWebinar is left unset here: the text box opens as a window and no pane exists.
// reloadWebinarTextBox must then have nothing to do.
TEST(WebinarPanes, TextBoxInItsOwnWindowIsNoPane) {
    QtApplicationFirst app;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    ClientFeatureWindows windows;
    ConferenceFeatureWindows::TextBoxLaunch launch;
    launch.frame = QRectF(100, 100, 400, 300);
    launch.myInfo = std::make_shared<UserInfo>(QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("S0"));
    windows.openTextBox(launch);
    ASSERT_NE(windows.textBoxWindow(), nullptr);
    EXPECT_EQ(windows.webinarTextBoxView(), nullptr);
    windows.reloadWebinarTextBox();  // nothing to lay out in a pane
    windows.closeConferenceWindows(false);
}

TEST(WebinarPanes, SharingPaneShowsThePlaceholderUntilTheViewerTwinTakesIt) {
    QtApplicationFirst app;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    ClientFeatureWindows windows;
    WebinarArea a;

    // No share is watched: the placeholder says that sharing has ended.
    QWidget* placeholder = windows.webinarSharingView(false);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_NE(windows.sharingPlaceholder(), nullptr);
    EXPECT_EQ(windows.sharingPlaceholder()->label()->text(), LocalizedString("dfWEBINAR_AP_STATUS_STOP"));
    // The flag passed in does not matter: both calls return the same placeholder.
    EXPECT_EQ(windows.webinarSharingView(true), placeholder) << "one placeholder";
    // Video on the left, the sharing pane on the right.
    a.area->setMainViewLayout(a.area->getWebinarVideoView(), placeholder, nullptr);
    QImage shot = a.shoot(QStringLiteral("webinar-sharing-placeholder"));
    ASSERT_NE(a.area->rightViewForWebinar(), nullptr);
    const QRect right = a.rectOf(a.area->rightViewForWebinar());
    // The sharing pane's centre is right of the middle (600), since it was passed as the second
    // pane.
    EXPECT_GT(right.center().x(), WebinarArea::kWidth / 2);
    EXPECT_GT(countColour(shot, right, kSharingBlue), 50) << "the status line";
    // The bottom-right corner shows the placeholder's light grey ground.
    EXPECT_TRUE(nearColor(shot.pixelColor(right.right() - 4, right.bottom() - 4), QColor(0xE6, 0xE6, 0xE6)));

    // A remote share's twin view: its bar on top and the red picture below.
    APShareObjectController viewer(true);
    viewer.setDefaultDispMode(1);
    ASSERT_TRUE(viewer.onStart(0, 1, 320, 200, 0, 0, 320, 200, "s", "Sharer", "s", "Sharer", 0, 1));
    QWidget* twin = viewer.getAPShareViewForWebinar();
    ASSERT_NE(twin, nullptr);
    auto canvas = viewer.canvas();
    // The 320x200 picture rectangle, converted into the canvas's coordinates, is filled with solid
    // red, so the twin has a picture to draw.
    const QRectF all = APShareModel::ConvertToAPRect(QSizeF(canvas->screenSize()), QRectF(0, 0, 320, 200));
    const QByteArray red = apshare_test::solidPixels(320, 200, Qt::red);
    ASSERT_TRUE(canvas->drawBitmap(reinterpret_cast<const std::uint8_t*>(red.constData()),
                                   std::size_t(red.size()), all.toRect()));
    a.area->setMainViewLayout(a.area->getWebinarVideoView(), twin, nullptr);
    // Once the twin holds the pane, the placeholder is let go and the feature reports none.
    windows.releaseWebinarSharingPlaceholder();
    EXPECT_EQ(windows.sharingPlaceholder(), nullptr);
    twin->show();
    // The dispatcher is manual, so time is moved on by one display interval; this lets the image
    // view's timed redraw run before the grab.
    dispatcher->advance(std::chrono::milliseconds(APShareImageView::kDispIntervalMs));
    shot = a.shoot(QStringLiteral("webinar-sharing-viewer-twin"));
    const QRect pane = a.rectOf(a.area->rightViewForWebinar());
    EXPECT_TRUE(pane.contains(QRect(twin->mapTo(&a.host, QPoint(0, 0)), twin->size()).center()));
    EXPECT_GT(countColour(shot, pane, QColor(Qt::red)), 1000) << "the shared picture fills the pane";
    // The top 40 rows of the pane hold no red, so the bar is drawn above the picture. The next
    // check keeps the picture out of the video pane.
    EXPECT_EQ(countColour(shot, QRect(pane.left(), pane.top(), pane.width(), 40), QColor(Qt::red)), 0)
        << "the control bar stays above the picture";
    EXPECT_EQ(countColour(shot, a.rectOf(a.area->leftViewForWebinar()), QColor(Qt::red)), 0);

    a.area->setMainViewLayout(a.area->getWebinarVideoView(), nullptr, nullptr);
    viewer.onStop();
    // Leaving the sharing layout lets the placeholder go.
    windows.webinarSharingView(false);
    windows.closeAPShareForWebinar();
    EXPECT_EQ(windows.sharingPlaceholder(), nullptr);
}

TEST(WebinarPanes, APanesContentOutlivesTheVideoAreaThatAReconnectReplaces) {
    QtApplicationFirst app;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    ClientFeatureWindows windows;
    // Held in a unique_ptr so the area can be destroyed in the middle of the test, as a reconnect
    // does.
    auto before = std::make_unique<WebinarArea>();
    // QPointer becomes null if its widget is deleted, which is how the asserts after the reset
    // tell that the widgets survived.
    QPointer<QWidget> wb = windows.launchWebinarWhiteboard();
    QPointer<QWidget> placeholder = windows.webinarSharingView(false);
    ASSERT_TRUE(wb && placeholder);
    before->area->setMainViewLayout(wb, before->area->getWebinarVideoView(), placeholder);
    // Before the reset, the whiteboard sits inside the old area's view, so destroying that view
    // would take the whiteboard with it unless it is released.
    ASSERT_TRUE(before->area->view()->isAncestorOf(wb));

    // The lost connection's area goes; the whiteboard and the placeholder stay
    // their features' own, out of any window.
    before.reset();
    ASSERT_TRUE(wb) << "the whiteboard went with the old area";
    ASSERT_TRUE(placeholder) << "the sharing placeholder went with the old area";
    // The whiteboard is now out of any window, and both features return the widgets they held
    // before.
    EXPECT_EQ(wb->parentWidget(), nullptr);
    EXPECT_EQ(windows.launchWebinarWhiteboard(), wb.data());
    EXPECT_EQ(windows.webinarSharingView(false), placeholder.data());

    // The next login's area shows them again.
    WebinarArea after;
    // This time the placeholder is the third argument, so it goes to the bottom pane; its blue
    // status line is looked for there.
    after.area->setMainViewLayout(wb, after.area->getWebinarVideoView(), placeholder);
    const QImage shot = after.shoot(QStringLiteral("webinar-panes-after-reconnect"));
    ASSERT_NE(after.area->leftViewForWebinar(), nullptr);
    const QRect left = after.rectOf(after.area->leftViewForWebinar());
    EXPECT_TRUE(wb->isVisible());
    EXPECT_TRUE(nearColor(shot.pixelColor(left.left() + 4, left.top() + 4), QColor(Qt::lightGray)));
    EXPECT_GT(countColour(shot, left, kSharingBlue), 100) << "the whiteboard's label";
    ASSERT_NE(after.area->bottomViewForWebinar(), nullptr);
    EXPECT_GT(countColour(shot, after.rectOf(after.area->bottomViewForWebinar()), kSharingBlue), 50)
        << "the placeholder's status line";
    // The layout is emptied before the features close, so no pane still holds their widgets.
    after.area->setMainViewLayout(after.area->getWebinarVideoView(), nullptr, nullptr);
    windows.closeWebinarWhiteboard();
    windows.closeAPShareForWebinar();
}

}  // namespace
