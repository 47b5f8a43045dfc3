// The sharer on a fake desktop and a recording delegate: its states from the
// start to the stop, key frames, frames and errors of the capture, control
// requests and their answers, the operator's input and clipboard, and taking
// control back with Escape.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "AppShareTestSupport.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "ui/AlertWindow.h"

namespace appshare_test {
namespace {

using namespace std::chrono_literals;

// The constructor points the launch manager at a fake workspace that lists the fixture's running
// applications.
class APShareServerTest : public ::testing::Test {
protected:
    APShareServerTest() {
        ensureQtApplication();
        LaunchAppManager::setWorkspaceFactory([this] { return std::make_unique<FakeWorkspace>(&running); });
    }
    // The server goes first, then its queued work and deferred deletes. Last, the launch manager
    // is ended and its factory cleared, so no later test calls a lambda that captured this
    // fixture.
    ~APShareServerTest() override {
        server.reset();
        dispatcher->runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LaunchAppManager::terminate();
        LaunchAppManager::setWorkspaceFactory({});
    }
    // Replaces any earlier server; the previous one is destroyed when the new one is assigned.
    APShareServer& make(APShareServer::Options options = {}) {
        server = std::make_unique<APShareServer>(&sent, &view, options, desktop);
        return *server;
    }
    // Runs queued main-thread work and then deferred deletes.
    void settle() {
        dispatcher->runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A desktop share that the relay permitted, operated by a viewer.
    APShareServer& sharingOperatedByViewer(APShareServer::Options options = {}) {
        APShareServer& s = make(options);
        s.start(true, false);
        s.onStartPermit(0);
        s.onControllChange("me", "Me", "bob", "Bob", 0);
        settle();
        sent.take();
        return s;
    }

    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    // The fake workspace reports this one application, whose id 4242 the tests also use for its
    // window and its focus.
    std::vector<ApplicationInfo> running{app("xclock", 4242)};
    RecordingSharerDelegate sent;
    RecordingViewAction view;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::unique_ptr<APShareServer> server;
};

TEST_F(APShareServerTest, ADesktopShareGoesFromStartThroughPermitToSharing) {
    APShareServer& s = make();
    s.start(true, false);
    settle();
    EXPECT_EQ(s.status(), APShareServer::Starting);
    // Windowed (no full-screen default), desktop, the whole 1366 x 768 screen.
    EXPECT_EQ(sent.take(), QStringList{"start 1 1 1366x768 0,0,1366,768"});
    EXPECT_EQ(desktop->capture, QStringList{"start desktop"});
    ASSERT_NE(s.menu(), nullptr);
    EXPECT_TRUE(s.menu()->window()->isVisible());

    // The capture is running, but nothing is sent before the permit.
    s.onCaptureBitmap(nullptr, QSize(1366, 768), QRectF(0, 0, 1366, 768));
    EXPECT_TRUE(sent.take().isEmpty()) << "frames before the permit are dropped";

    s.onStartPermit(0);
    settle();
    EXPECT_EQ(s.status(), APShareServer::Sharing);
    EXPECT_EQ(s.controlState(), APShareServer::kControlBySharer);
    // A permit of 0 sends one key frame of the whole screen.
    EXPECT_EQ(sent.take(), QStringList{"keyframe 0,0,1366,768"});
    EXPECT_FALSE(s.menu()->window()->findChild<QWidget*>("apshare_menu_button_start")->isEnabled());
    EXPECT_TRUE(s.menu()->window()->findChild<QWidget*>("apshare_menu_button_stop")->isEnabled());

    s.onCaptureBitmap(nullptr, QSize(1366, 768), QRectF(10.7, 20.2, 100.5, 50.9));
    // Each edge is truncated: 10.7 gives 10 and 20.2 gives 20, the right edge 10.7 + 100.5 = 111.2
    // gives 111, and the bottom 20.2 + 50.9 = 71.1 gives 71.
    EXPECT_EQ(sent.take(), QStringList{"rect 10,20,111,71"});
    // A second start only brings the menu forward and records who asked.
    s.start(true, true);
    settle();
    EXPECT_TRUE(sent.take().isEmpty());
    EXPECT_TRUE(s.isRequested());
    EXPECT_EQ(s.status(), APShareServer::Sharing);
}

TEST_F(APShareServerTest, TheFullScreenDefaultDecidesTheAutomaticStart) {
    // With the full-screen default set to "Y", the windowed field becomes 0.
    UserDefaults::standard().setString("KeyASMenuCheckStatusFullScreen", "Y");
    make().start(true, false);
    EXPECT_EQ(sent.take(), QStringList{"start 0 1 1366x768 0,0,1366,768"});
}

TEST_F(APShareServerTest, AnApplicationShareAnnouncesThePaddedScreenAndTheWindowsArea) {
    // The fake places the application's window at 100.5, 50, 300.25 by 200.
    desktop->windows[4242] = QRectF(100.5, 50, 300.25, 200);
    APShareServer& s = make();
    s.startApplicationSharing(app("xclock", 4242), true);
    // The application's window is brought to the front before the share is announced.
    EXPECT_EQ(desktop->broughtToFront, std::vector<std::int64_t>{4242});
    // 1366 rounds up to 1376; the area is the application's.
    EXPECT_EQ(sent.take(), QStringList{"start 0 0 1376x768 100,50,400,250"});
    EXPECT_EQ(desktop->capture, QStringList{"start app 4242"});
    // The window is found at the first look, so there is no wait.
    EXPECT_EQ(desktop->sleeps, 0);
    // The key frame's width is rounded up to 16 points, its fraction kept.
    s.onStartPermit(0);
    // The width 300.25 rounds up to 19 × 16 = 304, so the right edge is 100 + 304 = 404.
    EXPECT_EQ(sent.take(), QStringList{"keyframe 100,50,404,250"});
}

TEST_F(APShareServerTest, AnApplicationWithoutWindowsIsLookedForOnceMore) {
    struct Case {
        const char* what;
        std::vector<QRectF> answers;
        QString start;
    };
    // The fake answers the window queries in turn: an empty rectangle first, then the second
    // answer.
    const Case cases[] = {
        {"found at the second look", {QRectF(), QRectF(10, 20, 30, 40)}, "start 1 0 1376x768 10,20,40,60"},
        {"still none: zeros", {QRectF(), QRectF()}, "start 1 0 1376x768 0,0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop->sleeps = 0;
        desktop->windowAnswers = c.answers;
        APShareServer& s = make();
        s.startApplicationSharing(app("xclock", 4242), false);
        // Exactly one wait comes between the first look and the second.
        EXPECT_EQ(desktop->sleeps, 1);
        EXPECT_EQ(sent.take(), QStringList{c.start});
        // Each case stops and settles its share before the next one makes its own.
        s.stop(true, std::nullopt);
        settle();
    }
}

TEST_F(APShareServerTest, EveryWayIntoAStopEndsWhereItShould) {
    enum Entry { Stop, StopWithText, MenuStopButton, MenuClosed, Refused, CaptureError };
    struct Case {
        const char* what;
        // stops defaults to true; the one case that leaves the server starting sets it to false.
        bool sharing;  // permitted before the stop
        bool requested, webinar, owner;
        Entry entry;
        QStringList sent;
        bool menuStays;
        QStringList notices;
        bool stops = true;
    };
    const Case cases[] = {
        {"the window's stop while sharing", true, false, false, false, Stop, {"stop"}, false, {}},
        {"the window's stop with a text",
         true,
         false,
         false,
         false,
         StopWithText,
         {"stop"},
         false,
         {"alert_id_as_stop owner changed"}},
        {"the window's stop while starting: nothing announced",
         false,
         false,
         false,
         false,
         StopWithText,
         {},
         false,
         {}},
        {"the menu's stop in an own share keeps the menu",
         true,
         false,
         false,
         false,
         MenuStopButton,
         {"stop"},
         true,
         {}},
        {"the menu's stop in a requested share closes it",
         true,
         true,
         false,
         false,
         MenuStopButton,
         {"stop"},
         false,
         {}},
        {"a webinar participant's stop closes the menu",
         true,
         false,
         true,
         false,
         MenuStopButton,
         {"stop"},
         false,
         {"webinar end"}},
        {"the webinar owner's stop keeps it",
         true,
         false,
         true,
         true,
         MenuStopButton,
         {"stop"},
         true,
         {"webinar end"}},
        {"closing the menu while sharing stops", true, false, false, false, MenuClosed, {"stop"}, false, {}},
        {"closing the menu while starting only releases it",
         false,
         false,
         false,
         false,
         MenuClosed,
         {},
         false,
         {},
         false},
        {"the relay refuses while starting", false, false, false, false, Refused, {}, true, {}},
        {"a capture error while sharing", true, false, false, false, CaptureError, {"stop"}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.notices.clear();
        desktop->capture.clear();
        APShareServer::Options o;
        o.isWebinar = c.webinar;
        o.isMainUser = c.owner;
        APShareServer& s = make(o);
        // Cleared again after make, so only this case's start and stop are compared; make's
        // replacing of the previous server comes before it.
        desktop->capture.clear();
        s.start(true, c.requested);
        // Without the permit the server is still starting when the stop arrives.
        if (c.sharing) s.onStartPermit(0);
        settle();
        sent.take();
        switch (c.entry) {
            case Stop:
                s.stop(true, std::nullopt);
                break;
            case StopWithText:
                s.stop(true, QStringLiteral("owner changed"));
                break;
            case MenuStopButton:
                s.stopSharing();
                break;
            case MenuClosed:
                s.menu()->window()->performClose();
                break;
            case Refused:
                s.onStartRefuse(0);
                break;
            case CaptureError:
                s.onError(ScreenRecorder::kErrorNotSetUp);
                break;
        }
        settle();
        // Only closing the menu while starting leaves the server in Starting.
        EXPECT_EQ(s.status(), c.stops ? APShareServer::Idle : APShareServer::Starting);
        EXPECT_EQ(sent.take(), c.sent);
        const QStringList capture =
            c.stops ? QStringList{"start desktop", "stop desktop"} : QStringList{"start desktop"};
        EXPECT_EQ(desktop->capture, capture);
        EXPECT_EQ(s.menu() != nullptr, c.menuStays);
        // A menu that stays offers start again and no longer offers stop.
        if (c.menuStays) {
            EXPECT_TRUE(s.menu()->window()->findChild<QWidget*>("apshare_menu_button_start")->isEnabled());
            EXPECT_FALSE(s.menu()->window()->findChild<QWidget*>("apshare_menu_button_stop")->isEnabled());
        }
        EXPECT_EQ(view.notices, c.notices);
        // Frames after the stop go nowhere.
        s.onCaptureBitmap(nullptr, QSize(), QRectF(0, 0, 1, 1));
        EXPECT_TRUE(sent.take().isEmpty());
    }
}

TEST_F(APShareServerTest, ARunningShareKeepsItsMenuWithStopInReach) {
    APShareServer::Options o;
    o.isWebinar = true;
    o.isMainUser = true;
    APShareServer& s = make(o);
    s.start(true, false);
    s.onStartPermit(0);
    settle();
    sent.take();
    ASSERT_NE(s.menu(), nullptr);
    Window* shown = s.menu()->window();
    // The share's menu stays on the screen (minimised it could only be found
    // through a task bar).
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->isMinimized());
    // A layout without the sharing pane keeps the running share's menu.
    s.forceStopAPShare();
    settle();
    ASSERT_NE(s.menu(), nullptr);
    ASSERT_EQ(s.menu()->window(), shown);
    ASSERT_EQ(s.status(), APShareServer::Sharing);

    // Minimised by the user, the menu comes back from the share button.
    shown->showMinimized();
    settle();
    s.start(false, false);
    settle();
    ASSERT_NE(s.menu(), nullptr);
    EXPECT_FALSE(s.menu()->window()->isMinimized());
    EXPECT_TRUE(s.menu()->window()->isVisible());
    auto* stop = s.menu()->window()->findChild<QPushButton*>("apshare_menu_button_stop");
    auto* startButton = s.menu()->window()->findChild<QPushButton*>("apshare_menu_button_start");
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(startButton, nullptr);
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(startButton->isEnabled());
    // The menu's stop ends the share and its capture.
    stop->click();
    settle();
    EXPECT_EQ(s.status(), APShareServer::Idle);
    EXPECT_EQ(sent.take(), QStringList{"stop"});
    EXPECT_EQ(desktop->capture, (QStringList{"start desktop", "stop desktop"}));

    // Without a running share the layout lets the menu go.
    s.forceStopAPShare();
    settle();
    EXPECT_EQ(s.menu(), nullptr);
}

TEST_F(APShareServerTest, NoWindowOfTheSharedApplicationStopsOnlyWhileItIsGoneOrStarting) {
    struct Case {
        const char* what;
        bool permitted, appRuns;
        int64_t after;
    };
    const Case cases[] = {
        {"hidden while sharing: goes on", true, true, APShareServer::Sharing},
        {"quit while sharing: stops", true, false, APShareServer::Idle},
        {"no window while starting: stops", false, true, APShareServer::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The workspace list and the fake desktop's running set are kept in agreement for each
        // case.
        running =
            c.appRuns ? std::vector<ApplicationInfo>{app("xclock", 4242)} : std::vector<ApplicationInfo>{};
        desktop->running = c.appRuns ? std::set<std::int64_t>{4242} : std::set<std::int64_t>{};
        APShareServer& s = make();
        s.startApplicationSharing(app("xclock", 4242), false);
        if (c.permitted) s.onStartPermit(0);
        // A missing window stops the share while it is starting, or when the application no longer
        // runs; a permitted share of a running application goes on.
        s.onError(ScreenRecorder::kErrorNoWindow);
        settle();
        EXPECT_EQ(s.status(), c.after);
    }
}

TEST_F(APShareServerTest, RestartRequestsGetAKeyFrameAtMostEveryTenSeconds) {
    APShareServer& s = make();
    s.start(true, false);
    s.onStartPermit(0);
    sent.take();
    const std::pair<std::chrono::milliseconds, bool> requests[] = {
        {0ms, true},  // the first after the start always
        {3s, false}, {9999ms, false}, {10s, true}, {15s, false}, {20s, true},
    };
    const auto start = desktop->clock;
    for (auto [at, keyFrame] : requests) {
        SCOPED_TRACE(at.count());
        desktop->clock = start + at;
        // A permit value of 1 is a restart request.
        s.onStartPermit(1);
        EXPECT_EQ(sent.take().size(), keyFrame ? 1 : 0);
    }
    s.onStartPermit(7);  // unknown values: nothing
    EXPECT_TRUE(sent.take().isEmpty());
}

TEST_F(APShareServerTest, ControlRequestsAreAnsweredAtOnceOrAsked) {
    struct Case {
        const char* what;
        uint32_t kind;
        bool ignoreBox, roomIgnores, ownNoConfirm;
        QStringList answer;  // sent at once
        bool asked;
    };
    const Case cases[] = {
        {"an ordinary request is asked", 0, false, false, false, {}, true},
        {"the menu's ignore box refuses", 0, true, false, false, {"control 1 bob"}, false},
        {"the room's ignore option refuses", 0, false, true, false, {"control 1 bob"}, false},
        // The requester's own room choosing "no confirmation" does not
        // outweigh the sharer's refusal, nor the sharer's question.
        {"kind 1 is refused when the menu ignores", 1, true, false, false, {"control 1 bob"}, false},
        {"kind 1 is refused when the room ignores", 1, false, true, false, {"control 1 bob"}, false},
        {"kind 1 is asked without the sharer's own no-confirm option", 1, false, false, false, {}, true},
        {"kind 1 with the sharer's no-confirm option is granted",
         1,
         false,
         false,
         true,
         {"control 0 bob"},
         false},
        {"kind 0 with the no-confirm option is still asked", 0, false, false, true, {}, true},
        {"unknown kinds are not answered", 5, false, false, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old server is destroyed and settled first, because its menu would otherwise write
        // its options over the default set below.
        server.reset();  // its menu saves its options as it goes
        settle();
        UserDefaults::standard().setString("KeyASMenuCheckStatusIgnoreOpReq", c.ignoreBox ? "Y" : "N");
        APShareServer::Options o;
        o.isASControlIgnoreOption = c.roomIgnores;
        o.isASControlNoConfirm = c.ownNoConfirm;
        APShareServer& s = make(o);
        s.start(true, false);
        s.onStartPermit(0);
        settle();
        sent.take();
        // "control 1" refuses bob and "control 0" grants control to him.
        s.onControlReq(c.kind, "bob", "Bob");
        settle();
        EXPECT_EQ(sent.take(), c.answer);
        // A question is a notification window naming the requester, with a 30000 ms timer running.
        EXPECT_EQ(s.notificationWindow() != nullptr, c.asked);
        if (c.asked) {
            EXPECT_TRUE(s.notificationWindow()->messageView()->text().contains("Bob"));
            ASSERT_NE(s.answerTimer(), nullptr);
            EXPECT_TRUE(s.answerTimer()->isActive());
            EXPECT_EQ(s.answerTimer()->interval(), 30000);
        }
    }
}

TEST_F(APShareServerTest, TheQuestionsAnswersCloseIt) {
    enum Answer { Permit, Reject, Timeout, SpeechEnds, OtherSpeechEnds };
    struct Case {
        const char* what;
        Answer answer;
        QStringList sent;
        bool open;
    };
    const Case cases[] = {
        {"permit", Permit, {"control 0 bob"}, false},
        {"reject", Reject, {"control 1 bob"}, false},
        {"no answer within the time: refused", Timeout, {"control 1 bob"}, false},
        {"the requester's speech ends: closed without an answer", SpeechEnds, {}, false},
        {"another participant's speech ends: stays", OtherSpeechEnds, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        APShareServer& s = make();
        s.start(true, false);
        s.onStartPermit(0);
        s.onControlReq(0, "bob", "Bob");
        settle();
        sent.take();
        switch (c.answer) {
            case Permit:
                // The second button permits and the first rejects.
                s.notificationWindow()->buttons().at(1)->click();  // the right button permits
                break;
            case Reject:
                s.notificationWindow()->buttons().at(0)->click();
                break;
            case Timeout: {
                // The timer is restarted with a 1 ms interval; events are then processed, for at
                // most 10 s of real time, until it has fired.
                s.answerTimer()->start(1);
                const auto end = std::chrono::steady_clock::now() + 10s;
                while (s.answerTimer()->isActive() && std::chrono::steady_clock::now() < end)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                break;
            }
            case SpeechEnds:
                // The requester's id closes the question without an answer; another participant's
                // id leaves it open.
                s.checkOperatorRequester("bob", "Bob");
                break;
            case OtherSpeechEnds:
                s.checkOperatorRequester("carol", "Carol");
                break;
        }
        settle();
        EXPECT_EQ(sent.take(), c.sent);
        EXPECT_EQ(s.notificationWindow() != nullptr, c.open);
        // The timer runs exactly while the question is open.
        EXPECT_EQ(s.answerTimer()->isActive(), c.open);
        // A late answer to a closed question sends nothing.
        s.permitAPShareControl();
        s.rejectAPShareControl();
        if (!c.open) {
            EXPECT_TRUE(sent.take().isEmpty());
        }
    }
}

TEST_F(APShareServerTest, ASecondRequestRefusesTheFirst) {
    APShareServer& s = make();
    s.start(true, false);
    s.onStartPermit(0);
    s.onControlReq(0, "bob", "Bob");
    settle();
    // The guarded pointer becomes null once the first window is deleted.
    QPointer<AlertWindow> first = s.notificationWindow();
    sent.take();
    s.onControlReq(0, "carol", "Carol");
    settle();
    // The newer request refuses the earlier requester instead of leaving him waiting.
    EXPECT_EQ(sent.take(), QStringList{"control 1 bob"}) << "bob is told, not left waiting";
    ASSERT_NE(s.notificationWindow(), nullptr);
    EXPECT_NE(s.notificationWindow(), first);
    EXPECT_TRUE(s.notificationWindow()->messageView()->text().contains("Carol"));
    EXPECT_EQ(s.operatorRequester(), QString("carol"));
    EXPECT_TRUE(first.isNull()) << "the earlier question is gone from the screen";
    // The open question now belongs to carol, so the permit goes to her.
    s.permitAPShareControl();
    EXPECT_EQ(sent.take(), QStringList{"control 0 carol"});
    // The same participant asking again while asked keeps his one question.
    s.onControlReq(0, "dave", "Dave");
    s.onControlReq(0, "dave", "Dave");
    settle();
    EXPECT_TRUE(sent.take().isEmpty());
}

TEST_F(APShareServerTest, TheOperatorsInputReachesTheInjectorOnlyWhileHeOperates) {
    APShareServer& s = make();
    s.start(true, false);
    s.onStartPermit(0);
    settle();
    sent.take();
    desktop->tapLog->pointer = QPoint(10, 20);
    auto send = [&] {
        s.onMouseEvent(APShareMouseEvent::Move, 10, 20);
        s.onMouseWheelEvent(-120);
        s.onKeyEvent(0x61, 1);
        s.onKeyEvent(0x61, 0);
        s.onClipBoardText("from bob");
        settle();
    };
    send();
    // While the sharer operates, input and clipboard text from the viewer are dropped.
    EXPECT_TRUE(desktop->tapLog->take().isEmpty()) << "the sharer operates: dropped";
    EXPECT_TRUE(desktop->board.text.isEmpty());

    s.onControllChange("me", "Me", "bob", "Bob", 0);
    settle();
    EXPECT_TRUE(s.clipboardManager()->isObserving());
    send();
    // The wheel's -120 is posted as one step, "wheel -1"; a key value of 1 posts a press and 0 a
    // release.
    EXPECT_EQ(desktop->tapLog->take(), (QStringList{"move 10,20", "wheel -1", "key 61 down", "key 61 up"}));
    EXPECT_EQ(desktop->board.text, "from bob");

    // The local clipboard goes to the operator only while he operates.
    s.updatePasteboard("local text");
    EXPECT_EQ(sent.take(), QStringList{"clipboard local text"});

    // Status 2 naming "me" gives control back to the sharer; whatever the operator still held is
    // released.
    s.onControllChange("me", "Me", "me", "Me", 2);
    settle();
    EXPECT_FALSE(s.clipboardManager()->isObserving());
    EXPECT_EQ(desktop->tapLog->take(), QStringList{"release all"}) << "what the operator held is let go";
    send();
    EXPECT_TRUE(desktop->tapLog->take().isEmpty());
    s.updatePasteboard("local text");
    // Once the viewer no longer operates, local clipboard changes are no longer sent.
    EXPECT_TRUE(sent.take().isEmpty());
}

// Every way into a stop ends the operator's control: what he holds is let go
// after his queued events, and what he sends afterwards reaches nothing.
TEST_F(APShareServerTest, AStopWhileAViewerOperatesLetsGoAndDropsWhatFollows) {
    const struct {
        const char* what;
        std::function<void(APShareServer&)> stop;
    } cases[] = {
        {"the window's stop", [](APShareServer& s) { s.stop(true, std::nullopt); }},
        {"the menu's stop button", [](APShareServer& s) { s.stopSharing(); }},
        {"the menu closed", [](APShareServer& s) { s.onCloseMenuWindow(); }},
        {"the relay refused", [](APShareServer& s) { s.onStartRefuse(0); }},
        {"a capture error", [](APShareServer& s) { s.onError(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        APShareServer& s = sharingOperatedByViewer();
        desktop->tapLog->take();
        s.onKeyEvent(0xffe1, 1);  // Shift
        s.onMouseEvent(APShareMouseEvent::RightDown, 10, 20);
        settle();
        EXPECT_EQ(desktop->tapLog->take(), (QStringList{"key ffe1 down", "down R 10,20 x1"}));
        // Sent before the stop, but not yet run on the main thread when the stop comes.
        s.onKeyEvent(0x61, 1);  // still queued for the main thread at the stop
        c.stop(s);
        // The control state goes back to the sharer at once, before any queued work runs.
        EXPECT_EQ(s.controlState(), APShareServer::kControlBySharer);
        s.onKeyEvent(0x62, 1);
        s.onMouseEvent(APShareMouseEvent::Move, 30, 40);
        s.onMouseWheelEvent(120);
        s.onClipBoardText("after the stop");
        settle();
        // Only the release of what was held reaches the injector.
        EXPECT_EQ(desktop->tapLog->take(), QStringList{"release all"})
            << "held keys and buttons let go; the key queued before the stop and everything after it dropped";
        EXPECT_TRUE(desktop->board.text.isEmpty());
        // The event filter no longer lets any point of the screen be operated.
        EXPECT_TRUE(s.eventFilter()->sharedRegion().isEmpty()) << "no point of the screen is operated";
        EXPECT_FALSE(s.clipboardManager()->isObserving());

        // A control change the relay sent before it saw the stop changes nothing.
        s.onControllChange("me", "Me", "bob", "Bob", 0);
        s.onKeyEvent(0x63, 1);
        settle();
        EXPECT_TRUE(desktop->tapLog->take().isEmpty());
        EXPECT_FALSE(s.clipboardManager()->isObserving());
        // Each case destroys and settles its server before the next one makes a fresh share.
        server.reset();
        settle();
    }
}

TEST_F(APShareServerTest, InAnApplicationShareClicksOutsideAndKeysElsewhereAreDropped) {
    // The shared window covers x 100 to 300 and y 100 to 200.
    desktop->windows[4242] = QRectF(100, 100, 200, 100);
    APShareServer& s = make();
    s.startApplicationSharing(app("xclock", 4242), false);
    s.onStartPermit(0);
    s.onControllChange("me", "Me", "bob", "Bob", 0);
    settle();
    desktop->tapLog->take();

    // The point (50, 50) lies outside the window, so this press and release are dropped; (150,
    // 150) lies inside and is posted.
    s.onMouseEvent(APShareMouseEvent::RightDown, 50, 50);  // outside the shared window
    s.onMouseEvent(APShareMouseEvent::RightUp, 50, 50);
    s.onMouseEvent(APShareMouseEvent::RightDown, 150, 150);
    s.onMouseEvent(APShareMouseEvent::RightUp, 150, 150);
    settle();
    EXPECT_EQ(desktop->tapLog->take(), (QStringList{"down R 150,150 x1", "up R 150,150 x1"}));

    struct Case {
        const char* what;
        std::int64_t focused;
        QStringList posted;
    };
    // A press is posted only while the shared application has the focus; the release always is, so
    // no key stays held.
    const Case cases[] = {
        {"the shared application has the focus", 4242, {"key 62 down", "key 62 up"}},
        {"another program has the focus: the press is dropped", 777, {"key 62 up"}},
        {"no window has the focus", 0, {"key 62 up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop->focused = c.focused;
        s.onKeyEvent(0x62, 1);
        s.onKeyEvent(0x62, 0);
        settle();
        EXPECT_EQ(desktop->tapLog->take(), c.posted);
    }
}

TEST_F(APShareServerTest, OnlyTheLocalUsersEscapeTakesControlBack) {
    struct Case {
        const char* what;
        bool operatorSendsEscapeFirst;
        // True sends the Escape through the desktop-wide monitor, false through the monitor of
        // this application.
        bool globalMonitor;  // which monitor sees the Escape
        bool regained;
    };
    const Case cases[] = {
        {"the operator's Escape posted into this application", true, false, false},
        {"a local Escape in this application", false, false, true},
        {"a local Escape anywhere on the desktop", false, true, true},
        {"a local Escape anywhere, just after the operator's", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.notices.clear();
        APShareServer& s = sharingOperatedByViewer();
        ASSERT_TRUE(s.hasEscapeMonitors());
        if (c.operatorSendsEscapeFirst) {
            // The operator's Escape is posted through the injector, just as his other keys are.
            s.onKeyEvent(APShareServer::kKeysymEscape, 1);
            s.onKeyEvent(APShareServer::kKeysymEscape, 0);
            settle();
        }
        (c.globalMonitor ? desktop->globalKeys : desktop->localKeys)(APShareServer::kKeysymEscape);
        settle();
        // An Escape that counts sends "regain", gives control back to the sharer and shows a
        // notice.
        EXPECT_EQ(sent.take(), c.regained ? QStringList{"regain"} : QStringList{});
        EXPECT_EQ(s.controlState(),
                  c.regained ? APShareServer::kControlBySharer : APShareServer::kControlByViewer);
        EXPECT_EQ(view.notices, c.regained ? QStringList{"alert_id_as_ctrl_status " +
                                                         LocalizedString("dfAPSHARE_RETURN_ORERATION")}
                                           : QStringList{});
        // The next local Escape in this application always counts.
        s.onControllChange("me", "Me", "bob", "Bob", 0);
        desktop->localKeys(APShareServer::kKeysymEscape);
        settle();
        EXPECT_EQ(sent.take(), QStringList{"regain"});
    }
    // Other keys, and Escape while the sharer operates, do nothing.
    APShareServer& s = sharingOperatedByViewer();
    // A key other than Escape does nothing.
    desktop->localKeys(0x61);
    s.onControllChange("me", "Me", "me", "Me", 2);
    // An Escape while the sharer already operates sends nothing.
    desktop->globalKeys(APShareServer::kKeysymEscape);
    settle();
    EXPECT_TRUE(sent.take().isEmpty());
    s.stop(true, std::nullopt);
    settle();
    // After the stop the Escape monitors are removed.
    EXPECT_FALSE(s.hasEscapeMonitors());
}

}  // namespace
}  // namespace appshare_test
