// The participants' tiles of a conference window whatever the order of the
// login's speech events and the video area's first appearance: each
// participant present gets exactly one tile in the grid, and the pictures sent
// under his client number reach that tile.
#include <functional>
#include <map>
#include <thread>

#include "ConferenceWindowTestSupport.h"
#include "conference/AutoAlignmentView.h"
#include "conference/MainViewController.h"
#include "tiles/VideoView.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

struct NoWindows : quorix::test::StandInFeatureWindows {};

// A bridge that hands the room's participants to the login while it logs in,
// as the conference server's entry answer does before the login succeeds.
struct EnteringRoomBridge : FakeBridge {
    int Login(const QuorixLoginParams& p) override {
        if (duringLogin) duringLogin();
        return FakeBridge::Login(p);
    }
    std::function<void()> duringLogin;
};

struct Participant {
    int clientNo;
    const char* id;
    const char* name;
};
const Participant kRoom[] = {{0, "aiko", "Aiko"}, {1, "ben", "Ben"}, {2, "chiara", "Chiara"}};

class TilesAtEntryTest : public ConferenceWindowTest<NoWindows, EnteringRoomBridge> {
public:
    TilesAtEntryTest() { openWindow(); }
    // The steps the orders below take.
    using ConferenceWindowTest::bridge;
    using ConferenceWindowTest::controller;
    using ConferenceWindowTest::runLoginQueues;

    void logIn(const std::string& category) {
        logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", category}, {"CLASSNAME", "Room A"}});
    }
    void startSpeech(const Participant& p) {
        login().OnStartSpeech(p.clientNo, p.id, p.name, "S0", true, true);
    }
    MainViewController* area() const { return dynamic_cast<MainViewController*>(controller->videoArea()); }

    // The tiles of a participant in the area's list.
    std::vector<VideoInfo*> tilesOf(const QString& id) const {
        std::vector<VideoInfo*> tiles;
        for (VideoInfo* t : area()->videoList())
            if (t->speaker() != nullptr && t->speaker()->userId() == id) tiles.push_back(t);
        return tiles;
    }

    // Each participant has one tile, in the participants' grid, and a picture
    // sent under his number (from a core thread) is the one his tile shows.
    void expectOneLiveTileEach() {
        ASSERT_NE(area(), nullptr);
        const auto& grid = area()->clientView()->elements();
        EXPECT_EQ(grid.size(), std::size(kRoom) + 1) << "the own tile and one for each participant";
        for (const Participant& p : kRoom) {
            SCOPED_TRACE(p.id);
            const std::vector<VideoInfo*> tiles = tilesOf(QString::fromLatin1(p.id));
            ASSERT_EQ(tiles.size(), 1u);
            VideoView* view = tiles[0]->video();
            EXPECT_EQ(std::count_if(grid.begin(), grid.end(), [&](const QWidget* w) { return w == view; }),
                      1);
            const QSize size(40 + p.clientNo, 30);
            QImage picture(size, QImage::Format_RGBA8888_Premultiplied);
            picture.fill(Qt::yellow);
            std::thread([&] { controller->updateVideo(p.clientNo, picture, QString()); }).join();
            dispatcher->runPending();
            EXPECT_EQ(view->getPixelSize(), size);
        }
    }
};

// The orders in which the speech events, the making of a video area (at the
// login's success, again at a relogin) and its first appearance meet.
struct Order {
    const char* name;
    std::function<void(TilesAtEntryTest&)> run;
};

void startAll(TilesAtEntryTest& t);

const Order kOrders[] = {
    // The entry answer names the participants before the login succeeds.
    {"SpeechDuringTheLogin",
     [](TilesAtEntryTest& t) {
         t.bridge.duringLogin = [&t] { startAll(t); };
         t.logIn("2");
         t.runLoginQueues();
     }},
    // The participants are in the speaker list when an area appears, and
    // their speech events reach the main queue only after it.
    {"SpeechHandedOnAfterTheAreaAppeared",
     [](TilesAtEntryTest& t) {
         t.logIn("2");
         startAll(t);
         t.controller->createMainView(true);
         t.runLoginQueues();
     }},
    // An area made while the window is hidden gets the events before it appears.
    {"SpeechHandedOnBeforeTheAreaAppears",
     [](TilesAtEntryTest& t) {
         t.logIn("2");
         t.controller->window()->hide();
         t.controller->createMainView(true);
         startAll(t);
         t.runLoginQueues();
         t.controller->window()->show();
         t.runLoginQueues();
     }},
    {"SpeechAfterTheAreaAppeared",
     [](TilesAtEntryTest& t) {
         t.logIn("2");
         t.controller->window()->show();
         t.runLoginQueues();
         startAll(t);
         t.runLoginQueues();
     }},
    {"NormalRoomSpeechHandedOnAfterTheAreaAppeared",
     [](TilesAtEntryTest& t) {
         t.logIn("0");
         startAll(t);
         t.controller->createMainView(true);
         t.runLoginQueues();
     }},
};

void startAll(TilesAtEntryTest& t) {
    for (const Participant& p : kRoom) t.startSpeech(p);
}

class TilesAtEntryOrderTest : public TilesAtEntryTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(TilesAtEntryOrderTest, EachParticipantPresentGetsOneTileThatShowsHisPictures) {
    kOrders[GetParam()].run(*this);
    if (HasFatalFailure()) return;
    expectOneLiveTileEach();
}

INSTANTIATE_TEST_SUITE_P(Orders, TilesAtEntryOrderTest, ::testing::Range<size_t>(0, std::size(kOrders)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kOrders[info.param].name);
                         });

// A participant announced twice (the same entry again, or a new entry with a
// new client number) keeps one tile, and the pictures of his newest number
// reach it.
TEST_F(TilesAtEntryTest, AParticipantAnnouncedTwiceKeepsOneTileForHisNewestNumber) {
    logIn("2");
    controller->window()->show();
    runLoginQueues();
    MainViewController* a = area();
    ASSERT_NE(a, nullptr);
    const auto ann =
        std::make_shared<SpeakerInfo>(4, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("S0"));
    a->addSpeaker(ann);
    a->addSpeaker(ann);
    const auto annAgain =
        std::make_shared<SpeakerInfo>(9, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("S0"));
    a->addSpeaker(annAgain);
    const std::vector<VideoInfo*> tiles = tilesOf(QStringLiteral("ann"));
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(a->clientView()->itemCount(), 2);
    QImage picture(48, 36, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::yellow);
    a->updateVideo(9, picture);
    EXPECT_EQ(tiles[0]->video()->getPixelSize(), QSize(48, 36));

    // Leaving takes the one tile away.
    a->leaveSpeaker(annAgain);
    EXPECT_TRUE(tilesOf(QStringLiteral("ann")).empty());
    EXPECT_EQ(a->clientView()->itemCount(), 1);
}

}  // namespace
}  // namespace login_test
