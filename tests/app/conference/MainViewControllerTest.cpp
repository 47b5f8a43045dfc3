// The video area: its sizes, the tiles it places for each room category
// (own tile, placeholders, seminar speakers, many-meeting speakers), their
// marks and meters, where frames and levels go, its reset, and how it looks.

#include <gtest/gtest.h>

#include <QPainter>
#include <memory>
#include <thread>
#include <vector>

#include "QuietMainViewDelegate.h"
#include "app/tiles/VideoTestSupport.h"
#include "conference/MainViewController.h"
#include "platform/Dispatch.h"
#include "platform/View.h"
#include "tiles/AudioPeakMeter.h"
#include "tiles/CameraView.h"

namespace {

// Records what the controller reports to its delegate: how often it signals that its view was
// created, which participants it asks about automatic recording, and each recording start with its
// mode, user and size; the other callbacks come from QuietMainViewDelegate.
struct MainViewRecordingDelegate : QuietMainViewDelegate {
    void finishedCreateView() override { ++finished; }
    // Answers every ask with the same configured mode and logs the asking tile's user id, so a
    // test can check both which tiles were asked and which were not.
    int checkIsAutoRecVideo(const SpeakerInfoRef& speaker) override {
        asked.push_back(speaker->userId());
        return autoRecMode;
    }
    void onStartAutoSaveRecordingOfOtherVideo(int mode, const SpeakerInfoRef& speaker, int width,
                                              int height) override {
        started.push_back({mode, speaker->userId(), QSize(width, height)});
    }

    struct Start {
        int mode;
        QString userId;
        QSize size;
    };
    // All counters and logs start at zero or empty; autoRecMode 0 is what every ask gets unless a
    // test sets it first, as the auto-recording test does with 3.
    int finished = 0;
    int autoRecMode = 0;
    std::vector<QString> asked;
    std::vector<Start> started;
};

// The own camera as the capture object would serve it: one fixed picture.
struct StillCapture : CameraCaptureSource {
    // The serial is always reported as 1 and the same image is returned, so every call yields an
    // unchanged picture.
    QImage displayPicture(uint64_t* serial) const override {
        if (serial != nullptr) *serial = 1;
        return picture;
    }
    // The handler setters and the recording and background calls do nothing, so displayPicture is
    // the only way this source feeds the camera view.
    void setMyVideoHandler(std::function<void(const QImage&)>) override {}
    void setDisplayHandler(std::function<void()>) override {}
    void recMyVideo(bool) override {}
    void setBgMode(int, const QImage&) override {}
    QImage picture;
};

// Builds a participant with the given client number and id; an empty name falls back to the id, so
// speaker(7, "u1") shows as "u1". The last field is always "S0".
SpeakerInfoRef speaker(int clientNo, const QString& id, const QString& name = QString()) {
    return std::make_shared<SpeakerInfo>(clientNo, id, name.isEmpty() ? id : name, QStringLiteral("S0"));
}

// A scheduled participant has the placeholder client number, an empty user type and the scheduler
// flag set; it holds a slot by name until updateSpeakerForScheduleUser binds it to a real client
// number.
SpeakerInfoRef scheduled(const QString& id, const QString& name) {
    auto s = speaker(CLIENT_NO_SCHEDULED, id, name);
    s->setUserType(QString());
    s->setIsScheduler(true);
    return s;
}

// Returns the meter's current scale, or -1 when the tile has no AudioPeakMeter child, so an absent
// meter is not mistaken for a silent one at 0.
int meterLevel(VideoView* view) {
    auto* meter = view->findChild<AudioPeakMeter*>();
    return meter != nullptr ? meter->currentScale() : -1;
}

class MainViewControllerTest : public ::testing::Test {
protected:
    // The host is shown and the own tile is bound to the self participant before any controller
    // exists, so open() always finds an own tile that already has its participant.
    MainViewControllerTest() {
        host.show();
        own->setSpeakerInfo(self);
    }
    // The delegate is detached before the controller is destroyed; the own camera view is then
    // taken out of any Qt parent, so no parent's destruction deletes it, and `own` is deleted by
    // hand.
    ~MainViewControllerTest() override {
        if (area) area->setDelegate(nullptr);
        area.reset();
        own->video()->setParent(nullptr);
        delete own;
    }

    // Builds a controller from the given room settings with the fixture's own tile, attaches it to
    // the delegate and the 960 x 540 host, lays it out and drains the dispatcher. Defaults: five
    // participants, no recording, no webinar.
    MainViewController& open(int category, const QString& owner, int maxParticipants = 5,
                             bool recording = false, bool webinar = false, QSizeF webinarSize = {}) {
        MainViewController::Params p;
        p.roomCategory = category;
        p.maxParticipants = maxParticipants;
        p.ownerUserId = owner;
        p.myVideoInfo = own;
        p.isRecording = recording;
        p.isWebinar = webinar;
        p.modeFullSize = webinarSize;
        p.subNameSize = 12;
        area = std::make_unique<MainViewController>(p);
        area->setDelegate(&delegate);
        View* v = area->view();
        v->setParent(&host);
        View::setFrameOf(v, QRectF(0, 0, 960, 540));
        v->show();
        // Layout runs only after the frame is set, so tile sizes follow the 960 x 540 area.
        area->resizeMainView();
        // The dispatcher is manual: queued main-thread work runs only when runPending is called,
        // which is why the tests call it after each step whose effect may be deferred.
        dispatcher->runPending();
        return *area;
    }

    // Linear search over the controller's tiles by user id; tiles without a participant, as after
    // resetVideoArea, are skipped, and nullptr comes back when nothing matches.
    VideoInfo* tileOf(const QString& userId) const {
        for (VideoInfo* t : area->videoList())
            if (t->speaker() && t->speaker()->userId() == userId) return t;
        return nullptr;
    }
    VideoView* viewOf(const QString& userId) const {
        VideoInfo* t = tileOf(userId);
        return t != nullptr ? t->video() : nullptr;
    }

    // Members are built in declaration order and destroyed in reverse, so the Qt application,
    // temporary home and dispatcher exist before every view and outlive them.
    QtApplicationFirst app;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    View host{QRectF(0, 0, 960, 540), nullptr};
    SpeakerInfoRef self = speaker(CLIENT_NO_SELF, QStringLiteral("me"), QStringLiteral("Me"));
    // The own tile is heap-allocated with a 320 x 240 camera view and freed in the fixture's
    // destructor.
    VideoInfo* own = new VideoInfo(new CameraView(QRectF(0, 0, 320, 240)), true, true, true, false);
    MainViewRecordingDelegate delegate;
    std::unique_ptr<MainViewController> area;
};

// --- sizes ------------------------------------------------------------------

TEST(MainViewControllerSizes, TileWidthFollowsTheRoomsSize) {
    // Tile width is the screen width divided by a step that grows with the room size; for category
    // 0 the step changes at 4, 10, 30, 70 and 100 participants. Example: 10 participants on 1440
    // give 1440 / 12 = 120 wide and 90 high. Category 2 follows category 0 here, while category 1
    // with 3 participants already uses the 70 to 99 step of 16.
    const struct {
        int category, n;
        double divisor;
    } cases[] = {
        {0, 3, 8},   {0, 4, 10},  {0, 9, 10},  {0, 10, 12},  {0, 29, 12}, {0, 30, 14},
        {0, 69, 14}, {0, 70, 16}, {0, 99, 16}, {0, 100, 18}, {2, 3, 8},   {1, 3, 16},  // a seminar counts 70
    };
    for (const auto& c : cases) {
        const QSizeF tile = MainViewController::calcMyVideoViewSize(c.category, c.n, 1440);
        // Every tile keeps a 4:3 shape: its height is 0.75 of its width in each case.
        EXPECT_DOUBLE_EQ(tile.width(), 1440 / c.divisor) << c.category << "/" << c.n;
        EXPECT_DOUBLE_EQ(tile.height(), 0.75 * 1440 / c.divisor) << c.category << "/" << c.n;
    }
}

// The area is a grid of tiles plus fixed margins of 97 across and 20 down. Example for 5
// participants on 1440: the tile is 144 wide, in 3 columns by 2 rows, so 3 * 144 + 97 = 529 and 2
// * 108 + 20 = 236.
TEST(MainViewControllerSizes, AreaIsTheRoomsGridOfTiles) {
    const struct {
        int n, columns, rows;
    } grids[] = {{3, 3, 1},  {4, 2, 2},   {5, 3, 2},   {9, 5, 2},    {10, 5, 2},    {29, 5, 6},
                 {30, 6, 5}, {49, 10, 5}, {50, 10, 5}, {99, 10, 10}, {100, 10, 10}, {101, 11, 10}};
    for (const auto& g : grids) {
        const double w = MainViewController::calcMyVideoViewSize(0, g.n, 1440).width();
        EXPECT_EQ(MainViewController::calcMainViewSize(0, g.n, 1440),
                  QSizeF(g.columns * w + 97, g.rows * 0.75 * w + 20))
            << g.n;
    }
    // Worked figures on a 1440-wide screen.
    EXPECT_EQ(MainViewController::calcMainViewSize(0, 5, 1440), QSizeF(529, 236));
    // Category 1 ignores the participant count: 5 and 500 both give 540 x 373 on this screen.
    EXPECT_EQ(MainViewController::calcMainViewSize(1, 5, 1440), QSizeF(540, 373));
    EXPECT_EQ(MainViewController::calcMainViewSize(1, 500, 1440), QSizeF(540, 373));
    EXPECT_EQ(MainViewController::calcMainViewSize(2, 90, 1440), QSizeF(997, 627.5));
    // No screen, no participants: degenerate but no error.
    EXPECT_EQ(MainViewController::calcMainViewSize(0, 5, 0), QSizeF(97, 20));
    // With no screen width, category 0 leaves only the margins, 97 x 20, and category 1 gives 0 x
    // -32.
    EXPECT_EQ(MainViewController::calcMainViewSize(1, 5, 0), QSizeF(0, -32));
    // Zero participants give zero columns but one row at the widest step: 1440 / 8 = 180, and 0.75
    // * 180 + 20 = 155.
    EXPECT_EQ(MainViewController::calcMainViewSize(0, 0, 1440), QSizeF(97, 155));
    // A negative count gives negative columns: -2 * 180 + 97.
    EXPECT_EQ(MainViewController::calcMainViewSize(0, -2, 1440), QSizeF(97 - 360, 155));
}

// --- life cycle -------------------------------------------------------------

TEST_F(MainViewControllerTest, AppearsOnceAndAResetIsFinal) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    EXPECT_TRUE(c.isInitialized());
    // Exactly one creation notice arrives by the time open() returns.
    EXPECT_EQ(delegate.finished, 1);  // shown: appeared
    c.view()->hide();
    c.view()->show();
    // Showing the view again and calling viewDidAppear directly do not notify a second time.
    c.viewDidAppear();
    EXPECT_EQ(delegate.finished, 1);

    auto other = speaker(7, QStringLiteral("u1"));
    c.addSpeaker(self);
    c.addSpeaker(other);
    // The pointer is taken before the reset because afterwards the tile has no participant and
    // tileOf would not find it.
    VideoView* view = viewOf(QStringLiteral("u1"));
    // The reset clears the participants but keeps the tiles, and isInitialized turns false.
    c.resetVideoArea();
    dispatcher->runPending();
    EXPECT_FALSE(c.isInitialized());
    // The tiles keep their places, without participants.
    ASSERT_EQ(c.videoList().size(), 2u);
    EXPECT_EQ(c.clientView()->itemCount(), 2);
    for (VideoInfo* t : c.videoList()) {
        EXPECT_EQ(t->speaker(), nullptr);
        EXPECT_EQ(t->video()->statusMark(), VIDEO_STATUS_MARK_NONE);
        EXPECT_EQ(t->video()->audioMeterStatus(), VIDEO_METER_HIDDEN);
        EXPECT_TRUE(t->video()->userName().isEmpty());
    }
    // Frames no longer find the tile.
    c.updateVideo(7, solidPicture(64, 48, Qt::red));
    view->refreshLayerImage();
    // After the reset no tile carries client number 7, so the frame is dropped and the view stays
    // at 0 x 0.
    EXPECT_EQ(view->getPixelSize(), QSize(0, 0));
}

TEST_F(MainViewControllerTest, AWebinarShowsItsGivenSizeButKeepsTheManyMeetingDefault) {
    MainViewController::Params p;
    p.roomCategory = ROOM_CATEGORY_SEMINAR;
    p.isWebinar = true;
    p.modeFullSize = QSizeF(800, 500);
    p.myVideoInfo = own;
    // Built without open(): no host, no delegate and no layout, so the view keeps modeFullSize,
    // 800 x 500.
    MainViewController c(p);
    EXPECT_EQ(c.view()->frame().size(), QSizeF(800, 500));
    // The default webinar size is the many-meeting area size for 90 participants, whatever size
    // was given.
    EXPECT_EQ(c.webinarDefaultViewSize(), MainViewController::calcMainViewSize(ROOM_CATEGORY_MANYMTG, 90));
    // The webinar's grid waits for its pane.
    EXPECT_EQ(c.getWebinarVideoView()->parentWidget(), nullptr);
    // The own camera view is taken out of the area before `c` goes out of scope, as the fixture's
    // destructor does for areas made by open().
    own->video()->setParent(nullptr);
}

// --- placement and marks ----------------------------------------------------

TEST_F(MainViewControllerTest, ScheduledParticipantsHoldPlaceholdersThatTurnLiveAndBack) {
    // The owner, u2, is one of the scheduled participants.
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("u2"));
    const std::vector<SpeakerInfoRef> schedule = {scheduled(QStringLiteral("u1"), QStringLiteral("Aoki")),
                                                  scheduled(QStringLiteral("u2"), QStringLiteral("Baba")),
                                                  scheduled(QStringLiteral("u3"), QStringLiteral("Chiba"))};
    c.addSpeaker(self);
    // The placeholders follow the own tile in schedule order, because the own participant was
    // added first.
    c.setScheduleUserVideo(schedule);
    dispatcher->runPending();

    const auto& grid = c.clientView()->elements();
    ASSERT_EQ(grid.size(), 4u);
    // Slot 0 is the own tile and slots 1 to 3 the placeholders, in the same order as videoList.
    EXPECT_EQ(grid[0], own->video());
    for (size_t i = 0; i < schedule.size(); ++i) {
        VideoView* v = c.videoList()[i + 1]->video();
        EXPECT_EQ(grid[i + 1], v);
        EXPECT_EQ(v->userName(), schedule[i]->userName());
        EXPECT_EQ(v->statusMark(), VIDEO_STATUS_MARK_NONE);
        EXPECT_EQ(v->audioMeterStatus(), VIDEO_METER_HIDDEN);
        EXPECT_FALSE(v->showSpeaker());
        EXPECT_FALSE(v->isShowAudioMeter());
    }

    // Baba, the owner, takes the floor: the placeholder turns live.
    const SpeakerInfoRef baba = schedule[1];
    // Giving Baba a real client number and passing true binds the placeholder to a live
    // participant; as owner, the tile gets the special mark and the default meter.
    baba->setClientNo(12);
    c.updateSpeakerForScheduleUser(baba, true);
    dispatcher->runPending();
    VideoView* v = viewOf(QStringLiteral("u2"));
    EXPECT_EQ(v->statusMark(), VIDEO_STATUS_MARK_SPECIAL);
    EXPECT_EQ(v->audioMeterStatus(), VIDEO_METER_DEFAULT);
    EXPECT_TRUE(v->showSpeaker());
    EXPECT_TRUE(v->isShowAudioMeter());
    // Frames now find the tile through the new client number 12.
    c.updateVideo(12, solidPicture(64, 48, Qt::red));
    v->refreshLayerImage();
    EXPECT_EQ(v->getPixelSize(), QSize(64, 48));

    // The floor ends: the name again, no mark, no meter, same slot.
    baba->setClientNo(CLIENT_NO_SCHEDULED);
    // With the placeholder client number back and false passed, the tile drops its picture, mark
    // and meter but keeps slot 2.
    c.updateSpeakerForScheduleUser(baba, false);
    dispatcher->runPending();
    EXPECT_EQ(v->statusMark(), VIDEO_STATUS_MARK_NONE);
    EXPECT_EQ(v->audioMeterStatus(), VIDEO_METER_HIDDEN);
    EXPECT_EQ(v->userName(), QStringLiteral("Baba"));
    EXPECT_EQ(v->getPixelSize(), QSize(0, 0));
    EXPECT_EQ(c.clientView()->elements()[2], v);

    // An owner change leaves placeholders unmarked.
    c.updateOwner(QStringLiteral("u3"), false);
    // Placeholders stay unmarked even when ownership moves to another scheduled user.
    EXPECT_EQ(v->statusMark(), VIDEO_STATUS_MARK_NONE);
}

TEST_F(MainViewControllerTest, MarksTellTheOwnerApart) {
    struct Case {
        int category;
        QString owner;
        int ownMark, u1Mark, u2Mark;
    };
    // In a normal room the owner's tile gets the special mark. If the own user is the owner, the
    // others get the normal mark; otherwise every tile but the owner's, the own one included, gets
    // the invalid mark. A many-meeting room marks no tile.
    const Case cases[] = {
        {ROOM_CATEGORY_NORMAL, "me", VIDEO_STATUS_MARK_SPECIAL, VIDEO_STATUS_MARK_NORMAL,
         VIDEO_STATUS_MARK_NORMAL},
        {ROOM_CATEGORY_NORMAL, "u1", VIDEO_STATUS_MARK_INVALID, VIDEO_STATUS_MARK_SPECIAL,
         VIDEO_STATUS_MARK_INVALID},
        {ROOM_CATEGORY_MANYMTG, "u1", VIDEO_STATUS_MARK_NONE, VIDEO_STATUS_MARK_NONE, VIDEO_STATUS_MARK_NONE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.category << " owner " << k.owner.toStdString());
        MainViewController& c = open(k.category, k.owner);
        // The own participant is listed first, and in every case its tile lands in slot 0.
        c.setSpeakerVideo({self, speaker(7, QStringLiteral("u1")), speaker(8, QStringLiteral("u2"))});
        dispatcher->runPending();
        EXPECT_EQ(own->video()->statusMark(), k.ownMark);
        EXPECT_EQ(viewOf(QStringLiteral("u1"))->statusMark(), k.u1Mark);
        EXPECT_EQ(viewOf(QStringLiteral("u2"))->statusMark(), k.u2Mark);
        EXPECT_EQ(c.clientView()->elements()[0], own->video());
        // Each case gets a fresh controller; the delegate is detached before the old one is
        // destroyed, as in the fixture's destructor.
        c.setDelegate(nullptr);
        area.reset();
    }

    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("u1"));
    c.setSpeakerVideo({speaker(7, QStringLiteral("u1")), speaker(8, QStringLiteral("u2")), self});
    // Taking ownership back makes the own tile special and turns u1 to normal, as in the first
    // case.
    c.updateOwner(QStringLiteral("me"), true);
    EXPECT_EQ(own->video()->statusMark(), VIDEO_STATUS_MARK_SPECIAL);
    EXPECT_EQ(viewOf(QStringLiteral("u1"))->statusMark(), VIDEO_STATUS_MARK_NORMAL);
    // Handing ownership to u2 applies the non-owner rule, so the own tile becomes invalid.
    c.updateOwner(QStringLiteral("u2"), false);
    EXPECT_EQ(own->video()->statusMark(), VIDEO_STATUS_MARK_INVALID);
    EXPECT_EQ(viewOf(QStringLiteral("u2"))->statusMark(), VIDEO_STATUS_MARK_SPECIAL);
    // With the chair free, only the stored owner changes.
    c.setCaptainFree(true);
    // While the chair is free, updateOwner stores the new owner id but leaves every mark as it
    // was: u2 stays special and u1 invalid.
    c.updateOwner(QStringLiteral("u1"), false);
    EXPECT_EQ(c.ownerUserId(), QStringLiteral("u1"));
    EXPECT_EQ(viewOf(QStringLiteral("u2"))->statusMark(), VIDEO_STATUS_MARK_SPECIAL);
    EXPECT_EQ(viewOf(QStringLiteral("u1"))->statusMark(), VIDEO_STATUS_MARK_INVALID);
}

// u1 is added before the own participant, yet the own tile takes slot 0.
TEST_F(MainViewControllerTest, TheOwnTileIsPlacedOnceAndComesBackAfterLeaving) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.addSpeaker(speaker(7, QStringLiteral("u1")));
    c.addSpeaker(self);
    // A second add of the own participant adds no slot, so the count stays at 2.
    c.addSpeaker(self);  // twice: still one slot
    EXPECT_EQ(c.clientView()->itemCount(), 2);
    EXPECT_EQ(c.clientView()->elements()[0], own->video());
    // Leaving removes the own tile's slot but not its binding to the participant, so it can come
    // back later.
    c.leaveSpeaker(self);
    EXPECT_EQ(c.clientView()->itemCount(), 1);
    EXPECT_EQ(own->speaker(), self);  // the own tile stays bound
    c.leaveSpeaker(speaker(7, QStringLiteral("u1")));
    // A participant with no tile leaves everything unchanged.
    c.leaveSpeaker(speaker(9, QStringLiteral("nobody")));  // no tile: nothing
    EXPECT_EQ(c.clientView()->itemCount(), 0);
    EXPECT_TRUE(c.videoList().empty());
}

TEST_F(MainViewControllerTest, SeminarSpeakersGetTheirOwnGridAndAtMostSixTiles) {
    MainViewController& c = open(ROOM_CATEGORY_SEMINAR, QStringLiteral("chair"));
    // The base view's width is the reference for the split that appears once a speaker joins.
    const double width = c.seminarBaseView()->frame().width();
    // With only the chair, no speakers' grid exists and the chair sits in the participants' grid.
    c.setSpeakerVideo({speaker(1, QStringLiteral("chair"))});
    EXPECT_EQ(c.seminarSpeakerView(), nullptr);
    EXPECT_EQ(c.clientView()->itemCount(), 1);

    std::vector<SpeakerInfoRef> speakers;
    for (int i = 0; i < 6; ++i) speakers.push_back(speaker(10 + i, QStringLiteral("s%1").arg(i)));
    // The first speaker splits the base: participants take four fifths, aligned right, and the
    // speakers' grid takes the last fifth, aligned left; for a base 960 wide that is 768 and 192.
    // Speakers get no mark.
    c.addSpeaker(speakers[0]);
    ASSERT_NE(c.seminarSpeakerView(), nullptr);
    EXPECT_EQ(c.seminarSpeakerView()->identifier(), QStringLiteral("aav_id_seminar_spekaer"));
    EXPECT_NEAR(c.clientView()->frame().width(), width * 4 / 5, 0.01);
    EXPECT_NEAR(c.seminarSpeakerView()->frame().x(), width * 4 / 5, 0.01);
    EXPECT_NEAR(c.seminarSpeakerView()->frame().width(), width / 5, 0.01);
    EXPECT_EQ(c.clientView()->itemAlignMode(), TILE_ALIGN_RIGHT);
    EXPECT_EQ(c.seminarSpeakerView()->itemAlignMode(), TILE_ALIGN_LEFT);
    EXPECT_EQ(c.seminarSpeakerView()->itemCount(), 1);
    EXPECT_EQ(viewOf(QStringLiteral("s0"))->statusMark(), VIDEO_STATUS_MARK_NONE);

    // s1 to s5 are offered too, but the area holds six tiles at most: the chair plus s0 to s4, so
    // s5 gets none.
    for (int i = 1; i < 6; ++i) c.addSpeaker(speakers[size_t(i)]);
    EXPECT_EQ(c.videoList().size(), 6u);               // the chair and five speakers
    EXPECT_EQ(tileOf(QStringLiteral("s5")), nullptr);  // the seventh gets none
    EXPECT_EQ(c.seminarSpeakerView()->itemCount(), 5);

    // When the last speaker leaves, the speakers' grid is removed and the participants' grid
    // returns to the full width, centred.
    for (int i = 0; i < 5; ++i) c.leaveSpeaker(speakers[size_t(i)]);
    EXPECT_EQ(c.seminarSpeakerView(), nullptr);
    EXPECT_NEAR(c.clientView()->frame().width(), width, 0.01);
    EXPECT_EQ(c.clientView()->itemAlignMode(), TILE_ALIGN_CENTER);

    // The own floor.
    c.addSpeaker(self);
    // The own participant taking the floor puts the own tile into the speakers' grid; leaving
    // removes that grid again.
    EXPECT_TRUE(c.isSpeaker());
    EXPECT_EQ(c.seminarSpeakerView()->elements()[0], own->video());
    c.leaveSpeaker(self);
    EXPECT_FALSE(c.isSpeaker());
    EXPECT_EQ(c.seminarSpeakerView(), nullptr);
}

// A many-meeting room for 40 participants, owned by u1.
TEST_F(MainViewControllerTest, ManyMeetingTilesGetButtonsAndAMeterOnlyWhileSpeaking) {
    MainViewController& c = open(ROOM_CATEGORY_MANYMTG, QStringLiteral("u1"), 40);
    auto u1 = speaker(7, QStringLiteral("u1"));
    auto u2 = speaker(8, QStringLiteral("u2"));
    c.setSpeakerVideo({self, u1, u2});
    dispatcher->runPending();
    // In this room the smallest tile is 40 x 30.
    EXPECT_EQ(c.clientView()->minItemSizeForManyMtg(), QSizeF(40, 30));
    // Before anyone has the floor, no tile shows speaker, microphone or camera buttons and every
    // meter is hidden.
    for (VideoInfo* t : c.videoList()) {
        EXPECT_FALSE(t->video()->showSpeaker() || t->video()->showMic() || t->video()->showCamera());
        EXPECT_EQ(t->video()->audioMeterStatus(), VIDEO_METER_HIDDEN);
    }

    // Giving u1 and the own user the floor: u1 gets the speaker button, a meter and the owner's
    // special mark; the own tile gets microphone and camera buttons.
    c.setSpeakerListInManyMode({u1, self});
    VideoView* v1 = viewOf(QStringLiteral("u1"));
    EXPECT_TRUE(v1->showSpeaker());
    EXPECT_EQ(v1->audioMeterStatus(), VIDEO_METER_DEFAULT);
    EXPECT_EQ(v1->statusMark(), VIDEO_STATUS_MARK_SPECIAL);
    EXPECT_TRUE(own->video()->showMic() && own->video()->showCamera());
    // The microphone starts off in these rooms.
    EXPECT_EQ(own->video()->audioMeterStatus(), VIDEO_METER_MIC_OFF);
    // The own user is not the owner, so its speaking tile is marked invalid.
    EXPECT_EQ(own->video()->statusMark(), VIDEO_STATUS_MARK_INVALID);
    EXPECT_EQ(c.manySpeakerVideoList()->size(), 2u);
    EXPECT_EQ(viewOf(QStringLiteral("u2"))->audioMeterStatus(), VIDEO_METER_HIDDEN);

    // Ending the floor reverses each change; u2 never had the floor, so its call changes nothing,
    // and the speakers' list ends empty.
    c.stopSpeechInManyMode(u1);
    c.stopSpeechInManyMode(self);
    c.stopSpeechInManyMode(u2);  // not speaking: nothing
    EXPECT_FALSE(v1->showSpeaker());
    EXPECT_EQ(v1->audioMeterStatus(), VIDEO_METER_HIDDEN);
    EXPECT_EQ(v1->statusMark(), VIDEO_STATUS_MARK_NONE);
    EXPECT_FALSE(own->video()->showMic() || own->video()->showCamera());
    EXPECT_TRUE(c.manySpeakerVideoList()->empty());
}

// --- frames and levels ------------------------------------------------------

TEST_F(MainViewControllerTest, FramesGoToTheTileOfTheirClientNumberLatestFirst) {
    // A normal room owned by the own user, with two others on client numbers 7 and 8.
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.setSpeakerVideo({self, speaker(7, QStringLiteral("u1")), speaker(8, QStringLiteral("u2"))});
    dispatcher->runPending();
    VideoView* v1 = viewOf(QStringLiteral("u1"));
    VideoView* v2 = viewOf(QStringLiteral("u2"));

    // Two frames for client 8 arrive before any repaint, and only the newer 32 x 24 picture is
    // kept. Client 99 has no tile, so its frame is dropped and u1 stays at 0 x 0.
    c.updateVideo(8, solidPicture(64, 48, Qt::red));
    c.updateVideo(8, solidPicture(32, 24, Qt::blue));    // before a paint: the newer wins
    c.updateVideo(99, solidPicture(16, 16, Qt::green));  // no such tile: nothing
    v1->refreshLayerImage();
    v2->refreshLayerImage();
    EXPECT_EQ(v1->getPixelSize(), QSize(0, 0));
    EXPECT_EQ(v2->getPixelSize(), QSize(32, 24));

    // From a core thread, without waiting for the main thread: one repaint
    // step for both pictures, which shows the newer.
    std::thread core([&] {
        c.updateVideo(7, solidPicture(64, 48, Qt::red));
        c.updateVideo(7, solidPicture(48, 36, Qt::green));
    });
    core.join();
    // The pixel size is taken on the calling thread, so it is already 48 x 36 after the join; the
    // two frames queued only one main-thread step.
    EXPECT_EQ(v1->getPixelSize(), QSize(48, 36));
    EXPECT_EQ(dispatcher->pendingCount(), 1u);
    dispatcher->runPending();
    // The displayed picture is read only after that step has run, and its centre pixel must be
    // green.
    const QImage shown = v1->displayedPicture();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(nearColor(shown.pixelColor(shown.width() / 2, shown.height() / 2), Qt::green));
}

TEST_F(MainViewControllerTest, LevelsReachAudibleTilesOnlyAndTheOwnTileAlways) {
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    auto loud = speaker(7, QStringLiteral("u1"));
    auto muted = speaker(8, QStringLiteral("u2"));
    // The muted participant has its speaker switched off, which keeps its meter at 0 whatever
    // level arrives.
    muted->setIsSpeakerOn(false);
    c.setSpeakerVideo({loud, muted});  // the own user has no floor
    dispatcher->runPending();
    VideoView* vLoud = viewOf(QStringLiteral("u1"));
    VideoView* vMuted = viewOf(QStringLiteral("u2"));

    // Level 80 reaches u1, is ignored for the muted u2, and level 60 for CLIENT_NO_SELF reaches
    // the own tile although the own user is not listed.
    c.updateAudioVolume(7, 80);
    c.updateAudioVolume(8, 80);
    c.updateAudioVolume(CLIENT_NO_SELF, 60);
    EXPECT_GT(meterLevel(vLoud), 0);
    EXPECT_EQ(meterLevel(vMuted), 0);
    EXPECT_GT(meterLevel(own->video()), 0);

    // From core threads: kept per client number, one main-queue step for all
    // (the meters' own hold timers are queued too).
    const size_t queued = dispatcher->pendingCount();
    // Three calls from two threads add one queued step beyond the count taken before them; the
    // meters change only when that step runs.
    std::thread a([&] {
        c.updateAudioVolume(7, 10);
        c.updateAudioVolume(7, 100);
    });
    a.join();
    std::thread b([&] { c.updateAudioVolume(8, 100); });
    b.join();
    EXPECT_EQ(dispatcher->pendingCount(), queued + 1);
    dispatcher->runPending();
    EXPECT_EQ(meterLevel(vLoud), 10);  // all ten bands: 100 won
    EXPECT_EQ(meterLevel(vMuted), 0);
}

TEST_F(MainViewControllerTest, AutoRecordingStartsWithATilesFirstFrame) {
    // Every ask about auto-recording returns mode 3.
    delegate.autoRecMode = 3;
    // The fourth argument turns recording on for the room.
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"), 5, true);
    c.setSpeakerVideo({self, speaker(7, QStringLiteral("u1"))});
    // Only u1 is asked; the own tile is not.
    EXPECT_EQ(delegate.asked, (std::vector<QString>{QStringLiteral("u1")}));  // never for the own tile

    // Two frames come from another thread. No start reaches the delegate until the main thread
    // runs the queue, and then exactly one arrives, with mode 3, user u1 and the frame's 640 x 360
    // size.
    std::thread core([&] {
        c.updateVideo(7, solidPicture(640, 360, Qt::red));
        c.updateVideo(7, solidPicture(640, 360, Qt::red));
    });
    core.join();
    EXPECT_TRUE(delegate.started.empty());  // the main thread tells the delegate
    dispatcher->runPending();
    ASSERT_EQ(delegate.started.size(), 1u);
    EXPECT_EQ(delegate.started[0].mode, 3);
    EXPECT_EQ(delegate.started[0].userId, QStringLiteral("u1"));
    EXPECT_EQ(delegate.started[0].size, QSize(640, 360));
    // Once started, the tile's own auto-recording mode is back at 0, so a later frame starts
    // nothing more.
    EXPECT_EQ(viewOf(QStringLiteral("u1"))->autoRecMode(), 0);
    c.updateVideo(7, solidPicture(640, 360, Qt::red));
    dispatcher->runPending();
    EXPECT_EQ(delegate.started.size(), 1u);
}

// --- on screen --------------------------------------------------------------

// The conference's video area with the own tile and two others, as drawn: the
// own camera's picture in the first slot, the others' pictures after it.
TEST_F(MainViewControllerTest, TheAreaOnScreen) {
    // The own camera gets a fixed green picture through StillCapture.
    StillCapture capture;
    capture.picture = solidPicture(320, 240, QColor(40, 180, 60));
    static_cast<CameraView*>(own->video())->setCapture(&capture);
    MainViewController& c = open(ROOM_CATEGORY_NORMAL, QStringLiteral("me"));
    c.setSpeakerVideo({self, speaker(7, QStringLiteral("u1"), QStringLiteral("Aoki")),
                       speaker(8, QStringLiteral("u2"), QStringLiteral("Baba"))});
    c.updateVideo(7, solidPicture(320, 240, QColor(200, 40, 40)));
    c.updateVideo(8, solidPicture(320, 240, QColor(40, 60, 200)));
    dispatcher->runPending();
    for (VideoInfo* t : c.videoList()) t->video()->refreshLayerImage();

    // The host is grabbed as ARGB32 and saved as a screenshot file.
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(shot.save(videoScreenshotPath(QStringLiteral("video-area-normal-3"))));
    // Two rows across the 960 x 540 area, the own tile first.
    const QColor expected[3] = {QColor(40, 180, 60), QColor(200, 40, 40), QColor(40, 60, 200)};
    ASSERT_EQ(c.clientView()->elements().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QRectF f = View::frameOf(c.clientView()->elements()[size_t(i)]);
        // View frames use a bottom-up y axis, so the centre's y is flipped against the 540-high
        // image and moved a quarter tile further down before sampling.
        const QPoint centre(int(f.center().x()), int(540 - f.center().y()) + int(f.height() / 4));
        EXPECT_TRUE(nearColor(shot.pixelColor(centre), expected[i])) << i;
    }
    // The own tile sits to the left of u1's.
    EXPECT_LT(View::frameOf(own->video()).x(), View::frameOf(viewOf(QStringLiteral("u1"))).x());
    // The capture is detached before the stack object `capture` goes out of scope.
    static_cast<CameraView*>(own->video())->setCapture(nullptr);
}

}  // namespace
