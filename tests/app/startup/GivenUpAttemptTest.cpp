// What is left of a login or a room that a launch link gave up, in the
// conference window with the program's feature windows (a scripted bridge,
// the loopback web service, the main queue run by the test): the failed
// login's alert, the late success of a login given up after its last check,
// the lost connection's step that comes after the link, and the core events
// of the room that was left. None of them may touch the room the link leads
// to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <condition_variable>
#include <mutex>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "conference/MVFooterView.h"
#include "conference/MVHeaderView.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/ClientFeatures.h"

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
// there the next login waits while the test holds it.
struct GatedBridge : FakeBridge {
    int status() const override {
        if (!mainQueue().isCurrent()) nextLogin.pass();
        return FakeBridge::status();
    }
    mutable Gate nextLogin;
};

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

// A link that comes while the alert of a failed login is open logs in; the
// old alert answered afterwards neither ends the program nor opens the
// settings window over the new room.
TEST_F(GivenUpAttempt, AnOldLoginErrorAlertAnsweredAfterANewLinkLeavesTheNewRoom) {
    const struct {
        const char* name;
        int coreResult;
    } cases[] = {{"an error that ends the program", -7}, {"an error that opens the settings", -8}};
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
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], QuorixUtils::GetMessageForLoginError(c.coreResult, bridge.connectionError));
        EXPECT_EQ(terminated, 0);
        EXPECT_EQ(controller->exitStatus(), 0);
        EXPECT_EQ(windows->settingWindowController(), nullptr);
        EXPECT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
        EXPECT_EQ(bridge.status(), 2);  // still in the new room
        EXPECT_EQ(login().roomId(), "9");
        EXPECT_NE(controller->headerView(), nullptr);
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
    const struct {
        const char* name;
        bool beforeTheLeaving;  // queued to the window before the link left the room
    } cases[] = {{"queued before the room was left", true}, {"sent after the room was left", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        firstLoginHeldAfterItsLastCheck();
        if (HasFatalFailure()) return;
        login().OnStartSpeech(2, "ann", "Ann", "S0", true, true);
        dispatcher->runPending();
        bridge.nextLogin.close();
        postLink("9");
        if (!c.beforeTheLeaving) dispatcher->runPending();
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

}  // namespace
}  // namespace login_test
