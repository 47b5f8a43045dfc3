// What is left of a login or a room that a launch link gave up, in the
// conference window with the program's feature windows (a scripted bridge,
// the loopback web service, the main queue run by the test): the failed
// login's alert and settings window, a forced leave's alert, the late success
// of a login given up after its last check, the lost connection's step that
// comes after the link, and the core events of the room that was left. None
// of them may touch the room the link leads to.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/docshare/DocShareWindowTestSupport.h"
#include "conference/MVFooterView.h"
#include "conference/MVHeaderView.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "services/DataSaveManager.h"
#include "session/FreeMessageCodes.h"
#include "settings/SettingWindowController.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/ClientFeatures.h"
#include "ui/AlertWindow.h"
#include "ui/InfoAlertWindow.h"

namespace login_test {
namespace {

// A step of the login queue waits here while the gate is closed.
class Gate {
public:
    void close() {
        std::lock_guard lock(mu_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(mu_);
        open_ = true;
        cv_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mu_);
        ++waiting_;
        cv_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    bool waiting() {
        std::lock_guard lock(mu_);
        return waiting_ > 0;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = true;
    int waiting_ = 0;
};

// The login starts the sound after its last give-up check.
struct GatedAudio : quorix::test::StandInAudioManager {
    explicit GatedAudio(Gate& gate) : gate(gate) {}
    void start() override { gate.pass(); }
    Gate& gate;
};

// A login asks the bridge's state first, before it clears the room before:
// there the next login waits while the test holds it. What the own speaking
// in a many-meeting room sends to the room is recorded.
struct GatedBridge : FakeBridge {
    int status() const override {
        if (!mainQueue().isCurrent()) nextLogin.pass();
        return FakeBridge::status();
    }
    bool ManyMtgStartReq(const QString&, const QString&) override { return sent.add("manyStart"), true; }
    bool ManyMtgStopSend(const QString&, const QString&) override { return sent.add("manyStop"), true; }
    bool SendFreeMessageData(uint32_t code, const QString&, int, const QString&) override {
        return sent.add("free " + std::to_string(code)), true;
    }
    bool setSelfVideoSize(int, int) override { return sent.add("videoSize"), true; }
    bool setSelfVideoFrameRate(int) override { return sent.add("videoFps"), true; }
    mutable Gate nextLogin;
    FeatureCalls sent;
};

// When an event of the first room comes, after a link to the second.
struct Timing {
    const char* name;
    bool beforeTheLeaving;  // queued to the window before the link left the room
};
constexpr Timing kTimings[] = {{"queued before the room was left", true}, {"sent after the room was left", false}};

// Where the user is when the link comes.
struct FirstRoomState {
    const char* name;
    bool inTheRoom;  // else its login is finishing, after its core login
};
constexpr FirstRoomState kFirstRoomStates[] = {{"in the first room", true},
                                               {"while the first room's login finishes", false}};

class GivenUpAttempt : public ConferenceWindowTest<ClientFeatureWindows, GatedBridge> {
protected:
    GivenUpAttempt() {
        web.server.setHandler(WebServiceFixture::kCommonParamPath, [this](const WebRequest& r) {
            std::lock_guard lock(configMutex_);
            return WebReply::xml(WebServiceFixture::commonParamXml(r.queryValue("rid") == "9" ? roomB : roomA));
        });
        open();
    }
    ~GivenUpAttempt() override {
        sound.open();
        bridge.nextLogin.open();
        closeWindow();  // before the gate its audio manager waits at goes
    }

    // A new conference window (each case of a table starts with one).
    void open() {
        closeWindow();
        alerts.clear();
        terminated = 0;
        LoginManagerFeatures features = ClientFeatures::make();
        features.audioManager = [this](LoginManager&) { return std::make_unique<GatedAudio>(sound); };
        openWindow(features, [this](StartViewController::Services& s) {
            s.runModalAlert = [this](const QString& message) {
                alerts.push_back(message);
                if (auto during = std::exchange(duringAlert, nullptr)) during();
                return int(AlertFirstButtonReturn);
            };
            s.terminate = [this] { ++terminated; };
        });
        windows->setController(controller.get());
        windows->docShareWindows().setWebPageViewFactory([] { return std::make_unique<FakeWebPageView>(); });
    }
    void setRoomA(std::vector<std::pair<std::string, std::string>> config) {
        std::lock_guard lock(configMutex_);
        roomA = std::move(config);
    }
    // Room 8 is the first room, room 9 the one the link leads to.
    void postLink(const QString& roomId) {
        QStringList fields = LinkFields(web.address(), "me");
        fields[5] = roomId;
        NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr,
                                                 {{"object", LaunchLink(fields)}});
    }
    // Runs the main queue until `done` holds (the login queue runs on its own).
    bool runUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            dispatcher->runPending();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Waits without serving the main queue.
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // The first room's login, held after its core login and its last check.
    void firstLoginHeldAfterItsLastCheck() {
        sound.close();
        postLink("8");
        ASSERT_TRUE(runUntil([this] { return sound.waiting(); }));
        ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGING_IN);
        ASSERT_EQ(bridge.status(), 2);  // the core is in the first room
    }
    // The user is in the first room, or its login is held after its core
    // login and its last check.
    void enterTheFirstRoom(const FirstRoomState& state) {
        if (!state.inTheRoom) {
            firstLoginHeldAfterItsLastCheck();
            return;
        }
        postLink("8");
        runLoginQueues();
        ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
    }
    // Ann takes the floor in the first room; then a link leads to the second
    // room, whose login waits before it clears the first. The window has left
    // the first room when this returns unless its leaving is to stay queued.
    void linkToRoomBWhileAnnSpeaks(const Timing& timing) {
        login().OnStartSpeech(2, "ann", "Ann", "S0", true, true);
        dispatcher->runPending();
        bridge.nextLogin.close();
        postLink("9");
        if (!timing.beforeTheLeaving) dispatcher->runPending();
    }
    // The link's login ends in the second room.
    void nextLoginEndsInRoomB() {
        bridge.nextLogin.open();
        sound.open();
        runLoginQueues();
        ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
        EXPECT_EQ(login().roomId(), "9");
        ASSERT_NE(controller->footerView(), nullptr);
        EXPECT_TRUE(controller->footerView()->findChild<QLabel*>("footerLabel")->text().contains("Room B"));
    }
    static QStringList visibleWindows() {
        QStringList names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) names << w->objectName();
        return names;
    }
    static bool alertShown(const QString& id) {
        for (AlertWindow* window : CommonAlert::sharedInstance().alertWindowArry())
            if (window->alertIdentifier() == id) return true;
        return false;
    }
    // Whether a notice or warning of this kind has shown. They show in the
    // order they were asked for: once a mark of the test's own, asked for
    // after the main queue has run, has shown, every one asked for before it
    // has too.
    bool noticeShown(const QString& id) {
        CommonAlert& notices = CommonAlert::sharedInstance();
        const QString mark = QStringLiteral("alert_id_test_mark");
        const auto has = [&notices](const QString& kind) {
            for (const auto& n : notices.infoAlertArry())
                if (n.alertId == kind) return true;
            for (const auto& n : notices.notificationArry())
                if (n.alertId == kind) return true;
            for (const InfoAlertWindow* w : notices.warningAlertArry())
                if (w->alertIdentifier() == kind) return true;
            return false;
        };
        dispatcher->runPending();
        notices.showInformationAlert(mark, QStringLiteral("mark"), {}, nullptr, {});
        EXPECT_TRUE(runUntil([&] { return has(mark); }));
        const bool shown = has(id);
        notices.hideInformationAlert(mark);
        return shown;
    }
    bool saysReconnecting() const {
        for (QLabel* notice : controller->window()->findChildren<QLabel*>("reconnectNotice"))
            if (notice->isVisibleTo(controller->window())) return true;
        const MVFooterView* footer = controller->footerView();
        return footer && footer->findChild<QLabel*>("footerLabel")->text().contains(
                             LocalizedString("dfMAINVIEW_RECONNECT_LBL"));
    }

    Gate sound;
    std::vector<QString> alerts;
    std::function<void()> duringAlert;  // runs while the next alert is open
    int terminated = 0;
    std::vector<std::pair<std::string, std::string>> roomB = {
        {"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"CLASSNAME", "Room B"}};

private:
    std::mutex configMutex_;
    std::vector<std::pair<std::string, std::string>> roomA = {
        {"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"CLASSNAME", "Room A"}, {"SEND_MESSAGE", "Y"}};
};

// A link that comes while the alert of a failed login, or of a forced leave,
// is open logs in; the old alert answered afterwards neither ends the program
// nor opens the settings window over the new room.
TEST_F(GivenUpAttempt, AnOldAlertAnsweredAfterANewLinkLeavesTheNewRoom) {
    const struct {
        const char* name;
        int coreResult;  // of the first room's login
        bool forcedLeave;  // the first room's chair sends the user out
    } cases[] = {{"a login error that ends the program", -7, false},
                 {"a login error that opens the settings", -8, false},
                 {"a forced leave", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        bridge.results = {c.coreResult};
        duringAlert = [this] {
            postLink("9");
            runLoginQueues();
            ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
        };
        postLink("8");
        runLoginQueues();
        QString expected = QuorixUtils::GetMessageForLoginError(c.coreResult, bridge.connectionError);
        if (c.forcedLeave) {
            ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
            std::thread([this] { login().OnForceLeave("boss", "Boss"); }).join();
            runLoginQueues();
            expected = LocalizedFormat("dfMAINVIEW_ALERT_FORCE", QStringLiteral("Boss"));
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], expected);
        EXPECT_EQ(terminated, 0);
        EXPECT_EQ(controller->exitStatus(), 0);
        EXPECT_EQ(windows->settingWindowController(), nullptr);
        EXPECT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
        EXPECT_EQ(bridge.status(), 2);  // still in the new room
        EXPECT_EQ(login().roomId(), "9");
        EXPECT_NE(controller->headerView(), nullptr);
    }
}

// The settings window that a failed login's alert opened is still open when
// a link starts a login of its own. Closing it then only closes it, while the
// link's login is itself under way (logging in, as the failed one was) or
// once it is in its room: Cancel does not end the program and OK does not log
// in again over the link's login; what OK saved stays saved. The same for the
// window opened from the menu while a login is under way, no login having
// failed.
TEST_F(GivenUpAttempt, ASettingsWindowClosedDuringAnotherLoginLeavesThatLogin) {
    enum Opened { kByFailedLogin, kFromTheMenu };
    const struct {
        const char* name;
        const char* button;
        Opened opened;
        bool loginInItsRoom;  // the login under way has finished when the window closes
    } cases[] = {
        {"OK while the new login is under way", "buttonOk", kByFailedLogin, false},
        {"Cancel while the new login is under way", "buttonCancel", kByFailedLogin, false},
        {"OK once the new login is in its room", "buttonOk", kByFailedLogin, true},
        {"Cancel once the new login is in its room", "buttonCancel", kByFailedLogin, true},
        {"OK of the menu's window while a login is under way", "buttonOk", kFromTheMenu, false},
        {"Cancel of the menu's window while a login is under way", "buttonCancel", kFromTheMenu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const size_t loginsBefore = bridge.loginCount();
        if (c.opened == kByFailedLogin) {
            bridge.results = {-8};
            postLink("8");
            runLoginQueues();
            ASSERT_EQ(alerts.size(), 1u);
            ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGING_IN);
        }
        // The link's login is held after its core login, in the second room.
        sound.close();
        postLink("9");
        ASSERT_TRUE(runUntil([this] { return sound.waiting(); }));
        ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGING_IN);
        ASSERT_EQ(bridge.status(), 2);
        if (c.opened == kFromTheMenu) windows->launchSettingWindow();  // as the menu's Preferences does
        const QPointer<SettingWindowController> settings = windows->settingWindowController();
        ASSERT_FALSE(settings.isNull());
        if (c.loginInItsRoom) {
            sound.open();
            runLoginQueues();
            ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
        }
        const bool cameraOff = DataSaveManager::loadCameraOffAtStart();
        settings->window()->findChild<QAbstractButton*>("defaultCamOffCheckBox")->click();
        settings->window()->findChild<QAbstractButton*>(c.button)->click();
        dispatcher->runPending();
        EXPECT_EQ(windows->settingWindowController(), nullptr);

        sound.open();
        runLoginQueues();
        EXPECT_EQ(terminated, 0);
        // No further core login ended the second room's core.
        EXPECT_EQ(bridge.loginCount() - loginsBefore, c.opened == kByFailedLogin ? 2u : 1u);
        EXPECT_EQ(bridge.status(), 2);
        EXPECT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
        EXPECT_EQ(login().roomId(), "9");
        EXPECT_NE(controller->headerView(), nullptr);
        const bool saved = std::string(c.button) == "buttonOk";
        EXPECT_EQ(DataSaveManager::loadCameraOffAtStart(), saved ? !cameraOff : cameraOff);
    }
}

// The login of the first room is given up after its last check: it still
// sets up the sound and reports its success, which shows nothing of its room
// (no conference view, list window or many-meeting controls), neither before
// the next login clears the room nor after it.
TEST_F(GivenUpAttempt, ALateSuccessOfTheGivenUpLoginShowsNothingOfItsRoom) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> roomA;
        const char* window;  // what the first room opens at its entry
    } cases[] = {
        {"a room with the participant list",
         {{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"CLASSNAME", "Room A"}, {"USERLISTMODE", "Y"}},
         "listWindow"},
        {"a many-meeting room",
         {{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "2"}, {"CLASSNAME", "Room A"}, {"MAXPARTICIPANT", "50"}},
         "speakerBtnWindow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        setRoomA(c.roomA);
        firstLoginHeldAfterItsLastCheck();
        if (HasFatalFailure()) return;
        // The link: the first login is given up past its last check; the
        // next login waits before it clears the first room.
        bridge.nextLogin.close();
        postLink("9");
        dispatcher->runPending();
        sound.open();
        ASSERT_TRUE(waitFor([this] { return bridge.nextLogin.waiting(); }));
        ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);  // the given-up login got in
        dispatcher->runPending();  // its success
        EXPECT_EQ(controller->headerView(), nullptr);
        EXPECT_EQ(controller->footerView(), nullptr);
        EXPECT_FALSE(visibleWindows().contains(c.window));

        nextLoginEndsInRoomB();
        EXPECT_FALSE(visibleWindows().contains(c.window));
    }
}

// The connection drops just after a link came: the reconnect's step on the
// main thread runs after the link left the room. The window does not say it
// is reconnecting to the room the user left, and no login but the link's
// follows.
TEST_F(GivenUpAttempt, AReconnectAfterTheLinkChangesNothing) {
    postLink("8");
    runLoginQueues();
    ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
    bridge.nextLogin.close();
    postLink("9");
    login().OnError(3, 104, "lost");
    ASSERT_EQ(login().status(), LOGIN_STATUS_RECONNECTING);
    dispatcher->runPending();  // the link, then the reconnect's step
    EXPECT_FALSE(saysReconnecting());

    nextLoginEndsInRoomB();
    EXPECT_FALSE(saysReconnecting());
    EXPECT_EQ(bridge.loginCount(), 2u);
}

// Text-box lines and private messages of the first room that come while the
// link leaves it, before the next login has ended its core: no window opens
// for them and no line of them reaches the next room.
TEST_F(GivenUpAttempt, TheFirstRoomsChatAfterTheLinkOpensNoWindow) {
    for (const Timing& timing : kTimings) {
        SCOPED_TRACE(timing.name);
        open();
        firstLoginHeldAfterItsLastCheck();
        if (HasFatalFailure()) return;
        linkToRoomBWhileAnnSpeaks(timing);
        login().OnTextBoxData("ann", "Ann", "hello", "{}");
        login().OnTextBoxActive("ann", "Ann");
        login().OnMessage("ann", "Ann", "a word");
        dispatcher->runPending();
        EXPECT_FALSE(windows->hasTextBoxView());
        EXPECT_FALSE(windows->hasMessageWindow());

        nextLoginEndsInRoomB();
        EXPECT_FALSE(windows->hasTextBoxView());
        EXPECT_FALSE(windows->hasMessageWindow());
        EXPECT_TRUE(login().textBoxDataArry().empty());
        EXPECT_TRUE(login().messageDataArry().empty());
    }
}

// The first room's core events that would open a window, or ask or tell the
// user something, come while a link leaves the room, before the next login
// has ended its core: queued to the window before the link left the room, or
// sent after. Whether the user was in the room or its login was finishing,
// none of them shows anything, neither then nor in the next room, and none
// ends the next room.
TEST_F(GivenUpAttempt, TheFirstRoomsFeatureEventsAfterTheLinkShowNothing) {
    const struct {
        const char* name;
        std::function<void(LoginManager&)> send;
        std::function<bool()> shown;  // what the event shows in its room
    } events[] = {
        {"a questionnaire",
         [](LoginManager& l) { l.OnQuestionStart("ann", "Tea?", false, false, 2, {"yes", "no"}); },
         [this] { return windows->hasQuesAnswerWindow(); }},
        {"a document share", [](LoginManager& l) { l.OnDocShareStart("ann", "Ann"); },
         [this] { return windows->docShareWindow() != nullptr; }},
        {"a running document share's data",
         [](LoginManager& l) { l.OnDocShareData("ann", "Type: WEBESCORT_ACTIVE\r\nKey: 1\r\n\r\n"); },
         [this] { return windows->docShareWindow() != nullptr; }},
        {"another participant's share",
         [](LoginManager& l) { l.OnAPShareStart(0, 1, 800, 600, 0, 0, 800, 600, "ann", "Ann", "ann", "Ann"); },
         [this] { return windows->hasAPShareViewer(); }},
        {"a request to share the screen",
         [](LoginManager& l) { l.OnRecvFreeMessage(FREEMSG_AP_SHARE_REQUEST, "ann"); },
         [] { return alertShown(QStringLiteral("alert_id_as_request")); }},
        {"a change of the own devices",
         [](LoginManager& l) {
             l.OnRecvFreeMessageData(FREEMSG_REMOTE_STG_CHANGE_REQ, "ann", 1, "#TYPE=0\n#MICVOL=80\n");
         },
         [this] { return windows->remoteStgWindows().confirmAlert() != nullptr; }},
        {"a change of the own permissions", [](LoginManager& l) { l.OnUserPermissionCmd("ann", "me", 3, 1, 7, 1); },
         [this] { return noticeShown(QStringLiteral("alert_id_change_permission")); }},
        {"a request for the floor", [](LoginManager& l) { l.OnSpeechReserve("ann", "Ann", true, true); },
         [] { return alertShown(QStringLiteral("alert_id_speech_reserve")); }},
        {"a request to speak refused for the room's speaker limit",
         [](LoginManager& l) { l.OnManyMtgStartRes(3, 0, "me", "Me"); },
         [this] { return noticeShown(QStringLiteral("alert_id_manymtg_speech_err")); }},
        {"a forced leave", [](LoginManager& l) { l.OnForceLeave("boss", "Boss"); },
         [this] { return !alerts.empty() || terminated != 0; }},
    };
    for (const auto& e : events) {
        for (const FirstRoomState& state : kFirstRoomStates) {
            for (const Timing& timing : kTimings) {
                SCOPED_TRACE(std::string(e.name) + ", " + state.name + ", " + timing.name);
                open();
                setRoomA({{"SERVERIP", "127.0.0.1:23000"},
                          {"CATEGORY", "0"},
                          {"CLASSNAME", "Room A"},
                          {"OWNER", "me"},
                          {"DOCSHAREMODE", "Y"},
                          {"ASMODE", "Y"},
                          {"MODE_SMARTPHONE_AP_SHARE", "Y"},
                          {"MODE_REMOTESTG", "Y"},
                          {"MODE_REMOTESTG_USER_MESSAGE_BOX", "1"},
                          {"MODE_USER_PERMISSION", "Y"}});
                enterTheFirstRoom(state);
                if (HasFatalFailure()) return;
                linkToRoomBWhileAnnSpeaks(timing);
                std::thread([&] { e.send(login()); }).join();  // as a receive thread delivers it
                dispatcher->runPending();
                EXPECT_FALSE(e.shown()) << "before the next room";

                nextLoginEndsInRoomB();
                if (HasFatalFailure()) return;
                EXPECT_FALSE(e.shown()) << "in the next room";
                EXPECT_EQ(terminated, 0);
            }
        }
    }
}

// The first room, a many-meeting room, sends the outcome of the own request
// to speak after a link has left it, before the next login has ended its
// core; the chair had switched the microphone on from afar, so a request was
// out and the answer to the chair waited for it. Whether the user was in the
// room or its login was finishing, the outcome changes nothing: the
// microphone stays off, the own video is not recorded, and nothing goes to
// the room (neither an answer to its chair nor a change of the own video).
TEST_F(GivenUpAttempt, TheFirstRoomsOwnSpeakingAfterTheLinkChangesNothing) {
    const struct {
        const char* name;
        std::function<void(LoginManager&)> send;
    } events[] = {
        {"the own start", [](LoginManager& l) { l.OnManyMtgStart(0, 0, "me", "User One"); }},
        {"a refusal of the own request",
         [](LoginManager& l) { l.OnManyMtgStartRes(3, 0, "me", "User One"); }},
    };
    for (const auto& e : events) {
        for (const FirstRoomState& state : kFirstRoomStates) {
            SCOPED_TRACE(std::string(e.name) + ", " + state.name);
            open();
            setRoomA({{"SERVERIP", "127.0.0.1:23000"},
                      {"CATEGORY", "2"},
                      {"CLASSNAME", "Room A"},
                      {"OWNER", "chair"},
                      {"MAXPARTICIPANT", "50"},
                      {"MODE_MANY_MTG_SPEAKER", "5"},
                      {"MODE_REMOTESTG", "Y"},
                      {"RECORDING", "Y"},
                      {"MODE_MANY_MTG_REC_ONEUSER", "Y"},
                      {"MODE_AUTO_SAVE_REC", "1"}});
            enterTheFirstRoom(state);
            if (HasFatalFailure()) return;
            bridge.sent.clear();
            std::thread([this] {
                login().OnRecvFreeMessageData(FREEMSG_REMOTE_STG_CHANGE_REQ, "chair", 1,
                                              "#TYPE=0\n#MICONOFF=1\n");
            }).join();
            dispatcher->runPending();
            ASSERT_EQ(bridge.sent.list(), std::vector<std::string>{"manyStart"});
            linkToRoomBWhileAnnSpeaks(kTimings[1]);
            bridge.sent.clear();
            std::thread([&] { e.send(login()); }).join();  // as a receive thread delivers it
            dispatcher->runPending();
            EXPECT_FALSE(login().isMicOn());
            const LoginRecordingManager* recording = login().recordingManager();
            EXPECT_FALSE(recording && recording->isAutoRecStartSelfVideoForManyMtg())
                << "the own video is recorded";
            EXPECT_EQ(bridge.sent.list(), std::vector<std::string>{});

            nextLoginEndsInRoomB();
            if (HasFatalFailure()) return;
            EXPECT_EQ(terminated, 0);
        }
    }
}

}  // namespace
}  // namespace login_test
