// The participants' tiles of a conference window whatever the order of the
// login's speech events and the video area's first appearance: each
// participant present gets exactly one tile in the grid, and the pictures sent
// under his client number reach that tile.
#include <functional>
#include <map>
#include <QBackingStore>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <thread>

#include "ConferenceWindowTestSupport.h"
#include "conference/AutoAlignmentView.h"
#include "conference/MainViewController.h"
#include "tiles/VideoView.h"
#include "tiles/VideoInfo.h"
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

// A participant who leaves takes his tile with him and the grid lays the
// others out again: then every pixel of the grid is painted anew at each
// repaint of the window, none keeps what a frame before left there (a strip
// of the departed tile or of an old slot beside a tile whose picture is half
// a pixel narrower or lower than the tile). The window's pixels are marked
// before a whole repaint: a mark left in the grid is a pixel that nothing
// paints. The pictures are 4:3, as a camera's, each in a colour of its own,
// and come again at the tiles' new size, as a stream does.
TEST_F(TilesAtEntryTest, AfterAParticipantLeavesEveryPixelOfTheGridIsPaintedAnew) {
    const QColor colours[] = {QColor(240, 150, 20), QColor(30, 200, 30), QColor(40, 60, 230)};
    const QColor mark(255, 0, 255);
    const auto sendPictures = [&](size_t from) {
        for (size_t i = from; i < std::size(kRoom); ++i) {
            QImage picture(160, 120, QImage::Format_RGBA8888_Premultiplied);
            picture.fill(colours[i]);
            controller->updateVideo(kRoom[i].clientNo, picture, QString());
        }
    };
    QWidget* window = controller->window();
    // Paints until what the window shows no longer changes.
    const auto shown = [&] {
        QImage last;
        for (int i = 0; i < 40; ++i) {
            processEventsFor(20);
            QImage now = window->screen()->grabWindow(window->winId()).toImage();
            if (!last.isNull() && now == last) return now;
            last = now;
        }
        return last;
    };
    // What a whole repaint over marked pixels shows.
    const auto repaintedOverMarks = [&] {
        QBackingStore* store = window->backingStore();
        const QRect all(QPoint(0, 0), window->size());
        store->beginPaint(QRegion(all));
        {
            QPainter painter(store->paintDevice());
            painter.fillRect(all, mark);
        }
        store->endPaint();
        // Each widget paints again what it shows.
        window->update();
        for (QWidget* w : window->findChildren<QWidget*>()) w->update();
        return shown();
    };
    const auto near = [](QRgb p, const QColor& c) {
        return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue()) < 60;
    };

    logIn("0");
    startAll(*this);
    runLoginQueues();
    ASSERT_NE(area(), nullptr);
    window->show();
    shown();
    sendPictures(0);
    shown();

    // Aiko leaves; the others' pictures come at their tiles' new size.
    login().OnStopSpeech(kRoom[0].clientNo);
    runLoginQueues();
    ASSERT_TRUE(tilesOf(QStringLiteral("aiko")).empty());
    shown();
    sendPictures(1);
    const QImage after = shown();
    const QImage again = repaintedOverMarks();
    ASSERT_EQ(again.size(), after.size());
    QDir().mkpath(QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots"));
    again.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots/grid-after-a-leave.png"));

    AutoAlignmentView* grid = area()->clientView();
    const QRect gridRect(grid->mapTo(window, QPoint(0, 0)), grid->size());
    ASSERT_FALSE(gridRect.isEmpty());
    std::vector<QRect> tiles;
    for (size_t i = 1; i < std::size(kRoom); ++i) {
        const std::vector<VideoInfo*> of = tilesOf(QString::fromLatin1(kRoom[i].id));
        ASSERT_EQ(of.size(), 1u);
        VideoView* view = of[0]->video();
        tiles.push_back(QRect(view->mapTo(window, QPoint(0, 0)), view->size()));
    }
    QRegion unpainted;
    int stale = 0;
    for (int y = gridRect.top(); y <= gridRect.bottom(); ++y)
        for (int x = gridRect.left(); x <= gridRect.right(); ++x) {
            if (again.pixel(x, y) == mark.rgb()) unpainted += QRect(x, y, 1, 1);
            // Aiko's picture is gone; the others' pictures lie in their tiles.
            const QRgb p = after.pixel(x, y);
            bool misplaced = near(p, colours[0]);
            for (size_t i = 1; i < std::size(kRoom); ++i)
                misplaced = misplaced || (near(p, colours[i]) && !tiles[i - 1].contains(x, y));
            stale += misplaced ? 1 : 0;
        }
    EXPECT_TRUE(unpainted.isEmpty()) << "pixels nothing paints, within " << unpainted.boundingRect().x() << ","
                                     << unpainted.boundingRect().y() << " "
                                     << unpainted.boundingRect().width() << "x"
                                     << unpainted.boundingRect().height();
    EXPECT_EQ(stale, 0);
}

}  // namespace
}  // namespace login_test
