// The video area's tile actions: the double click that pops a tile out or
// back, the popup windows at the tile's place, at the picture's pixel size
// and over the whole screen, their return to the grid, the forwards of the
// tiles' and lists' requests, and the seminar list pane.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <memory>
#include <vector>

#include "QuietMainViewDelegate.h"
#include "app/tiles/VideoTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/FullSizeView.h"
#include "conference/MainViewController.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/Menu.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "tiles/CameraView.h"
#include "ui/DummyView.h"

namespace {

// Records each controller-to-delegate call as one text entry: the call's name followed by its
// arguments. A test can then compare `calls` with the single entry it expects. Both menu factories
// hand back the address of `menu`, so a test can check that the controller returns the delegate's
// menu unchanged.
struct TileActionsRecordingDelegate : QuietMainViewDelegate {
    void changeMicOnOff(int n) override { calls.push_back("mic " + QString::number(n)); }
    // The volume goes through QString::number, so client 1 at 0.5 is recorded as "micVolume 1
    // 0.5".
    void changeMicVolume(int n, float v) override {
        calls.push_back("micVolume " + QString::number(n) + " " + QString::number(v));
    }
    void changeSpeakerOnOff(int n) override { calls.push_back("speaker " + QString::number(n)); }
    void changeSpeakerVolume(int n, float v) override {
        calls.push_back("speakerVolume " + QString::number(n) + " " + QString::number(v));
    }
    void changeCameraOnOff() override { calls.push_back("camera"); }
    void dispRecordingMenu(const SpeakerInfoRef& s) override { calls.push_back("recording " + s->userId()); }
    void onClickVideoStatus(const SpeakerInfoRef& s) override { calls.push_back("status " + s->userId()); }
    Menu* makePopupSpeakerMenu(const SpeakerInfoRef& s) override {
        calls.push_back("speakerMenu " + s->userId());
        return &menu;
    }
    Menu* makePopupReserverMenu(const UserInfoRef& u) override {
        calls.push_back("reserverMenu " + u->userId());
        return &menu;
    }
    // One entry per call: true records "permit" and false records "reject", each followed by the
    // user id.
    void changeReserveState(bool permit, const UserInfoRef& u) override {
        calls.push_back(QString(permit ? "permit " : "reject ") + u->userId());
    }
    void reserveSpeech(bool cancel) override { calls.push_back(cancel ? "cancelReserve" : "reserve"); }
    void stopSpeech() override { calls.push_back("stopSpeech"); }
    void endSpeech(const SpeakerInfoRef& s) override { calls.push_back("endSpeech " + s->userId()); }
    void onClickShowSeminarList() override { calls.push_back("showList"); }
    void changeHideCameraFlag(bool hidden) override { calls.push_back(hidden ? "hideCamera" : "showCamera"); }
    void onMyVideo(const QImage&) override { calls.push_back("myVideo"); }
    void onOtherVideo(const QImage&, const QString& id) override { calls.push_back("otherVideo " + id); }

    // Returned by both menu factories and compared by address only.
    Menu menu;
    // Entries in arrival order; the forwarding test clears it before each action.
    std::vector<QString> calls;
};

// Builds a participant whose two text arguments after the client number are both the given id, so
// one string serves as the user id that tileOf and the recording delegate print and match. The
// result is also passed where a UserInfoRef is expected.
SpeakerInfoRef tileSpeaker(int clientNo, const QString& id) {
    return std::make_shared<SpeakerInfo>(clientNo, id, id, QStringLiteral("S0"));
}

// A rectangle compared to a pixel (the window system rounds frames).
void expectFrame(const QRectF& actual, const QRectF& expected, const char* what) {
    // Each of the four values is checked on its own against a tolerance of one, so a frame off by
    // one pixel in both position and size still passes. `what` names the frame in the failure
    // message.
    EXPECT_NEAR(actual.x(), expected.x(), 1) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1) << what;
}

// Each test gets a fresh application, home directory and manual dispatcher, plus the own camera
// tile. `open` builds the window and controller on demand, and the destructor takes them down in a
// fixed order.
class TileActionsTest : public ::testing::Test {
protected:
    // Ties the own tile to the participant `self`, so the controller finds it when `self` is added
    // as a speaker or double clicked.
    TileActionsTest() { own->setSpeakerInfo(self); }
    // The delegate is cleared before the controller is destroyed, so anything the controller does
    // while going away does not reach the recording delegate.
    ~TileActionsTest() override {
        if (area) {
            area->setDelegate(nullptr);
            area.reset();
        }
        // The own camera view may still sit in the area or in a popup. Taking it out of that
        // widget first means the window deleted afterwards no longer holds it among its children
        // when `own` is deleted.
        own->video()->setParent(nullptr);
        delete own;
        delete window;
    }

    // Builds a 960 by 540 titled, resizable window at (100, 100) and a controller for the given
    // room category, with four places, the owner and the own tile. It lays the controller's view
    // over the whole content area. The view is placed and framed and the window shown before
    // resizeMainView is called. runPending then carries out the work those calls queued, so the
    // returned controller is laid out. A second call needs area and window taken down first, as
    // PopAllOutAndBackByRoom does.
    MainViewController& open(int category, const QString& owner, bool webinar = false) {
        window = new Window(QRectF(100, 100, 960, 540), WindowStyleTitled | WindowStyleResizable);
        window->setMinSize(QSizeF(300, 200));
        MainViewController::Params p;
        p.roomCategory = category;
        p.maxParticipants = 4;
        p.ownerUserId = owner;
        p.myVideoInfo = own;
        p.isWebinar = webinar;
        area = std::make_unique<MainViewController>(p);
        area->setDelegate(&delegate);
        View* v = area->view();
        window->contentView()->addSubview(v);
        View::setFrameOf(v, QRectF(0, 0, 960, 540));
        window->show();
        area->resizeMainView();
        dispatcher->runPending();
        return *area;
    }

    // Linear search of the controller's tiles by user id. Tiles without a participant are skipped,
    // and nullptr means no tile has that id.
    VideoInfo* tileOf(const QString& userId) const {
        for (VideoInfo* t : area->videoList())
            if (t->speaker() && t->speaker()->userId() == userId) return t;
        return nullptr;
    }
    // Where a tile shows on the screen now, bottom-up.
    static QRectF screenRect(QWidget* w) {
        // Qt gives the widget's top-left corner top-down; the frame is turned bottom-up by
        // measuring from the screen's height. On a 1080-high screen, a 200-high widget whose top
        // is at 100 gets y = 1080 - 100 - 200 = 780.
        const QPoint g = w->mapToGlobal(QPoint(0, 0));
        return QRectF(g.x(), Window::screenHeight() - g.y() - w->height(), w->width(), w->height());
    }
    // Delivers Qt's posted events, then runs the dispatcher's queued work, so layout triggered by
    // either has happened before a test measures frames.
    void layOut() {
        QCoreApplication::sendPostedEvents();
        dispatcher->runPending();
    }

    // Members are built in the order declared: the application comes first, so the camera view
    // created for `own` below already has an application.
    QtApplicationFirst app;
    TemporaryHome home;
    // Queued work runs only when runPending is called, which is why open and layOut call it before
    // anything is measured.
    ScopedManualDispatcher dispatcher;
    SpeakerInfoRef self = tileSpeaker(CLIENT_NO_SELF, QStringLiteral("me"));
    // Created with new and deleted by the fixture's destructor; its camera view starts as a 320 by
    // 240 frame.
    VideoInfo* own = new VideoInfo(new CameraView(QRectF(0, 0, 320, 240)), true, true, true, false);
    TileActionsRecordingDelegate delegate;
    Window* window = nullptr;
    std::unique_ptr<MainViewController> area;
};

// --- double click -------------------------------------------------------------

TEST_F(TileActionsTest, DoubleClickPopsOutAtPixelSizeAndBackInANormalRoom) {
    // The own user owns this normal room; self and one other participant give the grid two tiles.
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    auto other = tileSpeaker(7, QStringLiteral("u1"));
    c.addSpeaker(self);
    c.addSpeaker(other);
    layOut();
    VideoInfo* tile = tileOf(QStringLiteral("u1"));
    ASSERT_NE(tile, nullptr);
    // Kept to check that the tile comes back to the same parent.
    QWidget* grid = tile->video()->parentWidget();
    // A 640 by 360 picture gives the popup its pixel size.
    c.updateVideo(7, solidPicture(640, 360, Qt::green));
    // The tile's bottom-up screen frame before it leaves the grid, the reference for the popup's
    // corner.
    const QRectF before = screenRect(tile->video());
    const QRectF slot = View::frameOf(tile->video());

    // The first double click pops the tile out at the picture's size with the tile's top-left
    // corner kept. Bottom-up, the tile's top edge is at before.y() + before.height(). A tile at y
    // 300 and 200 high has its top at 500, so the 360-high popup starts at y 140.
    c.videoDoubleClick(other);
    ASSERT_EQ(c.popupVideoList().size(), 1u);
    FullSizeView* popup = c.popupVideoList().front();
    EXPECT_TRUE(c.checkPopupVideo(other));
    EXPECT_EQ(tile->video()->window(), popup);
    // 640 by 360 at the tile's top left corner.
    expectFrame(popup->frame(), QRectF(before.x(), before.y() + before.height() - 360, 640, 360), "popup");
    EXPECT_EQ(popup->contentAspectRatio(), QSizeF(640, 360));
    // The popup sits at least at the floating level, above ordinary windows.
    EXPECT_GE(popup->level(), FloatingWindowLevel);
    // A placeholder holds the slot.
    ASSERT_NE(tile->dummy(), nullptr);
    // The placeholder sits in the tile's old parent with the tile's old frame, so the grid does
    // not close up while the tile is out.
    EXPECT_EQ(tile->dummy()->parentWidget(), grid);
    EXPECT_EQ(View::frameOf(tile->dummy()), slot);

    // A second double click on the same participant undoes the first: the tile returns to its slot
    // and the placeholder goes.
    c.videoDoubleClick(other);
    EXPECT_TRUE(c.popupVideoList().empty());
    EXPECT_FALSE(c.checkPopupVideo(other));
    EXPECT_EQ(tile->video()->parentWidget(), grid);
    EXPECT_EQ(View::frameOf(tile->video()), slot);
    EXPECT_EQ(tile->dummy(), nullptr);
}

TEST_F(TileActionsTest, DoubleClickInAManyMeetingRoomOnlyRePlacesAnExistingPopup) {
    // In a many-meeting room a double click does not pop a tile out; it only re-places a popup
    // that already exists.
    MainViewController& c = open(ROOM_CATEGORY_MANYMTG, QStringLiteral("me"));
    auto other = tileSpeaker(7, QStringLiteral("u1"));
    c.addSpeaker(other);
    // Tiles small enough for one and a half times one to fit on the screen.
    for (int n : {8, 9, 10}) c.addSpeaker(tileSpeaker(n, QStringLiteral("u%1").arg(n)));
    layOut();
    c.videoDoubleClick(other);
    EXPECT_TRUE(c.popupVideoList().empty());  // not popped out: nothing

    // Window mode opens the popup; its frame here is the one a later double click must restore.
    c.resizeVideo(MainViewController::POPUP_MODE_WINDOW, QStringLiteral("u1"));
    ASSERT_EQ(c.popupVideoList().size(), 1u);
    FullSizeView* popup = c.popupVideoList().front();
    const QRectF first = popup->frame();
    // Moved and shrunk by hand, so a return to `first` can only come from the double click.
    popup->setFrame(QRectF(10, 10, 100, 80));
    c.videoDoubleClick(other);
    // Still out, back at one and a half times its slot.
    ASSERT_EQ(c.popupVideoList().size(), 1u);
    EXPECT_EQ(c.popupVideoList().front(), popup);
    // One and a half times the slot again, its top left corner where the
    // tile's was.
    expectFrame(popup->frame(), first, "re-placed popup");
}

TEST_F(TileActionsTest, DoubleClickOnTheOwnSeminarTilePopsItOut) {
    // The owner is someone else, so `self` is a listener here.
    MainViewController& c = open(ROOM_CATEGORY_SEMINAR, QStringLiteral("owner"));
    c.addSpeaker(tileSpeaker(3, QStringLiteral("owner")));
    c.addSpeaker(tileSpeaker(4, QStringLiteral("u1")));  // the own tile goes to its corner
    layOut();
    // Precondition: the own tile is a direct child of the controller's view rather than in the
    // grid, and its hide button exists.
    ASSERT_EQ(own->video()->parentWidget(), c.view());
    ASSERT_NE(c.hiddenVideoViewBtn(), nullptr);
    c.videoDoubleClick(self);
    ASSERT_EQ(c.popupVideoList().size(), 1u);  // a listener's own tile: the ordinary list
    EXPECT_EQ(own->video()->window(), c.popupVideoList().front());
    // While the own tile is out, its hide button and its placeholder are hidden rather than left
    // in the corner.
    EXPECT_TRUE(c.hiddenVideoViewBtn()->isHidden());
    EXPECT_TRUE(own->dummy()->isHidden());

    // Everything back: the own tile returns to its corner with its button.
    c.popupAllVideo(false);
    EXPECT_EQ(own->video()->parentWidget(), c.view());
    EXPECT_FALSE(c.hiddenVideoViewBtn()->isHidden());
    EXPECT_FALSE(c.checkPopupVideo(self));
}

// --- placement and display modes ----------------------------------------------------

TEST_F(TileActionsTest, WindowModeOpensAtTheTilesSizeOffsetRightAndDown) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.addSpeaker(tileSpeaker(7, QStringLiteral("u1")));
    for (int n : {8, 9, 10}) c.addSpeaker(tileSpeaker(n, QStringLiteral("u%1").arg(n)));
    layOut();
    VideoInfo* tile = tileOf(QStringLiteral("u1"));
    // The tile's bottom-up screen frame before the popup opens.
    const QRectF r = screenRect(tile->video());
    // Window mode keeps the tile's size and moves it 20 right and 20 down; bottom-up, down means y
    // - 20. A tile at (300, 400) opens its popup at (320, 380).
    c.resizeVideo(MainViewController::POPUP_MODE_WINDOW, QStringLiteral("u1"));
    ASSERT_EQ(c.popupVideoList().size(), 1u);
    FullSizeView* popup = c.popupVideoList().front();
    expectFrame(popup->frame(), QRectF(r.x() + 20, r.y() - 20, r.width(), r.height()), "window mode");
    EXPECT_EQ(popup->mode(), FULLSIZE_MODE_WINDOW);
    // popupRect records where the tile stood on the screen.
    expectFrame(popup->popupRect(), r, "popupRect");
    // The tile fills the window.
    EXPECT_EQ(tile->video()->size(), popup->size());
}

TEST_F(TileActionsTest, FullScreenAndBackRestoresTheEarlierCorner) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.addSpeaker(tileSpeaker(7, QStringLiteral("u1")));
    layOut();
    // A 640 by 360 picture, so the pixel-size popup is 640 by 360.
    c.updateVideo(7, solidPicture(640, 360, Qt::red));
    c.resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    ASSERT_EQ(c.popupVideoList().size(), 1u);
    FullSizeView* popup = c.popupVideoList().front();
    // Moved to a known place; this windowed frame is what full screen must give back.
    popup->setFrame(QRectF(150, 120, 640, 360));
    const QRectF windowed = popup->frame();

    // Full screen covers the main screen, keeps the windowed frame in popupRect, drops the
    // resizable style and asks for Qt's full-screen state.
    c.resizeVideo(MainViewController::POPUP_MODE_FULL_SCREEN, QStringLiteral("u1"));
    EXPECT_EQ(popup->mode(), FULLSIZE_MODE_SCREEN);
    expectFrame(popup->frame(), Window::mainScreenFrame(), "full screen");
    expectFrame(popup->popupRect(), windowed, "kept frame");
    EXPECT_FALSE(popup->styleMask() & WindowStyleResizable);
    EXPECT_TRUE(popup->windowState() & Qt::WindowFullScreen) << "the window manager is asked for the screen";
    // A full-screen popup does not move when dragged.
    popup->pressAt(QPointF(10, 10), 1);
    // The press and drag would move a windowed popup; here the frame stays the screen's.
    popup->dragTo(QPointF(300, 300));
    expectFrame(popup->frame(), Window::mainScreenFrame(), "dragged full screen");

    // Pixel size and window mode both lead out of full screen to the same windowed frame, with
    // popupRect cleared and the resizable style back.
    for (int back : {MainViewController::POPUP_MODE_PIXEL_SIZE, MainViewController::POPUP_MODE_WINDOW}) {
        // Full screen again in each round, since the round before left the popup windowed.
        c.resizeVideo(MainViewController::POPUP_MODE_FULL_SCREEN, QStringLiteral("u1"));
        c.resizeVideo(back, QStringLiteral("u1"));
        EXPECT_EQ(popup->mode(), FULLSIZE_MODE_WINDOW) << back;
        expectFrame(popup->frame(), windowed, "back to windowed");
        EXPECT_TRUE(popup->popupRect().isNull()) << back;
        EXPECT_TRUE(popup->styleMask() & WindowStyleResizable) << back;
        EXPECT_FALSE(popup->windowState() & Qt::WindowFullScreen) << back;
    }
    // Esc leaves the full screen the same way; in a window it does nothing.
    c.resizeVideo(MainViewController::POPUP_MODE_FULL_SCREEN, QStringLiteral("u1"));
    // The first Esc leaves full screen. The second finds a windowed popup and leaves it as it is,
    // so both rounds expect the same frame.
    for (int press = 0; press < 2; ++press) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(popup, &esc);
        EXPECT_EQ(popup->mode(), FULLSIZE_MODE_WINDOW) << press;
        expectFrame(popup->frame(), windowed, "Esc back to windowed");
    }
}

// A tile made full size from its grid slot had no window before: leaving the
// full screen ("Original size", the window entry or Esc) puts it back into
// its slot.
TEST_F(TileActionsTest, ATileMadeFullScreenFromTheGridGoesBackToItsSlotWhenItLeavesFullScreen) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.addSpeaker(tileSpeaker(7, QStringLiteral("u1")));
    layOut();
    VideoInfo* tile = tileOf(QStringLiteral("u1"));
    c.updateVideo(7, solidPicture(320, 180, Qt::blue));
    // Parent and frame before anything happens; each way out must restore both.
    QWidget* grid = tile->video()->parentWidget();
    const QRectF slot = View::frameOf(tile->video());
    // Three ways of leaving full screen, run on the same tile in turn.
    const struct {
        const char* way;
        std::function<void(FullSizeView*)> leave;
    } ways[] = {
        {"Original size", [&](FullSizeView*) { c.resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1")); }},
        {"window entry", [&](FullSizeView*) { c.resizeVideo(MainViewController::POPUP_MODE_WINDOW, QStringLiteral("u1")); }},
        {"Esc",
         [&](FullSizeView* popup) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(popup, &esc);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // Straight from the grid to full screen, with no windowed popup in between.
        c.resizeVideo(MainViewController::POPUP_MODE_FULL_SCREEN, QStringLiteral("u1"));
        ASSERT_EQ(c.popupVideoList().size(), 1u);
        FullSizeView* popup = c.popupVideoList().front();
        expectFrame(popup->frame(), Window::mainScreenFrame(), "full screen");
        EXPECT_TRUE(popup->windowState() & Qt::WindowFullScreen);
        // Whichever way is used, the popup closes rather than turning into a window, and the
        // placeholder goes.
        w.leave(popup);
        EXPECT_TRUE(c.popupVideoList().empty());
        EXPECT_EQ(tile->video()->parentWidget(), grid);
        EXPECT_EQ(View::frameOf(tile->video()), slot);
        EXPECT_EQ(tile->dummy(), nullptr);
        // Settles the grid before the next way starts from it.
        layOut();
    }
}

// Where a popup opens: beside the video area (right, left, below, above, the
// columns filled from the area's top), clear of the popups already open, and
// over the area only when the screen has no room left.
TEST(FullSizeViewPlacement, APopupOpensBesideTheVideoArea) {
    // All rectangles are bottom-up; the visible screen is 1280 by 800 and the popup 200 by 150.
    const QRectF visible(0, 0, 1280, 800);
    // Returned when no side of the area has room.
    const QRectF fallback(5, 5, 200, 150);
    // The gap kept between the area and a popup, and between popups in a column.
    const double g = FullSizeView::kBesideGap;
    // Worked cases: an area from x 40 to 680 with its top at 600 puts the first popup at x 680 + g
    // and y 600 - 150 = 450, top edges level. With that place taken, the next goes below it, at
    // 450 - 150 - g. An area reaching the right edge sends the popup left, to 500 - g - 200. A
    // screen-wide area at the top puts it below, at 300 - g - 150; one at the bottom puts it
    // above, at 500 + g. An area over the whole screen gets the fallback.
    const struct {
        const char* what;
        QRectF area;
        std::vector<QRectF> taken;
        QRectF expected;
    } cases[] = {
        {"right of the area, its top edge", QRectF(40, 200, 640, 400), {}, QRectF(680 + g, 450, 200, 150)},
        {"below the first one",
         QRectF(40, 200, 640, 400),
         {QRectF(680 + g, 450, 200, 150)},
         QRectF(680 + g, 450 - 150 - g, 200, 150)},
        {"left when the right is full", QRectF(500, 200, 780, 400), {}, QRectF(500 - g - 200, 450, 200, 150)},
        {"below a screen-wide area", QRectF(0, 300, 1280, 500), {}, QRectF(0, 300 - g - 150, 200, 150)},
        {"above a screen-wide area at the bottom", QRectF(0, 0, 1280, 500), {}, QRectF(0, 500 + g, 200, 150)},
        {"over the area when no room is left", QRectF(0, 0, 1280, 800), {}, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // frameBeside takes the popup's size, the area, the visible screen, the popups already
        // placed and the fallback.
        expectFrame(FullSizeView::frameBeside(QSizeF(200, 150), c.area, visible, c.taken, fallback), c.expected,
                    c.what);
    }
}

TEST_F(TileActionsTest, DraggingAWindowedPopupKeepsThePressedPointUnderThePointer) {
    // A bare popup without a controller, at (100, 100) bottom-up and 200 by 150.
    FullSizeView popup(QRectF(100, 100, 200, 150), WindowStyleResizable);
    popup.show();
    popup.pressAt(QPointF(30, 40), 1);  // top-down in the window
    const QPointF pointer(500, 300);    // top-down on the screen
    // The pressed point stays under the pointer: x = 500 - 30 = 470, and the top edge top-down =
    // 300 - 40 = 260.
    popup.dragTo(pointer);
    const QRectF f = popup.frame();
    EXPECT_NEAR(f.x(), 470, 1);
    EXPECT_NEAR(Window::screenHeight() - (f.y() + f.height()), 260, 1);  // the top edge, top-down
}

// A windowed popup has no frame: its edges resize it. The pressed edge moves
// with the pointer, the opposite one stays (the top one when only a side is
// taken), the picture's aspect holds and the size stays within the window's
// limits. A press further in moves the window instead; a full-screen popup
// or one without the resizable style never resizes.
TEST_F(TileActionsTest, AWindowedPopupResizesFromTheEdgeThePointerTakes) {
    struct Case {
        const char* what;
        QPointF press;  // top-down in the 200 x 150 window
        QPointF move;   // pointer movement, top-down
        QRectF frame;   // expected, bottom-up; the window starts at (100, 100, 200, 150)
    };
    // Worked: the right edge pulled 40 makes the width 240, the 4:3 aspect makes the height 180,
    // and with the top kept at 250 the frame's y is 250 - 180 = 70. The lower right corner pulled
    // by (-40, 30) follows the width: 160 by 120 at y 130. The upper left corner pulled by (-80,
    // 5) grows to 280 by 210, keeping its right edge at 300 and bottom at 100. Widths of 10 and
    // 1000 are held to 80 by 60 and 400 by 300.
    const Case cases[] = {
        {"right", {198, 75}, {40, 0}, {100, 70, 240, 180}},
        {"left", {2, 75}, {-40, 0}, {60, 70, 240, 180}},
        {"top", {100, 2}, {0, -30}, {100, 100, 240, 180}},
        {"bottom", {100, 148}, {0, 30}, {100, 70, 240, 180}},
        {"lower right corner", {198, 148}, {-40, 30}, {100, 130, 160, 120}},
        {"upper left corner", {2, 2}, {-80, 5}, {20, 100, 280, 210}},
        {"right, below the minimum", {198, 75}, {-190, 0}, {100, 190, 80, 60}},
        {"right, over the maximum", {198, 75}, {800, 0}, {100, -50, 400, 300}},
        {"inside", {100, 75}, {40, 30}, {140, 70, 200, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh popup per case, so one case's frame does not carry into the next.
        FullSizeView popup(QRectF(100, 100, 200, 150), WindowStyleResizable);
        popup.setMinSize(QSizeF(80, 60));
        popup.setMaxSize(QSizeF(400, 300));
        popup.setContentAspectRatio(QSizeF(200, 150));
        // The frame is set again after the limits and the aspect, so each case starts from 200 by
        // 150 at (100, 100).
        popup.setFrame(QRectF(100, 100, 200, 150), false);
        popup.show();
        // Top-down, the window's top edge is the screen height minus its bottom-up top, 100 + 150
        // = 250.
        const QPointF topLeft(100, Window::screenHeight() - 250);  // the window's corner, top-down
        popup.pressAt(c.press, 1);
        // The pointer gets there in two moves, half the movement first.
        popup.dragTo(topLeft + c.press + c.move / 2);
        popup.dragTo(topLeft + c.press + c.move);
        expectFrame(popup.frame(), c.frame, c.what);
    }

    // Borderless, so without the resizable style: a press on the right edge moves the window 40 to
    // the right, to x 140.
    FullSizeView fixed(QRectF(100, 100, 200, 150), WindowStyleBorderless);
    fixed.setFrame(QRectF(100, 100, 200, 150), false);
    fixed.show();
    fixed.pressAt(QPointF(198, 75), 1);
    fixed.dragTo(QPointF(100, Window::screenHeight() - 250) + QPointF(238, 75));
    expectFrame(fixed.frame(), QRectF(140, 100, 200, 150), "no resizable style: moved");
}

// The same through the tile of a popped-out participant: the pointer over the
// picture's edge shows the resize cursor, a drag from there resizes the window
// and the tile with it.
TEST_F(TileActionsTest, ThePointerOnAPoppedOutTilesEdgeResizesItsWindow) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.addSpeaker(tileSpeaker(7, QStringLiteral("u1")));
    layOut();
    c.updateVideo(7, solidPicture(320, 180, Qt::red));
    c.resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    ASSERT_EQ(c.popupVideoList().size(), 1u);
    FullSizeView* popup = c.popupVideoList().front();
    // A known windowed frame, 320 by 180 like the picture.
    popup->setFrame(QRectF(200, 200, 320, 180));
    layOut();
    VideoView* tile = tileOf(QStringLiteral("u1"))->video();
    ASSERT_EQ(tile->window(), popup);

    // Sends a mouse event to the tile at a tile-local point, with its global position worked out
    // from the tile's corner. Moves carry no changed button, presses and releases carry the left
    // button, and `buttons` says which ones are held.
    const auto send = [&](QEvent::Type type, QPointF inTile, Qt::MouseButtons buttons) {
        const QPointF global = QPointF(tile->mapToGlobal(QPoint(0, 0))) + inTile;
        QMouseEvent event(type, inTile, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(tile, &event);
    };
    // x 318 of 320 is on the right edge and shows the horizontal resize cursor; the middle, x 160,
    // shows the arrow.
    send(QEvent::MouseMove, QPointF(318, 90), Qt::NoButton);
    EXPECT_EQ(popup->cursor().shape(), Qt::SizeHorCursor);
    send(QEvent::MouseMove, QPointF(160, 90), Qt::NoButton);
    EXPECT_EQ(popup->cursor().shape(), Qt::ArrowCursor);

    // Dragging the right edge 160 to the right makes the width 480, and the 320:180 aspect gives a
    // height of 270. With the top kept at 200 + 180 = 380, y becomes 380 - 270 = 110.
    send(QEvent::MouseButtonPress, QPointF(318, 90), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(478, 90), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(478, 90), Qt::NoButton);
    layOut();
    expectFrame(popup->frame(), QRectF(200, 110, 480, 270), "grown by its right edge, top kept");
    EXPECT_EQ(tile->size(), QSize(480, 270));

    // Full screen and back: the edges resize again only in the window.
    c.resizeVideo(MainViewController::POPUP_MODE_FULL_SCREEN, QStringLiteral("u1"));
    // In full screen no point counts as an edge.
    EXPECT_EQ(popup->resizeEdgesAt(QPointF(1, 1)), unsigned(FullSizeView::EdgeNone));
    c.resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    // Back in a window, the point (1, 1) lies on both the left and the top edge.
    EXPECT_EQ(popup->resizeEdgesAt(QPointF(1, 1)), unsigned(FullSizeView::EdgeLeft | FullSizeView::EdgeTop));
}

// --- leaving, all popups, resets -------------------------------------------------

TEST_F(TileActionsTest, ASpeakerWhoLeavesTakesHisPopupAlong) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    auto other = tileSpeaker(7, QStringLiteral("u1"));
    c.addSpeaker(other);
    layOut();
    c.updateVideo(7, solidPicture(320, 240, Qt::green));
    c.resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    // A guarded pointer, so the test can see the window deleted instead of holding a dangling one.
    QPointer<FullSizeView> popup = c.popupVideoList().front();
    // Leaving removes the popup from the list at once.
    c.leaveSpeaker(other);
    EXPECT_TRUE(c.popupVideoList().empty());
    // The window closes and goes; painting what is left touches no freed tile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    // Repainting every top-level widget after the deletion reaches whatever still refers to the
    // tile.
    for (QWidget* w : QApplication::topLevelWidgets()) w->repaint();
    // Client number 7 no longer has a tile, so this frame has nowhere to go.
    c.updateVideo(7, solidPicture(320, 240, Qt::red));  // a late frame finds no tile
}

TEST_F(TileActionsTest, PopAllOutAndBackByRoom) {
    const struct {
        int category;
        size_t popups;  // after popping everything out
    } rooms[] = {{ROOM_CATEGORY_NORMAL, 3}, {ROOM_CATEGORY_MANYMTG, 0}};
    for (const auto& room : rooms) {
        MainViewController& c = open(room.category, QStringLiteral("me"));
        c.addSpeaker(self);
        c.addSpeaker(tileSpeaker(7, QStringLiteral("u1")));
        c.addSpeaker(tileSpeaker(8, QStringLiteral("u2")));
        layOut();
        c.popupAllVideo(true);
        EXPECT_EQ(c.popupVideoList().size(), room.popups) << room.category;
        // A second call leaves the count as it is.
        c.popupAllVideo(true);  // nothing is popped out twice
        EXPECT_EQ(c.popupVideoList().size(), room.popups) << room.category;
        c.popupAllVideo(false);
        EXPECT_TRUE(c.popupVideoList().empty()) << room.category;
        for (VideoInfo* t : c.videoList())
            EXPECT_EQ(qobject_cast<FullSizeView*>(t->video()->window()), nullptr) << room.category;
        // Taken down by hand before the next room: the delegate is cleared and the controller and
        // window deleted. window is set to null so the fixture's destructor does not delete it
        // again.
        area->setDelegate(nullptr);
        area.reset();
        delete window;
        window = nullptr;
    }
}

TEST_F(TileActionsTest, TheUserClosingAPopupPutsTheTileBack) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.addSpeaker(tileSpeaker(7, QStringLiteral("u1")));
    layOut();
    VideoInfo* tile = tileOf(QStringLiteral("u1"));
    QWidget* grid = tile->video()->parentWidget();
    c.resizeVideo(MainViewController::POPUP_MODE_WINDOW, QStringLiteral("u1"));
    // Closing the popup window directly, without the controller, still updates the controller's
    // list and returns the tile to the grid.
    c.popupVideoList().front()->close();  // as the window manager's close does
    EXPECT_TRUE(c.popupVideoList().empty());
    EXPECT_EQ(tile->video()->parentWidget(), grid);
}

// --- forwards ---------------------------------------------------------------------

TEST_F(TileActionsTest, TileAndListRequestsReachTheDelegate) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    auto u = tileSpeaker(7, QStringLiteral("u1"));
    // Each case pairs an action with the one delegate entry it must produce. Both
    // makePopupVideoMenu and makePopupSpeakerMenu lead to the delegate's speaker menu.
    const struct {
        std::function<void()> act;
        QString expected;
    } cases[] = {
        {[&] { c.videoStatusClick(u); }, "status u1"},
        {[&] { EXPECT_EQ(c.makePopupVideoMenu(u), &delegate.menu); }, "speakerMenu u1"},
        {[&] { c.onMyVideo(QImage()); }, "myVideo"},
        {[&] { c.onOtherVideo(QImage(), QStringLiteral("u1")); }, "otherVideo u1"},
        {[&] { EXPECT_EQ(c.makePopupReserverMenu(u), &delegate.menu); }, "reserverMenu u1"},
        {[&] { c.permitSpeech(u); }, "permit u1"},
        {[&] { c.rejectSpeechReserve(u); }, "reject u1"},
        {[&] { c.reserveSpeech(); }, "reserve"},
        {[&] { c.cancelReserveSpeech(); }, "cancelReserve"},
        {[&] { EXPECT_EQ(c.makePopupSpeakerMenu(u), &delegate.menu); }, "speakerMenu u1"},
        {[&] { c.stopSpeech(); }, "stopSpeech"},
        {[&] { c.endSpeech(u); }, "endSpeech u1"},
    };
    // calls is emptied before each action, so an action that reached the delegate twice or not at
    // all fails.
    for (const auto& k : cases) {
        delegate.calls.clear();
        k.act();
        EXPECT_EQ(delegate.calls, std::vector<QString>{k.expected}) << k.expected.toStdString();
    }
    // No participant: no menu. No delegate: nothing, and no menu.
    delegate.calls.clear();
    // A null participant yields no menu and no delegate call.
    EXPECT_EQ(c.makePopupVideoMenu(nullptr), nullptr);
    // With no delegate, the menu requests return null and the other requests do nothing.
    c.setDelegate(nullptr);
    EXPECT_EQ(c.makePopupVideoMenu(u), nullptr);
    EXPECT_EQ(c.makePopupReserverMenu(u), nullptr);
    c.videoStatusClick(u);
    c.permitSpeech(u);
    EXPECT_TRUE(delegate.calls.empty());
}

// --- the seminar list pane ---------------------------------------------------------

TEST_F(TileActionsTest, ThePaneWidensANarrowWindowAndHidingKeepsItsWidth) {
    MainViewController& c = open(ROOM_CATEGORY_SEMINAR, QStringLiteral("owner"));
    // A 600-wide minimum and a 600-wide window, so the 200-wide pane cannot fit without widening
    // it.
    window->setMinSize(QSizeF(600, 300));
    window->setFrame(QRectF(100, 100, 600, 400));
    layOut();
    const QRectF before = window->frame();
    // The first call shows the pane at the view's left edge, 200 wide and full height. The minimum
    // width grows by 200 to 800, and the window widens to match with its origin kept.
    c.showSeminarList();
    // The pane is found by its object name; a null result means it is not shown.
    auto* pane = c.view()->findChild<View*>(QStringLiteral("dfID_listArea"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->frame(), QRectF(0, 0, 200, c.view()->frame().height()));
    EXPECT_EQ(window->minSize().width(), 800);
    expectFrame(window->frame(), QRectF(before.x(), before.y(), 800, before.height()), "widened");
    ASSERT_NE(c.waitingListView(), nullptr);
    ASSERT_NE(c.speakerListView(), nullptr);
    // The waiting list above, the speaker list below, a 20-point gap between.
    const double h = c.view()->frame().height() * 0.5 - 10;
    // With a view 380 high, each list is 380 * 0.5 - 10 = 180 high: the speaker list runs from 0
    // to 180 and the waiting list from 200 to 380.
    EXPECT_EQ(c.waitingListView()->frame(), QRectF(0, c.view()->frame().height() - h, 200, h));
    EXPECT_EQ(c.speakerListView()->frame(), QRectF(0, 0, 200, h));
    // The list button moves to the right of the pane, and its tooltip changes to the hide text.
    EXPECT_EQ(View::frameOf(c.seminarListBtn()).x(), 200);
    EXPECT_EQ(c.seminarListBtn()->toolTip(), LocalizedString("dfFOOTER_BTN_LIST_HIDE"));
    EXPECT_GE(c.seminarBaseView()->frame().x(), 200);  // right of the pane

    // The second call hides the pane: the lists go and the minimum returns to 600, but the window
    // keeps its 800 width.
    c.showSeminarList();
    EXPECT_EQ(c.view()->findChild<View*>(QStringLiteral("dfID_listArea")), nullptr);
    EXPECT_EQ(c.waitingListView(), nullptr);
    EXPECT_EQ(window->minSize().width(), 600);
    EXPECT_NEAR(window->frame().width(), 800, 1);  // not shrunk
    EXPECT_EQ(View::frameOf(c.seminarListBtn()).x(), 0);
    EXPECT_EQ(c.seminarListBtn()->toolTip(), LocalizedString("dfFOOTER_BTN_LIST"));
}

TEST_F(TileActionsTest, ListsReachThePaneOnlyWhileItIsShown) {
    MainViewController& c = open(ROOM_CATEGORY_SEMINAR, QStringLiteral("owner"));
    const std::vector<SpeakerInfoRef> speakers{tileSpeaker(3, QStringLiteral("owner"))};
    const std::vector<UserInfoRef> reservers{tileSpeaker(4, QStringLiteral("u1"))};
    // Sent while the pane is hidden, the list is dropped rather than kept for later.
    c.setSpeakerList(speakers);  // hidden: dropped
    c.showSeminarList();
    EXPECT_TRUE(c.speakerListView()->speakerList().empty());
    c.setSpeakerList(speakers);
    c.setReserveList(reservers);
    EXPECT_EQ(c.speakerListView()->speakerList().size(), 1u);
    EXPECT_EQ(c.waitingListView()->reserverList().size(), 1u);
    // true means a request is pending, so request is disabled and cancel enabled; false gives the
    // reverse.
    c.changeReserveState(true);
    EXPECT_FALSE(c.waitingListView()->requestButton()->isEnabled());
    EXPECT_TRUE(c.waitingListView()->cancelButton()->isEnabled());
    c.changeReserveState(false);
    EXPECT_TRUE(c.waitingListView()->requestButton()->isEnabled());
    EXPECT_FALSE(c.waitingListView()->cancelButton()->isEnabled());
}

TEST_F(TileActionsTest, TheOwnFloorSetsTheListButtonsWhateverOrderTheListNoticesCome) {
    // A participant (not the owner) whose request was granted: the waiting
    // list has already lost the request when the floor arrives, and the
    // speaker list has not yet heard of it.
    MainViewController& c = open(ROOM_CATEGORY_SEMINAR, QStringLiteral("owner"));
    c.showSeminarList();
    WaitingListView* waiting = c.waitingListView();
    SpeakerListView* speakers = c.speakerListView();
    ASSERT_TRUE(waiting != nullptr && speakers != nullptr);
    // A request for self, then an empty list: the request has left the waiting list before the
    // floor arrives.
    c.setReserveList({self});
    c.setReserveList({});
    // Preconditions: request is enabled and done is disabled before self becomes a speaker.
    ASSERT_TRUE(waiting->requestButton()->isEnabled());
    ASSERT_FALSE(speakers->doneButton()->isEnabled());

    // Adding self as a speaker disables both waiting-list buttons and enables done, although the
    // speaker list was never told.
    c.addSpeaker(self);
    layOut();
    EXPECT_FALSE(waiting->requestButton()->isEnabled()) << "a speaker asks for the floor again";
    EXPECT_FALSE(waiting->cancelButton()->isEnabled());
    EXPECT_TRUE(speakers->doneButton()->isEnabled()) << "the own floor cannot be ended from the list";

    // The floor ends before the speaker list's notice: the buttons follow at once.
    c.leaveSpeaker(self);
    // Leaving the floor restores the buttons without any new speaker list.
    layOut();
    EXPECT_FALSE(speakers->doneButton()->isEnabled());
    EXPECT_TRUE(waiting->requestButton()->isEnabled());
    EXPECT_FALSE(waiting->cancelButton()->isEnabled());
}

// --- what it looks like --------------------------------------------------------------

TEST_F(TileActionsTest, APoppedOutTileShowsItsPicture) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.addSpeaker(tileSpeaker(7, QStringLiteral("u1")));
    layOut();
    // A green picture that the popup must show.
    c.updateVideo(7, solidPicture(320, 180, QColor(0, 200, 0)));
    c.resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    FullSizeView* popup = c.popupVideoList().front();
    VideoView* view = tileOf(QStringLiteral("u1"))->video();
    QImage shot;
    // Repaints and grabs the popup until its centre pixel is near the picture's green, giving up
    // after the limit of 10000.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            view->repaint();
            shot = popup->grab().toImage();
            return nearColor(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0, 200, 0));
        },
        10000));
    // Saved as a screenshot; the grab's size must match the picture's 320 by 180.
    shot.save(videoScreenshotPath(QStringLiteral("popped-out-tile")));
    EXPECT_EQ(shot.size(), QSize(320, 180));
    // The grid keeps a grey placeholder where the tile was.
    DummyView* dummy = tileOf(QStringLiteral("u1"))->dummy();
    const QImage grid = c.view()->grab().toImage();
    grid.save(videoScreenshotPath(QStringLiteral("popped-out-tile-grid")));
    // The placeholder's centre, mapped into the view's coordinates, is sampled in the grab of the
    // whole view. It must be neither the picture's green nor black.
    const QColor placeholder = grid.pixelColor(dummy->mapTo(c.view(), dummy->rect().center()));
    EXPECT_FALSE(nearColor(placeholder, QColor(0, 200, 0)));
    EXPECT_FALSE(nearColor(placeholder, Qt::black));
}

}  // namespace
