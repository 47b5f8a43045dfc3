// The conference window controller against the loopback web service and a
// scripted bridge, its main queue on a fake clock: launches, login outcomes,
// forced logouts, reconnects, leaving, and the conference alerts.
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>

#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/MainViewController.h"
#include "conference/StartViewController.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "tiles/AudioPeakMeter.h"
#include "tiles/VideoInfo.h"
#include "ui/DummyView.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

// Records each window action the controller asks for as a fixed string in the fixture's log, so
// tests can compare the exact order of window calls. The log is held by reference, so it must
// outlive this object; the fixture resets the controller that owns it before its other members go.
struct FakeWindows : quorix::test::StandInFeatureWindows {
    explicit FakeWindows(std::vector<std::string>& log) : log(log) {}
    void launchSettingWindow() override { log.push_back("settings.open"); }
    void closeSettingWindow() override { log.push_back("settings.close"); }
    void launchListWindow() override { log.push_back("list.open"); }
    void closeListWindows() override { log.push_back("list.close"); }
    void startDocShare() override { log.push_back("docshare.start"); }
    void openTextBox(const TextBoxLaunch&) override { log.push_back("textbox.open"); }
    void openMessageWindow(const MessageLaunch&, const std::optional<QString>&) override {
        log.push_back("message.open");
    }
    void launchAPShareWindow() override { log.push_back("apshare.open"); }
    // The flag picks one of two log entries: "windows.keep" is how a test sees that the conference
    // windows were kept (the reconnect check looks for it), and "windows.close" is how it sees a
    // conference end.
    void closeConferenceWindows(bool keep) override {
        log.push_back(keep ? "windows.keep" : "windows.close");
    }
    std::vector<std::string>& log;
};

// A recorder that writes its file out on a thread of its own after the stop.
struct SlowRecorder : quorix::test::StandInRecordingManager {
    // Starts the writer only once: a second stop while a thread still exists returns at once. The
    // thread sleeps 300 ms before it sets finished, so a quit that does not wait for the recorder
    // sees finished still false.
    void stopAllRecording() override {
        if (writer.joinable()) return;
        writer = std::thread([this] {
            std::this_thread::sleep_for(300ms);
            finished = true;
        });
    }
    // Ignores the timeout and joins the writer, so it blocks until the 300 ms sleep ends; with no
    // stop before it, it returns false without waiting.
    bool waitUntilFinished(std::chrono::milliseconds) override {
        if (writer.joinable()) writer.join();
        return finished.load();
    }
    // Joins a writer still running, because destroying a joinable std::thread calls
    // std::terminate.
    ~SlowRecorder() override {
        if (writer.joinable()) writer.join();
    }
    std::thread writer;
    // Atomic because the writer sets it on its own thread while terminate and waitUntilFinished
    // read it on others.
    std::atomic<bool> finished{false};
};

// Builds one controller whose every outside service is a lambda into this fixture: the login
// manager (with the fake bridge and a slow recorder), the recording windows, scripted modal
// alerts, a counted terminate, a fixed OS version, a saved frame and a URL opener.
class StartViewControllerTest : public LoginTestBase {
protected:
    StartViewControllerTest() {
        StartViewController::Services s;
        // Each login manager gets a recorder factory that keeps a raw pointer in recorder while
        // the unique_ptr goes to the manager, so that pointer stays valid only while the manager
        // holds the recorder. The bridge lookup ignores its argument and always hands out the
        // fixture's FakeBridge.
        s.makeLoginManager = [this] {
            LoginManagerFeatures f;
            f.recordingManager = [this](LoginManager&, const RecordingParams&) {
                auto r = std::make_unique<SlowRecorder>();
                recorder = r.get();
                return r;
            };
            return std::make_unique<LoginManager>(f, [this](QuorixInterface*) { return &bridge; });
        };
        s.windows = std::make_unique<FakeWindows>(log);
        // Records the message and answers with the front of answers, popping it. An empty queue
        // answers AlertFirstButtonReturn, so a test that scripts nothing gets the first button
        // every time.
        s.runModalAlert = [this](const QString& message) {
            alerts.push_back(message);
            const int answer = answers.empty() ? AlertFirstButtonReturn : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        };
        // Counts quits and samples at that moment whether the slow recorder had finished. This is
        // how the leaving tests prove that the quit waited for the recording. With no recorder it
        // records false.
        s.terminate = [this] {
            terminated++;
            recorderDoneAtQuit = recorder && recorder->finished.load();
        };
        // A fixed version above 10.15, which the layout test relies on for its 42-point header.
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        s.savedMainFrame = [this] { return savedFrame; };
        // Every address is kept in opened; the return value is browser, so setting browser to
        // false makes each later open fail.
        s.openUrl = [this](const QString& address) {
            opened.push_back(address);
            return browser;
        };
        controller = std::make_unique<StartViewController>(std::move(s));
        // Runs in the constructor so every test starts from a loaded view before any link arrives.
        controller->viewDidLoad();
    }
    // The login queue is drained first, so no login work runs against a controller being
    // destroyed. The main-queue tasks it posted run next, then the controller goes. Alerts that
    // outlived it are hidden, and whatever that queued is run, so later tests start with an empty
    // alert list.
    ~StartViewControllerTest() override {
        controller->loginManager()->waitForLoginQueue();
        dispatcher->runPending();
        controller.reset();
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
    }
    // Builds a launch link from the loopback web service's address and a user id, "user-1" unless
    // another is given.
    QString link(const QString& user = "user-1") { return LaunchLink(LinkFields(web.address(), user)); }
    // Posts the same notification a launched link would. With std::nullopt the info map has no
    // "object" key at all, which is how a launch without link text is made.
    void postLink(const std::optional<QString>& text) {
        QVariantMap info;
        if (text) info.insert("object", *text);
        NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
    }
    // Runs the main queue and the login queue until both are quiet.
    void settle() {
        // Five rounds, because a main-queue task can hand work to the login queue whose result
        // comes back to the main queue, and so on. The last runPending drains what the final wait
        // posted. Five is a fixed bound and does not prove that both queues are empty.
        for (int i = 0; i < 5; ++i) {
            dispatcher->runPending();
            controller->loginManager()->waitForLoginQueue();
        }
        dispatcher->runPending();
    }
    // Posts a link for "user-1", lets both queues settle, and requires a finished login before the
    // test goes on.
    void logIn() {
        postLink(link());
        settle();
        ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    }

    // The controller's main queue: its tasks run only when a test calls runPending, advance or
    // waitAndRunPending, and its timers follow a clock that moves only through advance. This keeps
    // the order of steps under the test's control.
    ScopedManualDispatcher dispatcher;
    RoomWebService web;
    FakeBridge bridge;
    std::vector<std::string> log;
    std::vector<QString> alerts;
    // Answers for the next modal alerts, used front first.
    std::deque<int> answers;
    int terminated = 0;
    SlowRecorder* recorder = nullptr;
    bool recorderDoneAtQuit = false;
    // An empty rectangle unless a test sets one before logIn builds the window.
    QRectF savedFrame;
    std::vector<QString> opened;
    bool browser = true;  // a browser opens the addresses
    // Declared last, so it is destroyed before the services it uses. The destructor also resets it
    // explicitly, after both queues are drained.
    std::unique_ptr<StartViewController> controller;
};

TEST_F(StartViewControllerTest, ALinkLogsInAndBuildsTheConferenceView) {
    // CATEGORY "0" makes a normal room. The mode flags turn on header functions, and USERLISTMODE
    // lets the list window open on login.
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"},
                   {"CATEGORY", "0"},
                   {"CLASSNAME", "Room A"},
                   {"CONFIGMODE", "Y"},
                   {"EXITMODE", "Y"},
                   {"USERLISTMODE", "Y"}});
    logIn();
    ASSERT_NE(controller->headerView(), nullptr);
    ASSERT_NE(controller->footerView(), nullptr);
    ASSERT_NE(controller->videoArea(), nullptr);
    EXPECT_EQ(controller->headerView()->frame().height(), 42);
    // Frames use an upward y axis: the footer sits at y 0 across the full window width, with the
    // video area and then the header above it (see the layout test further down).
    EXPECT_EQ(controller->footerView()->frame(), QRectF(0, 0, controller->window()->frame().width(), 25));
    // The footer text starts with the room name from CLASSNAME.
    EXPECT_TRUE(controller->footerView()->findChild<QLabel*>("footerLabel")->text().startsWith("Room A"));
    EXPECT_EQ(controller->window()->windowTitle(), "Room A - Quorix");
    // The list window opens in a normal room with the list mode.
    EXPECT_EQ(std::count(log.begin(), log.end(), "list.open"), 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(StartViewControllerTest, ALinkWhileLoggedInResetsAndLogsInAgain) {
    logIn();
    // A QPointer goes null when its widget is deleted, so it can show that the first header was
    // destroyed rather than reused.
    QPointer<MVHeaderView> firstHeader = controller->headerView();
    log.clear();
    postLink(link("user-2"));
    // One run of the main queue is enough here: ending the running conference happens on the main
    // queue before any login-queue work for the new link.
    dispatcher->runPending();
    // The running conference ended before the new login: windows closed, list emptied.
    EXPECT_EQ(log.front(), "windows.close");
    settle();
    // Two core logins in total: the first link's and the second link's, with user-2 last.
    EXPECT_EQ(bridge.loginCount(), 2u);
    EXPECT_EQ(bridge.logins.back().strUserId, "user-2");
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    EXPECT_TRUE(firstHeader.isNull());  // the old view was removed, a new one built
    EXPECT_NE(controller->headerView(), nullptr);
    EXPECT_EQ(terminated, 0);
}

// The second link gives the first login up: one login, the second link's.
TEST_F(StartViewControllerTest, ALinkDuringALoginReplacesIt) {
    // Keeps the first core login in flight for 200 ms, so the second link arrives while it is
    // still running.
    bridge.loginDelay = 200ms;
    postLink(link("user-1"));
    postLink(link("user-2"));
    dispatcher->runPending();
    settle();
    // maxActive 1 shows that the two links never had core logins running at the same time.
    EXPECT_EQ(bridge.maxActive.load(), 1);
    ASSERT_EQ(bridge.loginCount(), 1u);
    EXPECT_EQ(bridge.logins.back().strUserId, "user-2");
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
}

// A launch with no link text gives the -101 alert. Before a login, the first button quits with
// exit status 1 and the second keeps the program running. During a conference the alert comes but
// nothing quits. All three rounds share one fixture, so the counters and queues are reset at the
// top of each round.
TEST_F(StartViewControllerTest, ALaunchWithoutLinkText) {
    struct Case {
        bool loggedIn;
        int answer;
        int terminations;
    };
    for (const Case c : {Case{false, AlertFirstButtonReturn, 1}, Case{false, AlertSecondButtonReturn, 0},
                         Case{true, AlertFirstButtonReturn, 0}}) {
        SCOPED_TRACE(c.loggedIn);
        if (c.loggedIn) logIn();
        alerts.clear();
        terminated = 0;
        // One scripted answer for the single alert this round expects.
        answers = {c.answer};
        postLink(std::nullopt);
        dispatcher->runPending();
        ASSERT_EQ(alerts.size(), 1u);
        // Before a login the text is the parse-error format filled with "-101", a newline, and the
        // reason for 101.
        EXPECT_EQ(alerts[0], LocalizedFormat("dfMAINVIEW_XMLPARSE_OTHER_ERROR", QStringLiteral("-101")) +
                                 "\n" + LocalizedString("dfLAUNCH_REASON_101"));
        EXPECT_EQ(terminated, c.terminations);
        if (c.terminations != 0) {
            EXPECT_EQ(controller->exitStatus(), 1);
        }
        // The logged-in round keeps its one core login; the other rounds never reach the core.
        EXPECT_EQ(bridge.loginCount(), c.loggedIn ? 1u : 0u);
    }
}

// Links that cannot be used, as they come during a conference: each is
// refused with what is wrong with it, and the conference goes on untouched.
TEST_F(StartViewControllerTest, AnUnusableLinkDuringAConferenceLeavesItRunning) {
    logIn();
    // Clearing field 1 of an otherwise valid field list gives the "no user id" case.
    QStringList noUser = LinkFields(web.address());
    noUser[1].clear();
    const struct Case {
        const char* name;
        QString link;
        int code;
        const char* reason;
    } cases[] = {
        {"not a launch link", "quorix://garbage", -101, "dfLAUNCH_REASON_101"},
        {"a payload that is no Base64", "quorix://launch?p=%%%", -101, "dfLAUNCH_REASON_101"},
        {"too few fields", LaunchLink(LinkFields(web.address()).mid(0, 7)), -102, "dfLAUNCH_REASON_102"},
        {"no user id", LaunchLink(noUser), -103, "dfLAUNCH_REASON_103"},
    };
    QPointer<MVHeaderView> header = controller->headerView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        alerts.clear();
        postLink(c.link);
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        // During a conference the refusal gets a dfLAUNCH_REFUSED line before the code's message
        // and reason, unlike the pre-login failure below.
        EXPECT_EQ(alerts[0], LocalizedString("dfLAUNCH_REFUSED") + "\n" +
                                 QuorixUtils::GetMessageForPrepareLoginFailed(c.code) + "\n" +
                                 LocalizedStringForKey(c.reason));
        EXPECT_TRUE(log.empty()) << log.front();  // no window of the conference was closed
        EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
        EXPECT_EQ(bridge.loginCount(), 1u);
        EXPECT_EQ(bridge.status(), 2);  // still logged in to the core
        // The same header widget shows the conference view was not rebuilt.
        EXPECT_EQ(controller->headerView(), header.data());
        EXPECT_EQ(terminated, 0);
    }
}

// A join that fails before the core login says which step failed, and the
// program ends with a status that tells it did not join.
TEST_F(StartViewControllerTest, AFailedJoinSaysWhyAndEndsWithStatusOne) {
    QStringList noRoom = LinkFields(web.address());
    // Clearing field 5 gives the "no room" case.
    noRoom[5].clear();
    const struct Case {
        const char* name;
        QString link;
        int code;
        const char* reason;
    } cases[] = {
        {"not a launch link", "quorix://garbage", -101, "dfLAUNCH_REASON_101"},
        {"too few fields", LaunchLink(LinkFields(web.address()).mid(0, 10)), -102, "dfLAUNCH_REASON_102"},
        {"no room", LaunchLink(noRoom), -103, "dfLAUNCH_REASON_103"},
        {"a web service that does not answer", LaunchLink(LinkFields("http://127.0.0.1:1/")), -201,
         "dfLAUNCH_REASON_201"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        postLink(c.link);
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        // Before a login there is no refusal line: just the message for the code and the reason.
        EXPECT_EQ(alerts[0], QuorixUtils::GetMessageForPrepareLoginFailed(c.code) + "\n" +
                                 LocalizedStringForKey(c.reason));
        // The first failure ends the program; the controller quits only once.
        EXPECT_EQ(terminated, 1);
        EXPECT_EQ(controller->exitStatus(), 1);
        EXPECT_EQ(bridge.loginCount(), 0u);
    }
}

// The bridge's defaultResult forces the core login result. Three results open the settings window
// without quitting. For -7, the first button quits and any other button leaves the program as it
// is. The alert text comes from GetMessageForLoginError with the bridge's connection error.
TEST_F(StartViewControllerTest, LoginErrorsEndTheApplicationOrOpenTheSettings) {
    struct Case {
        const char* name;
        int coreResult;
        int answer;
        std::vector<std::string> log;
        int terminations;
    };
    const std::vector<Case> cases = {
        {"-8 opens the settings", -8, AlertFirstButtonReturn, {"settings.open"}, 0},
        {"-5 opens the settings", -5, AlertFirstButtonReturn, {"settings.open"}, 0},
        {"-15 opens the settings", -15, AlertFirstButtonReturn, {"settings.open"}, 0},
        {"-7 quits", -7, AlertFirstButtonReturn, {}, 1},
        {"an alert closed otherwise does nothing", -7, AlertSecondButtonReturn, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        alerts.clear();
        terminated = 0;
        answers = {c.answer};
        // Every core login in this round returns this value.
        bridge.defaultResult = c.coreResult;
        postLink(link());
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], QuorixUtils::GetMessageForLoginError(c.coreResult, bridge.connectionError));
        // The settings cases log exactly one opening; the quit cases log no window action.
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(terminated, c.terminations);
        // A fresh controller for the next case (a quit leaves this one done).
        controller->loginManager()->waitForLoginQueue();
    }
}

TEST_F(StartViewControllerTest, TheSettingsWindowAfterALoginErrorRetriesOrQuits) {
    // -8 is one of the results that opens the settings window.
    bridge.defaultResult = -8;
    postLink(link());
    settle();
    ASSERT_EQ(log, std::vector<std::string>{"settings.open"});
    // The login stays pending while the settings window is open, which is what lets Cancel quit
    // later.
    ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGING_IN);

    // Closing by itself only drops the window.
    controller->closeSettingWindow(SETTING_WINDOW_CLOSED_ITSELF);
    // Still only the opening entry: closing the window by itself logs no close and starts no
    // retry.
    EXPECT_EQ(log.size(), 1u);

    // OK retries on the login queue with the new settings.
    bridge.defaultResult = 0;
    controller->closeSettingWindow(SETTING_WINDOW_OK);
    settle();
    EXPECT_EQ(bridge.loginCount(), 2u);
    // Shows that the retried core login ran on the login queue and not on the main thread.
    EXPECT_FALSE(bridge.loginOnMainThread.load());
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    EXPECT_EQ(terminated, 0);

    // Cancel quits only while the login is still pending.
    controller->closeSettingWindow(SETTING_WINDOW_CANCEL);
    EXPECT_EQ(terminated, 0);
}

TEST_F(StartViewControllerTest, CancelInTheSettingsWindowAfterALoginErrorQuits) {
    // -6 is not among the settings cases above, yet it also opens the settings window, as the log
    // below shows.
    bridge.defaultResult = -6;
    postLink(link());
    settle();
    controller->closeSettingWindow(SETTING_WINDOW_CANCEL);
    // Cancel while the login is pending closes the window and quits once.
    EXPECT_EQ(log, (std::vector<std::string>{"settings.open", "settings.close"}));
    EXPECT_EQ(terminated, 1);
}

// The core reports a forced logout on a thread of its own. The controller posts the alert to the
// main queue, and the text depends on the kind and on who forced it: the user's name when there is
// one, otherwise the id. The "[ scheduler ]" id has its own fixed text. The second button is
// scripted so that no round quits.
TEST_F(StartViewControllerTest, ForcedLogoutTextsAndTheQuitAfterIt) {
    struct Case {
        const char* name;
        int kind;
        QString userId, userName;
        QString text;
    };
    const std::vector<Case> cases = {
        {"pushed out", FORCE_LOGOUT_PUSHED_OUT, "x", "X", LocalizedString("dfMAINVIEW_LOGIN_ERROR9")},
        {"the schedule without exit message", FORCE_LOGOUT_BY_USER, "[ scheduler ]", "",
         "Room was left automatically."},
        {"a user with a name", FORCE_LOGOUT_BY_USER, "boss", "The Boss",
         LocalizedFormat("dfMAINVIEW_ALERT_FORCE", QString("The Boss"))},
        {"a user without a name", FORCE_LOGOUT_BY_USER, "boss", "",
         LocalizedFormat("dfMAINVIEW_ALERT_FORCE", QString("boss"))},
        {"unknown", FORCE_LOGOUT_UNKNOWN, "", "", LocalizedString("dfMAINVIEW_ALERT_FORCE_2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        answers = {AlertSecondButtonReturn};
        std::thread background([&] { controller->onForceLogout(c.kind, c.userId, c.userName); });
        // Blocks for up to 5000 ms until the background call has posted its task, then runs it. A
        // negative result fails the round before the join.
        ASSERT_TRUE(dispatcher->waitAndRunPending(5000ms) >= 0);
        background.join();
        // Runs anything the finished background call queued after the first task.
        dispatcher->runPending();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], c.text);
        EXPECT_EQ(terminated, 0);
    }
}

TEST_F(StartViewControllerTest, LeavingQuitsOnlyAfterTheLogoutAndTheRecorders) {
    // RECORDING "Y" makes the login create a recorder through the fixture's factory, so recorder
    // is set after logIn.
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"RECORDING", "Y"}});
    logIn();
    ASSERT_NE(recorder, nullptr);
    answers = {AlertFirstButtonReturn};
    // The first button confirms leaving. Everything below is checked right after this call
    // returns, so the logout, the recorder's 300 ms write and the quit all happen inside it.
    controller->showExitAppAlert("bye");
    EXPECT_EQ(terminated, 1);
    // True only when the quit came after the recorder's writer had finished.
    EXPECT_TRUE(recorderDoneAtQuit);
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_IDLE);
    // Bridge status 0: the core session was ended before the quit.
    EXPECT_EQ(bridge.status(), 0);  // the core was ended
}

TEST_F(StartViewControllerTest, ClosingTheWindowQuitsOnlyWhenLoggedIn) {
    controller->viewDidAppear();
    // Before a login, closing the window does not quit.
    controller->windowWillClose(controller->window());
    EXPECT_EQ(terminated, 0);
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"RECORDING", "Y"}});
    logIn();
    // Once logged in, closing the window takes the same path as leaving: recorders stop, logout,
    // then one quit.
    controller->windowWillClose(controller->window());
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(recorderDoneAtQuit);
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_IDLE);
}

TEST_F(StartViewControllerTest, AConnectionErrorActsOnlyWhileReconnecting) {
    logIn();
    // A connection error while plainly logged in, not reconnecting: the windows are not kept for a
    // reconnect and no new core login starts.
    controller->onConnectionError(1);
    dispatcher->runPending();
    EXPECT_TRUE(std::find(log.begin(), log.end(), "windows.keep") == log.end());
    EXPECT_EQ(bridge.loginCount(), 1u);
}

TEST_F(StartViewControllerTest, WhileReconnectingTheOwnTileStaysNobodySpeaksAndTheAreaSaysSo) {
    // A saved 520-point-wide frame fixes the window width that the notice band is checked against
    // below.
    savedFrame = QRectF(100, 100, 520, 600);
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"CLASSNAME", "Room A"}});
    logIn();
    Window* window = controller->window();
    window->show();
    // Client 5 starts speaking, which adds a second tile next to the own one.
    controller->loginManager()->OnStartSpeech(5, "u2", "Two", "S0", true, true);
    dispatcher->runPending();
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    const QPointer<MainViewController> reconnectedArea = area;
    ASSERT_EQ(area->clientView()->itemCount(), 2);
    VideoView* own = area->myVideo()->video();
    VideoInfo* other = nullptr;
    for (VideoInfo* t : area->videoList())
        if (t->speaker() != nullptr && t->speaker()->userId() == "u2") other = t;
    ASSERT_NE(other, nullptr);
    // Both speak: their frames light up.
    area->updateAudioVolume(CLIENT_NO_SELF, 100);
    area->updateAudioVolume(5, 100);
    ASSERT_TRUE(own->isFrameAccented());
    ASSERT_TRUE(other->video()->isFrameAccented());
    ASSERT_FALSE(own->displayedPicture().isNull());

    // The connection drops; the first attempt to restore it fails, the next
    // one comes five seconds later.
    bridge.results = {-1};
    // An error from the core starts reconnecting; the video area stays the same object during it.
    controller->loginManager()->OnError(3, 104, "lost");
    settle();
    ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_RECONNECTING);
    ASSERT_EQ(area, controller->videoArea());
    // A level measured before the loss arrives late.
    area->updateAudioVolume(CLIENT_NO_SELF, 100);
    processEventsFor(50);
    dispatcher->runPending();

    EXPECT_EQ(area->clientView()->itemCount(), 2);
    EXPECT_TRUE(own->isVisibleTo(window));
    EXPECT_FALSE(own->displayedPicture().isNull()) << "the own tile kept its picture";
    EXPECT_EQ(area->myVideo()->speaker() != nullptr, true);
    EXPECT_FALSE(own->isFrameAccented());
    EXPECT_FALSE(other->video()->isFrameAccented());
    // The other speaker's tile stays in the grid without a speaker.
    EXPECT_EQ(other->speaker(), nullptr);
    QLabel* notice = window->findChild<QLabel*>("reconnectNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(window));
    EXPECT_EQ(notice->text(), LocalizedString("dfMAINVIEW_RECONNECT_LBL"));
    EXPECT_EQ(window->findChild<QLabel*>("footerLabel")->text(),
              QString("   Room A\u3000<<<<< ") + LocalizedString("dfMAINVIEW_RECONNECT_LBL") + " >>>>>");

    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Screenshots go under the test binary directory, which is created if needed.
    const QString dir = QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/conference-window-reconnecting.png"));
    // The notice: a grey band with light text along the top of the video area.
    const QRect band(notice->mapTo(window, QPoint(0, 0)), notice->size());
    EXPECT_EQ(band.top(), 42);
    // The band spans the full 520-point width of the saved frame.
    EXPECT_EQ(band.width(), 520);
    EXPECT_GT(inkRatio(shot, band, qRgb(0, 0, 0)), 0.9);
    EXPECT_GT(inkRatio(shot, band, qRgb(64, 64, 64)), 0.02);
    // The own tile shows its picture (the camera-off mark), not a black box.
    const QRect ownRect(own->mapTo(window, QPoint(0, 0)), own->size());
    // Inset by 4 points on three sides and 20 at the top, to leave out the tile's edges and its
    // name strip.
    EXPECT_GT(inkRatio(shot, ownRect.adjusted(4, 20, -4, -4), qRgb(0, 0, 0)), 0.05);
    // No speaking frame (the red line along a tile's edges) on either tile.
    for (VideoView* tile : {own, other->video()}) {
        const QRect r(tile->mapTo(window, QPoint(0, 0)), tile->size());
        ASSERT_GT(r.width(), 8);
        int red = 0;
        // Scans every pixel of the tile. Those within 2 pixels of any edge, with red above 180 and
        // green and blue below 60, count as the speaking frame. A single such pixel fails the
        // tile.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const bool edge =
                    x - r.left() < 2 || r.right() - x < 2 || y - r.top() < 2 || r.bottom() - y < 2;
                const QRgb p = shot.pixel(x, y);
                if (edge && qRed(p) > 180 && qGreen(p) < 60 && qBlue(p) < 60) ++red;
            }
        EXPECT_EQ(red, 0) << tile->objectName().toStdString();
    }

    // The next attempt succeeds: a new area without the notice, the room's footer text.
    dispatcher->advance(5000ms);
    settle();
    ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    auto* after = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(after, nullptr);
    // The area of the lost connection is gone (a new one may take its memory).
    EXPECT_TRUE(reconnectedArea.isNull());
    EXPECT_EQ(after->reconnectNotice(), nullptr);
    processEventsFor(50);
    const QList<QLabel*> notices = window->findChildren<QLabel*>("reconnectNotice");
    // Notices left in the widget tree count only if visible; none may be.
    EXPECT_TRUE(
        std::none_of(notices.begin(), notices.end(), [&](QLabel* l) { return l->isVisibleTo(window); }));
    EXPECT_FALSE(window->findChild<QLabel*>("footerLabel")
                     ->text()
                     .contains(LocalizedString("dfMAINVIEW_RECONNECT_LBL")));
    // The new area reuses the same own VideoView widget, which is why the earlier own pointer is
    // still valid.
    EXPECT_EQ(after->myVideo()->video(), own);
    // The new view's set-up blanks the tile; the camera-off mark comes back.
    EXPECT_TRUE(processEventsUntil([&] { return !own->displayedPicture().isNull(); }, 10000));
}

TEST_F(StartViewControllerTest, UpdateCheckWaitsForTheLoginAndHelpOpensTheRoomsPage) {
    // A check for updates before any login only gets the alert asking to try after logging in.
    NotificationCenter::defaultCenter().post("notification_name_check_update");
    dispatcher->runPending();
    EXPECT_EQ(alerts, std::vector<QString>{LocalizedString("dfUPDATE_LOGIN_LATER")});
    // HELPMACURL gives the address Help opens once logged in.
    web.setConfig(
        {{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"HELPMACURL", "http://help.example/room"}});
    logIn();
    NotificationCenter::defaultCenter().post("notification_name_launch_help");
    dispatcher->runPending();
    EXPECT_EQ(opened, std::vector<QString>{"http://help.example/room"});
    // With a browser present, Help opens the page and shows no warning.
    EXPECT_TRUE(CommonAlert::sharedInstance().warningAlertArry().isEmpty());
    // Without a browser, Help (the menu, F1, the header's button) says so.
    browser = false;
    // Both routes, the notification and the header's Help tag, must give exactly one visible
    // warning that contains the help address.
    for (const bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu);
        CommonAlert::sharedInstance().hideAllAlert();
        if (fromMenu)
            NotificationCenter::defaultCenter().post("notification_name_launch_help");
        else
            controller->onClickFunctionMenu(HEADER_TAG_HELP);
        dispatcher->runPending();
        const auto& notices = CommonAlert::sharedInstance().warningAlertArry();
        ASSERT_EQ(notices.size(), 1);
        QStringList texts;
        ASSERT_NE(notices.front()->window(), nullptr);
        // Joins the texts of every label in the warning's window, so the address may sit in any of
        // them.
        for (const QLabel* label : notices.front()->window()->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.join('|').contains("http://help.example/room")) << texts.join('|').toStdString();
        EXPECT_TRUE(notices.front()->window()->isVisible());
    }
    CommonAlert::sharedInstance().hideAllAlert();
}

TEST_F(StartViewControllerTest, HeaderCommandsActOnlyWhileLoggedIn) {
    // Before a login a header command does nothing, not even the settings window.
    controller->onClickFunctionMenu(HEADER_TAG_SETTINGS);
    EXPECT_TRUE(log.empty());
    // CATEGORY "1" with an owner other than the logged-in "user-1" makes that user a seminar
    // listener.
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "owner-id"}});
    logIn();
    log.clear();
    controller->onClickFunctionMenu(HEADER_TAG_SETTINGS);
    // A seminar listener may not start document sharing: a warning instead.
    controller->onClickFunctionMenu(HEADER_TAG_DOC_SHARE);
    dispatcher->runPending();
    // Settings still opens; the doc-share click logs no window action and only adds the one
    // warning.
    EXPECT_EQ(log, std::vector<std::string>{"settings.open"});
    EXPECT_EQ(CommonAlert::sharedInstance().warningAlertArry().size(), 1);
}

// Each header tag must give exactly its own window calls, help pages and quits, and nothing else.
TEST_F(StartViewControllerTest, EachHeaderButtonDoesExactlyOneWindowAction) {
    web.setConfig(
        {{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"HELPMACURL", "http://help.example/room"}});
    logIn();
    struct Case {
        int tag;
        std::vector<std::string> windows;
        // How many help addresses the tag must open.
        size_t helpPages;
        int terminations;
    };
    // The exit button last: it leaves the room.
    const Case cases[] = {
        {HEADER_TAG_SETTINGS, {"settings.open"}, 0, 0},
        {HEADER_TAG_USER_LIST, {"list.open"}, 0, 0},
        {HEADER_TAG_DOC_SHARE, {"docshare.start"}, 0, 0},
        {HEADER_TAG_TEXT_BOX, {"textbox.open"}, 0, 0},
        {HEADER_TAG_MESSAGE, {"message.open"}, 0, 0},
        {HEADER_TAG_AP_SHARE, {"apshare.open"}, 0, 0},
        {HEADER_TAG_HELP, {}, 1, 0},
        {HEADER_TAG_EXIT, {"windows.close", "list.close", "settings.close"}, 0, 1},
    };
    // opened and log are reset each round but terminated is not, so a quit from any earlier tag
    // would show up in every later round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        log.clear();
        opened.clear();
        controller->onClickFunctionMenu(c.tag);
        dispatcher->runPending();
        EXPECT_EQ(log, c.windows);
        EXPECT_EQ(opened.size(), c.helpPages);
        EXPECT_EQ(terminated, c.terminations);
    }
}

TEST_F(StartViewControllerTest, TheConferenceWindowAsTheUserSeesIt) {
    // A normal room whose main window was saved 520 x 600: a 510-point video
    // area and, above 10.15, a 42-point header: a 605-point window, of which
    // the desktop draws the 28-point title bar.
    savedFrame = QRectF(100, 100, 520, 600);
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"},
                   {"CATEGORY", "0"},
                   {"CLASSNAME", "Room A"},
                   {"CONFIGMODE", "Y"},
                   {"DOCSHAREMODE", "Y"},
                   {"USERLISTMODE", "Y"},
                   {"EXITMODE", "Y"},
                   {"HELPMODE", "Y"}});
    logIn();
    Window* window = controller->window();
    // 605 minus the 28-point title bar gives a 577-point content frame: 25 footer plus 510 video
    // area plus 42 header.
    EXPECT_EQ(window->frame(), QRectF(100, 100, 520, 605 - 28));
    // With the upward y axis the header starts at 25 + 510 = 535, above the footer and the video
    // area.
    EXPECT_EQ(controller->headerView()->frame(), QRectF(0, 25 + 510, 520, 42));
    EXPECT_EQ(View::frameOf(controller->videoArea()->view()), QRectF(0, 25, 520, 510));
    EXPECT_EQ(controller->footerView()->frame(), QRectF(0, 0, 520, 25));
    // The minimum width is 42 × (3 + 6) = 378, and the minimum height is 42 + 60 + 25 + 6 = 133.
    EXPECT_EQ(window->minSize(), QSizeF(42 * (3 + 6), 42 + 60 + 25 + 6));

    window->show();
    processEventsFor(50);
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QString dir = QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/conference-window-520x605.png"));
    // The grab is the 520 × 577 content, without the desktop's title bar.
    ASSERT_EQ(shot.size(), QSize(520, 577));

    const QRgb bar = qRgb(250, 250, 250);
    // Header: light, with the button images in both areas and empty between them.
    EXPECT_LT(inkRatio(shot, QRect(0, 0, 520, 42), bar), 0.4);
    // Starts 7 points in and spans three 32-point buttons with 20 points between them.
    EXPECT_GT(inkRatio(shot, QRect(7, 5, 32 * 3 + 20, 32), bar), 0.05);  // settings, documents, list
    // The right group starts 218 points from the right edge and spans 210 points.
    EXPECT_GT(inkRatio(shot, QRect(520 - 218, 5, 210, 32), bar), 0.05);  // camera ... exit
    // The strip between the two button groups must be almost exactly the bar colour.
    EXPECT_LT(inkRatio(shot, QRect(140, 2, 150, 38), bar), 0.01);
    // The video area between the bars: the black grid with the own tile in
    // it (no camera here: the camera-off picture, a light camera on dark grey,
    // with the own name along its top).
    EXPECT_GT(inkRatio(shot, QRect(190, 260, 100, 60), qRgb(0, 0, 0)), 0.9);
    // The top 50 rows of the video area are the black grid around the tile.
    EXPECT_LT(inkRatio(shot, QRect(0, 42, 520, 50), qRgb(0, 0, 0)), 0.05);
    EXPECT_GT(inkRatio(shot, QRect(0, 42 + 62, 260, 40), qRgb(0, 0, 0)), 0.02);
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->clientView()->itemCount(), 1);
    // Without other speakers or a schedule, the own tile is the grid's only element.
    EXPECT_EQ(area->clientView()->elements()[0], area->myVideo()->video());
    // Footer: light, the room text on its left two thirds only.
    EXPECT_GT(inkRatio(shot, QRect(4, 577 - 23, 200, 21), bar), 0.02);
    EXPECT_LT(inkRatio(shot, QRect(0, 577 - 25, 520, 25), bar), 0.3);
    // The right 160 points of the footer, from x 360, must be empty.
    EXPECT_LT(inkRatio(shot, QRect(360, 577 - 25, 160, 25), bar), 0.01);
}

TEST_F(StartViewControllerTest, AMenuBarInTheWindowAddsToItsHeight) {
    savedFrame = QRectF(100, 100, 520, 600);
    // The menu bar is placed in the window's layout before the login builds the conference view.
    auto* bar = new QMenuBar(controller->window());
    bar->addMenu("Quorix");
    controller->window()->layout()->setMenuBar(bar);
    const int menuHeight = bar->sizeHint().height();
    ASSERT_GT(menuHeight, 0);
    logIn();
    controller->window()->show();
    processEventsFor(30);
    // The conference view keeps its full height below the menu bar, the header at its top.
    EXPECT_EQ(controller->view()->size(), QSize(520, 577));
    EXPECT_EQ(controller->headerView()->geometry(), QRect(0, 0, 520, 42));
    // Upward coordinates: y drops by the menu height while the height grows by it, so the top edge
    // stays at 100 + 577 = 677.
    EXPECT_EQ(controller->window()->frame(), QRectF(100, 100 - menuHeight, 520, 577 + menuHeight));
}

// ---- Conference alerts ----

TEST(ConferenceAlerts, AudioDeviceMessage) {
    // These checks build no controller, so the Qt application must exist before localized strings
    // and widgets are used.
    ensureQtApplication();
    // U+3001 separates device names within one line.
    const QString sep = QString(QChar(0x3001));
    const QString mic = LocalizedString("dfAUDIOINITERROR_MIC"),
                  spk = LocalizedString("dfAUDIOINITERROR_SPK");
    const QString init = LocalizedString("dfAUDIOINITERROR_2"),
                  sampling = LocalizedString("dfAUDIOINITERROR");
    struct Case {
        const char* name;
        QStringList l1, l2, l3, l4;
        std::optional<QString> text;
    };
    // With all four lists empty the result is std::nullopt. The first list is shown under the
    // sampling heading with the microphone prefix, the third under the start heading with the
    // microphone prefix, and the fourth under the start heading with the speaker prefix. Each line
    // ends in a newline.
    const std::vector<Case> cases = {
        {"nothing failed", {}, {}, {}, {}, std::nullopt},
        {"two inputs failed to start", {}, {}, {"A", "B"}, {}, init + "\n" + mic + "A" + sep + "B\n"},
        {"an output failed to start", {}, {}, {}, {"C"}, init + "\n" + spk + "C\n"},
        {"both groups",
         {"S"},
         {},
         {"A"},
         {"C"},
         sampling + "\n" + mic + "S\n" + "\n\n" + init + "\n" + mic + "A\n" + "\n" + spk + "C\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartViewController::audioDeviceErrorMessage(c.l1, c.l2, c.l3, c.l4), c.text) << c.name;
    }
}

// Adds a lookup of open alerts by identifier, returning null when none has it.
class ConferenceAlertsTest : public StartViewControllerTest {
protected:
    // Searches CommonAlert's shared list, so any alert still open from an earlier step is also
    // found.
    static AlertWindow* openAlert(const QString& id) {
        for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
            if (w->alertIdentifier() == id) return w;
        return nullptr;
    }
};

TEST_F(ConferenceAlertsTest, DevicesWithErrorsAreReported) {
    AudioInfo info;
    AudioDeviceInfo ok, broken, slow;
    ok.deviceName = "ok";
    broken.deviceName = "broken";
    // Error code 1 on an input device and 2 on an output device.
    broken.errorCode = 1;
    slow.deviceName = "slow";
    slow.errorCode = 2;
    info.inputDevices = {ok, broken};
    info.outputDevices = {slow};
    controller->checkAudioDeviceStatus(info);
    dispatcher->runPending();
    AlertWindow* w = openAlert("alert_id_audio_dev_init_err");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->messageView()->text(),
              *StartViewController::audioDeviceErrorMessage({}, {"slow"}, {"broken"}, {}));
    CommonAlert::sharedInstance().hideAllAlert();
    dispatcher->runPending();
    // With only error-free devices, a second check must open no alert.
    info.inputDevices = {ok};
    info.outputDevices = {ok};
    controller->checkAudioDeviceStatus(info);
    dispatcher->runPending();
    EXPECT_EQ(openAlert("alert_id_audio_dev_init_err"), nullptr);
}

TEST_F(ConferenceAlertsTest, ReservationQuestionNamesTheRequesterAndAnswersOnce) {
    std::vector<std::pair<int, QString>> answered;
    // Replaces the controller's callback, so each answer it sends is recorded with its state and
    // user id.
    controller->changeReserveState = [&](int state, const UserInfoRef& u) {
        answered.push_back({state, u->userId()});
    };
    controller->showOnSpeechReserveAlert(UserInfo("u-7", "", "P0"));
    dispatcher->runPending();
    AlertWindow* w = openAlert("alert_id_speech_reserve");
    ASSERT_NE(w, nullptr);
    // The requester has no name here, so the message names them by id.
    EXPECT_EQ(w->messageView()->text(), LocalizedFormat("dfMAINVIEW_ALERT_REQ_SPK", QString("u-7")));

    // A second request replaces the first; closing the first keeps the second's requester.
    controller->showOnSpeechReserveAlert(UserInfo("u-8", "Eight", "P0"));
    dispatcher->runPending();
    ASSERT_NE(controller->selectedUserForReserve(), nullptr);
    EXPECT_EQ(controller->selectedUserForReserve()->userId(), "u-8");

    // Allow answers with state 1 for the second requester only: the first request's answer is
    // never sent.
    controller->onClickAllowAtReserveAcceptAlert();
    dispatcher->runPending();
    EXPECT_EQ(answered, (std::vector<std::pair<int, QString>>{{1, "u-8"}}));
    EXPECT_EQ(openAlert("alert_id_speech_reserve"), nullptr);
    EXPECT_EQ(controller->selectedUserForReserve(), nullptr);
}

TEST_F(ConferenceAlertsTest, OwnerChangeAndExpelSendOnceAndCloseTheQuestion) {
    std::vector<QString> owners, expelled;
    // Both callbacks only record the user ids they are given.
    controller->changeOwner = [&](const QString& id) { owners.push_back(id); };
    controller->forceLeave = [&](const QString& id) { expelled.push_back(id); };
    controller->showChangeOwnerAlert(UserInfo("u-1", "One", "P0"));
    controller->showForceLeaveAlert(UserInfo("u-2", "Two", "P0"));
    dispatcher->runPending();
    EXPECT_EQ(openAlert("alert_id_change_owner")->messageView()->text(),
              LocalizedFormat("dfLISTVIEW_CHANGE_OWNER", QString("One")));
    controller->onClickChangeOwnerButtonOk();
    dispatcher->runPending();
    // Once the question is closed, a second OK finds no selected user and sends nothing.
    controller->onClickChangeOwnerButtonOk();  // the question is gone: nothing more is sent
    controller->onClickForceLeaveButtonCancel();
    dispatcher->runPending();
    EXPECT_EQ(owners, std::vector<QString>{"u-1"});
    EXPECT_TRUE(expelled.empty());
    EXPECT_EQ(openAlert("alert_id_change_owner"), nullptr);
    EXPECT_EQ(openAlert("alert_id_force_leave"), nullptr);
    EXPECT_FALSE(controller->selectedUserForChangeOwner());
    // Both selections are cleared, by OK for one question and by Cancel for the other.
    EXPECT_FALSE(controller->selectedUserForForceLeave());
}

TEST_F(ConferenceAlertsTest, DocShareOfferYesStartsNoOnlyCloses) {
    controller->showDocShareStartAlert();
    dispatcher->runPending();
    // No opens no window and only closes the offer.
    controller->onClickDocShareStartAlertButtonCancel();
    dispatcher->runPending();
    EXPECT_EQ(openAlert("alert_id_docshare_start"), nullptr);
    EXPECT_TRUE(log.empty());
    controller->showDocShareStartAlert();
    dispatcher->runPending();
    controller->onClickDocShareStartAlertButtonOk();
    dispatcher->runPending();
    EXPECT_EQ(log, std::vector<std::string>{"docshare.start"});
}

// Speaker changes, frames and levels come in on threads other than the main one, the way the core
// sends them. The list updates wait for the main queue, while frames reach the tile at once.
TEST_F(StartViewControllerTest, TheVideoAreaFollowsTheFloorWithFramesAndLevelsFromCoreThreads) {
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"CLASSNAME", "Room A"}});
    logIn();
    controller->window()->show();
    dispatcher->runPending();
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    // The first appearance placed the own entry of the speaker list.
    ASSERT_EQ(area->clientView()->itemCount(), 1);
    VideoView* own = area->myVideo()->video();
    EXPECT_EQ(area->clientView()->elements()[0], own);
    EXPECT_EQ(area->myVideo()->speaker()->clientNo(), CLIENT_NO_SELF);

    // Client number 7 ties the later frame and level to this speaker's tile.
    auto other = std::make_shared<SpeakerInfo>(7, QStringLiteral("user-2"), QStringLiteral("User Two"),
                                               QStringLiteral("S0"));
    // Joined before settle, so the posted list update is certainly queued before the queues run.
    std::thread([&] { controller->onStartSpeech(other); }).join();
    settle();
    ASSERT_EQ(area->clientView()->itemCount(), 2);
    EXPECT_EQ(area->clientView()->elements()[0], own);
    VideoView* tile = area->videoList().back()->video();

    QImage picture(64, 48, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::red);
    std::thread([&] {
        controller->updateVideo(7, picture, QString());
        controller->onAudioVolume(7, 100);
    }).join();
    // The 64 × 48 size is read before runPending, so the frame reached the tile without going
    // through the main queue.
    tile->refreshLayerImage();
    EXPECT_EQ(tile->getPixelSize(), QSize(64, 48));
    dispatcher->runPending();
    // The level only reaches the meter after the main queue runs: 100 shows as scale 10.
    EXPECT_EQ(tile->findChild<AudioPeakMeter*>()->currentScale(), 10);

    std::thread([&] { controller->onEndSpeech(other); }).join();
    settle();
    // The speaker's tile goes with their floor, leaving only the own tile.
    EXPECT_EQ(area->clientView()->itemCount(), 1);
}

// A room with a schedule: the first appearance shows the own tile, then the
// schedule's placeholders; a scheduled participant's floor turns its
// placeholder live and back.
TEST_F(StartViewControllerTest, TheFirstAppearanceShowsTheOwnTileThenTheSchedule) {
    // OPTION_STR sets a reservation count of 3, and the two ordered users give the placeholders
    // after the own tile.
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"},
                   {"CATEGORY", "0"},
                   {"CLASSNAME", "Room A"},
                   {"OWNER", "owner-id"},
                   {"OPTION_STR", R"({"roomlist_reservenum":"3"})"},
                   {"MODE_USER_ORDER_00000", "user-a,Aoki"},
                   {"MODE_USER_ORDER_00001", "user-b,Baba"}});
    logIn();
    controller->window()->show();
    dispatcher->runPending();
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    const auto& grid = area->clientView()->elements();
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0], area->myVideo()->video());
    EXPECT_EQ(area->videoList()[1]->video()->userName(), QStringLiteral("Aoki"));
    EXPECT_EQ(area->videoList()[2]->video()->userName(), QStringLiteral("Baba"));

    auto baba = std::make_shared<SpeakerInfo>(12, QStringLiteral("user-b"), QStringLiteral("Baba"),
                                              QStringLiteral("S0"));
    // Marked as a scheduled participant, so the floor turns their existing placeholder live
    // instead of adding a tile.
    baba->setIsScheduler(true);
    std::thread([&] { controller->onStartSpeech(baba); }).join();
    settle();
    VideoView* tile = area->videoList()[2]->video();
    EXPECT_EQ(area->clientView()->itemCount(), 3);
    EXPECT_EQ(tile->audioMeterStatus(), VIDEO_METER_DEFAULT);
    // The grid keeps three tiles; the placeholder becomes live with the default meter.
    EXPECT_EQ(tile->statusMark(), VIDEO_STATUS_MARK_INVALID);

    // Set to CLIENT_NO_SCHEDULED before the floor ends, so the tile goes back to a placeholder
    // rather than being removed.
    baba->setClientNo(CLIENT_NO_SCHEDULED);
    std::thread([&] { controller->onEndSpeech(baba); }).join();
    settle();
    EXPECT_EQ(area->clientView()->itemCount(), 3);
    EXPECT_EQ(tile->audioMeterStatus(), VIDEO_METER_HIDDEN);
    EXPECT_EQ(tile->statusMark(), VIDEO_STATUS_MARK_NONE);
}

// A new video area (a relogin builds one) while a core thread keeps sending
// frames and levels: the old area is never reached once it is going.
TEST_F(StartViewControllerTest, FramesDuringANewVideoAreaReachNoDestroyedArea) {
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"CLASSNAME", "Room A"}});
    logIn();
    controller->window()->show();
    dispatcher->runPending();
    // Atomic because the main thread stops the loop that the core thread keeps reading.
    std::atomic<bool> running{true};
    QImage picture(32, 24, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::blue);
    // Sends frames for the own client and levels for client 7 as fast as it can, while the main
    // thread replaces the video area.
    std::thread core([&] {
        while (running) {
            controller->updateVideo(CLIENT_NO_SELF, picture, QString());
            controller->onAudioVolume(7, 50);
        }
    });
    // Five new areas, each followed by running the main queue so that the old area is torn down
    // while frames keep coming.
    for (int i = 0; i < 5; ++i) {
        controller->createMainView(true);
        dispatcher->runPending();
    }
    running = false;
    // Joined before the last runPending, so nothing more is sent while the queue drains.
    core.join();
    dispatcher->runPending();
    // The test passes if nothing crashed and a working video area is left.
    ASSERT_NE(dynamic_cast<MainViewController*>(controller->videoArea()), nullptr);
}

// In a many-meeting room a speaker's tile moves among the speakers and leaves
// a placeholder in the participants' grid; a right click on the placeholder
// opens the same user menu as one on the tile.
TEST_F(StartViewControllerTest, AManyMeetingSpeakersPlaceholderOpensItsUserMenu) {
    // CATEGORY "2" makes a many-meeting room. OWNER "user-1" makes the logged-in user the owner,
    // so a user menu has entries.
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "2"}, {"OWNER", "user-1"}});
    logIn();
    controller->window()->show();
    LoginManager& login = *controller->loginManager();
    login.OnStartSpeech(7, "u2", "Two", "S0", true, true);
    // Client 7's floor becomes part of the many meeting, which moves its tile among the speakers.
    login.OnManyMtgStart(0, 0, "u2", "Two");
    settle();
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    VideoInfo* tile = nullptr;
    for (VideoInfo* t : area->videoList())
        if (t->speaker() && t->speaker()->userId() == "u2") tile = t;
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(tile->dummy(), nullptr) << "the speaker's slot keeps a placeholder";

    // The titles of the menu a right click on this widget opens (none: empty).
    const auto menuOnRightClick = [](QWidget* target) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QStringList titles;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) titles << a->text();
            menu->close();
        }
        return titles;
    };
    const QStringList onTile = menuOnRightClick(tile->video());
    // A non-empty tile menu keeps the equality below from passing with two empty lists.
    ASSERT_FALSE(onTile.isEmpty());
    EXPECT_EQ(menuOnRightClick(tile->dummy()), onTile);
}

}  // namespace

namespace {

// The room's speaking level reaches every tile, the own one and those of later
// speakers: a level below it leaves the frame off, one at it turns the frame
// on. Outside 1 to 99 the room's value is not used.
struct SpeakingLevelCase {
    // The text placed in MODE_SPEAK_THRESH_OLD, or nullptr to leave the key out.
    const char* configured;  // nullptr: the room does not say
    // The level every tile is expected to use.
    int threshold;
};

class RoomSpeakingLevelTest : public StartViewControllerTest,
                              public ::testing::WithParamInterface<SpeakingLevelCase> {};

TEST_P(RoomSpeakingLevelTest, EveryTileFramesItsSpeakerFromTheRoomsLevel) {
    std::vector<std::pair<std::string, std::string>> config{{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}};
    // The key is added only when the case gives a value, so the first case checks the level a room
    // gets when it sets none.
    if (GetParam().configured != nullptr) config.emplace_back("MODE_SPEAK_THRESH_OLD", GetParam().configured);
    web.setConfig(config);
    logIn();
    controller->window()->show();
    dispatcher->runPending();
    // Adds a second speaker after the own tile exists, so both the own tile and a later one are
    // checked.
    controller->loginManager()->OnStartSpeech(5, "u2", "Two", "S0", true, true);
    dispatcher->runPending();
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    VideoView* own = area->myVideo()->video();
    VideoView* other = nullptr;
    for (VideoInfo* t : area->videoList())
        if (t->speaker() != nullptr && t->speaker()->userId() == "u2") other = t->video();
    ASSERT_NE(other, nullptr);
    const int threshold = GetParam().threshold;
    for (VideoView* tile : {own, other}) EXPECT_EQ(tile->audioMeterThreshold(), threshold);

    // One below the level leaves both frames off; the level itself turns both on.
    area->updateAudioVolume(CLIENT_NO_SELF, threshold - 1);
    area->updateAudioVolume(5, threshold - 1);
    EXPECT_FALSE(own->isFrameAccented());
    EXPECT_FALSE(other->isFrameAccented());
    area->updateAudioVolume(CLIENT_NO_SELF, threshold);
    area->updateAudioVolume(5, threshold);
    EXPECT_TRUE(own->isFrameAccented());
    EXPECT_TRUE(other->isFrameAccented());
}

// Unset, "100" and "0" all give 15, while "40" and "99" are used as they are.
INSTANTIATE_TEST_SUITE_P(Rooms, RoomSpeakingLevelTest,
                         ::testing::Values(SpeakingLevelCase{nullptr, 15}, SpeakingLevelCase{"40", 40},
                                           SpeakingLevelCase{"99", 99}, SpeakingLevelCase{"100", 15},
                                           SpeakingLevelCase{"0", 15}));

}  // namespace
}  // namespace login_test
