// The conference window's side of application sharing against a recording
// sharer: the share button (rights, the screen, the room's options), the
// dialogue in which another participant asks the user to share, and the
// relay's sharing events handed to the sharer.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/session/FeatureTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/PopupUserMenu.h"
#include "conference/StartViewController.h"
#include "conference/WebinarManager.h"
#include "fixtures/app/XvfbSupport.h"
#include "platform/Alert.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

struct SharerLog {
    std::mutex mu;
    std::vector<std::string> calls;
    std::vector<LoginAPShareServerOptions> made;
    std::vector<bool> onMainThread;
    void add(std::string s) {
        std::lock_guard lock(mu);
        calls.push_back(std::move(s));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mu);
        return std::exchange(calls, {});
    }
};

struct RecordingSharer : quorix::test::StandInAPShareServer {
    explicit RecordingSharer(std::shared_ptr<SharerLog> log) : log(std::move(log)) {}
    void start(bool s, bool r) override {
        log->onMainThread.push_back(mainQueue().isCurrent());
        log->add("start " + std::to_string(s) + " " + std::to_string(r));
    }
    void stop(bool c, const std::optional<QString>& m) override {
        log->add("stop " + std::to_string(c) + (m ? " " + m->toStdString() : ""));
    }
    void onStartPermit(uint32_t v) override { log->add("permit " + std::to_string(v)); }
    void onStartRefuse(uint32_t v) override { log->add("refuse " + std::to_string(v)); }
    void onControlReq(uint32_t k, const QString& i, const QString&) override {
        log->add("controlReq " + std::to_string(k) + " " + i.toStdString());
    }
    void onControlRet() override { log->add("controlRet"); }
    void onControllChange(const QString&, const QString&, const QString& oi, const QString&, int s) override {
        log->add("controlChange " + oi.toStdString() + " " + std::to_string(s));
    }
    void onMouseEvent(uint16_t k, uint16_t x, uint16_t y) override {
        log->add("mouse " + std::to_string(k) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void onMouseWheelEvent(int d) override { log->add("wheel " + std::to_string(d)); }
    void onKeyEvent(uint32_t k, uint32_t u) override {
        log->add("key " + std::to_string(k) + " " + std::to_string(u));
    }
    void onClipBoardText(const QByteArray& t) override { log->add("clipboard " + t.toStdString()); }
    void checkOperatorRequester(const QString& i, const QString&) override {
        log->add("speechEnded " + i.toStdString());
    }
    std::shared_ptr<SharerLog> log;
};

// Points DISPLAY at a private Xvfb, or at nothing (a desktop without X).
class DisplayEnvironment {
public:
    explicit DisplayEnvironment(const QString& display) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (qEnvironmentVariableIsSet(name)) saved_[name] = qgetenv(name);
        if (display.isEmpty()) {
            qunsetenv("DISPLAY");
            qputenv("WAYLAND_DISPLAY", "wayland-0");
        } else {
            qputenv("DISPLAY", display.toUtf8());
            qunsetenv("WAYLAND_DISPLAY");
        }
    }
    ~DisplayEnvironment() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (saved_.count(name))
                qputenv(name, saved_[name]);
            else
                qunsetenv(name);
        }
    }

private:
    std::map<std::string, QByteArray> saved_;
};

// The viewer of another participant's share: it only has to exist.
struct SilentViewer : ConferenceAPShareViewer {
    void setDefaultDispMode(int) override {}
    void onStart(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const QString&,
                 const QString&, const QString&, const QString&, int64_t, int64_t) override {}
    void onStop(int, const QString&, const QString&) override {}
    void onShowRect(int, int, int, int, const QByteArray&, int) override {}
    void onResize(int, int, int, int) override {}
    void onKeyFrame(int, int, int, int) override {}
    void onControlRes(int, const QString&, const QString&) override {}
    void onControllChange(const QString&, const QString&, const QString&, const QString&, int64_t,
                          int64_t) override {}
    void onClipBoardText(const QByteArray&) override {}
    void activateWindow() override {}
    void changeOperationRequestStatus(int64_t) override {}
    QWidget* getAPShareViewForWebinar() const override { return nullptr; }
};

// The program's feature windows hand the floor's sharer hooks back to the
// controller's own sharer; these do the same.
struct SharerHookWindows : quorix::test::StandInFeatureWindows {
    explicit SharerHookWindows(std::function<StartViewController*()> controller)
        : controller(std::move(controller)) {}
    std::shared_ptr<ConferenceAPShareViewer> makeAPShareClient(bool, LoginManager*,
                                                               APShareClientViewAction*) override {
        return std::make_shared<SilentViewer>();
    }
    void launchAPShareWindow() override { controller()->launchAPShareWindow(); }
    bool hasAPShareSharer() const override { return controller()->apShareServer() != nullptr; }
    void checkOperatorRequester(const QString& id, const QString& name) override {
        if (auto sharer = controller()->apShareServer()) sharer->checkOperatorRequester(id, name);
    }
    void stopAPShare(const std::optional<QString>& message) override {
        controller()->stopAPShare(true, message);
    }
    void cancelAPShareRequest() override { controller()->cancelAPShareRequest(); }
    std::function<StartViewController*()> controller;
};

class StartViewControllerAppShareTest : public ConferenceWindowTest<SharerHookWindows, CommandBridge> {
protected:
    void make(const Config& config) {
        LoginManagerFeatures f;
        f.webinarManager = &WebinarManager::make;
        f.apShareServer = [this](LoginManager&, const LoginAPShareServerOptions& o,
                                 LoginAPShareServerViewAction*) {
            sharers->made.push_back(o);
            return std::make_unique<RecordingSharer>(sharers);
        };
        openWindow(std::move(f), [](StartViewController::Services& s) {
            s.savedMainFrame = [] { return QRectF(); };
            s.openUrl = [](const QString&) { return true; };
        });
        Config c = {{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}};
        c.insert(c.end(), config.begin(), config.end());
        logInWith(c);
        bridge.clearCommands();
    }
    ~StartViewControllerAppShareTest() override { closeWindow(); }
    // Presses the first button of the modal alert that the next call runs,
    // and remembers its text.
    void answerModalAlert() {
        QTimer::singleShot(0, [this] {
            if (Alert* alert = Alert::current()) {
                modalTexts.push_back(alert->box()->informativeText());
                alert->box()->buttons().first()->click();
            }
        });
    }
    AlertWindow* requestAlert() {
        const QString id = QStringLiteral("alert_id_as_request");
        for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
            if (w->alertIdentifier() == id) return w;
        return nullptr;
    }

    // A webinar room with the given owner, start layout and further keys.
    static Config webinarRoom(const Config& extra) {
        Config c = {{"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}};
        c.insert(c.end(), extra.begin(), extra.end());
        return c;
    }
    // A room and what the sharer is told in it.
    struct SharerCase {
        const char* what;
        Config config;
        std::vector<std::string> sharer;
    };

    // A room in whose user menus the user may ask others to share.
    const Config kRequestRoom = {{"CAPTAIN_FREE", "Y"},
                                 {"ASMODE", "Y"},
                                 {"MODE_SMARTPHONE_AP_SHARE", "Y"},
                                 {"MODE_AS_REQUIRE", "Y"}};
    std::shared_ptr<SharerLog> sharers = std::make_shared<SharerLog>();
    std::vector<QString> modalTexts;
    xvfb::Server xvfb;
};

TEST_F(StartViewControllerAppShareTest, TheShareButtonChecksTheRightsAndTheScreen) {
    ASSERT_FALSE(xvfb.display().isEmpty());
    struct Case {
        const char* what;
        Config config;
        bool display;
        std::vector<std::string> sharer;
        size_t warnings;
        bool refusedForTheScreen;
    };
    const Case cases[] = {
        {"allowed: the menu opens", {{"CAPTAIN_FREE", "Y"}}, true, {"start 0 0"}, 0, false},
        {"allowed with the automatic start",
         {{"CAPTAIN_FREE", "Y"}, {"AS_DESKTOP_AUTO_START", "Y"}},
         true,
         {"start 1 0"},
         0,
         false},
        {"no right to share in the room", {}, true, {}, 1, false},
        {"no X display: refused, nothing starts", {{"CAPTAIN_FREE", "Y"}}, false, {}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayEnvironment env(c.display ? xvfb.display() : QString());
        make(c.config);
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
        modalTexts.clear();
        if (c.refusedForTheScreen) answerModalAlert();
        controller->onClickFunctionMenu(HEADER_TAG_AP_SHARE);  // the feature windows pass it on
        runLoginQueues();
        EXPECT_EQ(sharers->take(), c.sharer);
        EXPECT_EQ(CommonAlert::sharedInstance().warningAlertArry().size(), c.warnings);
        EXPECT_EQ(modalTexts, c.refusedForTheScreen
                                  ? std::vector<QString>{LocalizedString("dfAS_PERMISSION_ERR_SCREEN_RECORD")}
                                  : std::vector<QString>{});
        EXPECT_EQ(controller->apShareServer() != nullptr, !c.sharer.empty());
    }
}

TEST_F(StartViewControllerAppShareTest, TheSharerGetsTheRoomsOptionsOnceAndTheMenuWhileSharing) {
    DisplayEnvironment env(xvfb.display());
    make({{"CAPTAIN_FREE", "Y"},
          {"AS_VIEWER_FULL_SCREEN", "Y"},
          {"AS_NOT_SELECT_APPLICATION", "Y"},
          {"MODE_AS_CONTROL_IGNORE", "Y"}});
    controller->launchAPShareWindow();
    ASSERT_EQ(sharers->made.size(), 1u);
    const LoginAPShareServerOptions& o = sharers->made.front();
    EXPECT_TRUE(o.isShowFullScreenMenu);
    EXPECT_TRUE(o.disableApplication);
    EXPECT_TRUE(o.isASControlIgnoreOption);
    EXPECT_FALSE(o.isWebinar);
    // The relay permitted the share: the button brings the menu forward.
    controller->loginManager()->OnASStartPermit(0);
    sharers->take();
    controller->launchAPShareWindow();
    EXPECT_EQ(sharers->take(), std::vector<std::string>{"start 0 0"});
    EXPECT_EQ(sharers->made.size(), 1u);
}

TEST_F(StartViewControllerAppShareTest, APermittedRequestStartsTheShareOnTheMainThread) {
    DisplayEnvironment env(xvfb.display());
    make({{"CAPTAIN_FREE", "Y"}});
    LoginManager& login = *controller->loginManager();
    login.OnRecvFreeMessage(10019u, "bob");
    runLoginQueues();
    AlertWindow* question = requestAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isTimerRunning()) << "an unanswered question closes by itself";
    ASSERT_EQ(question->buttons().size(), 2);
    question->buttons().at(0)->click();  // the left button: yes
    runLoginQueues();
    EXPECT_EQ(bridge.commands("free"), (std::vector<std::string>{"free 10020 bob", "free 10021 bob"}));
    EXPECT_EQ(requestAlert(), nullptr);

    login.OnRecvFreeMessage(10004u, "bob");
    EXPECT_TRUE(sharers->take().empty()) << "not on the receive thread";
    runLoginQueues();
    EXPECT_EQ(sharers->take(), std::vector<std::string>{"start 1 1"});
    EXPECT_EQ(sharers->onMainThread, std::vector<bool>{true});
}

// The user menu's request waits in a notice without a time limit whose
// Cancel withdraws it; the participant asked sees the withdrawal.
TEST_F(StartViewControllerAppShareTest, TheUserMenusRequestWaitsInANoticeThatCancelsIt) {
    // Without an X display the notices' desktop bus is not looked for through X.
    DisplayEnvironment env{QString()};
    make(kRequestRoom);
    LoginManager& login = *controller->loginManager();
    login.OnChangeOwner("me");  // the chair may ask anybody
    runLoginQueues();
    bridge.clearCommands();
    const auto bob = std::make_shared<UserInfo>("bob", "Bob", "S0");
    std::unique_ptr<PopupUserMenu> menu(controller->makePopupClientMenu(bob));
    MenuItem* item = menu->findItem(USER_MENU_APSHARE_REQUEST);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    runLoginQueues();
    EXPECT_EQ(bridge.commands("free"), std::vector<std::string>{"free 10019 bob"});
    EXPECT_EQ(login.apShareRequestStatus(), AS_REQUEST_SENT);
    AlertWindow* notice = requestAlert();
    ASSERT_NE(notice, nullptr) << "the waiting notice";
    EXPECT_EQ(notice->messageView()->text(), LocalizedFormat("dfCONFIG_APSHARE_REQESTING", QStringLiteral("Bob")));
    ASSERT_EQ(notice->buttons().size(), 1);
    EXPECT_EQ(notice->buttons().at(0)->text(), LocalizedString("dfCANCEL"));
    EXPECT_FALSE(notice->isTimerRunning()) << "it waits as long as the request does";

    // A second request while this one is pending asks nobody.
    controller->requestAPShare(std::make_shared<UserInfo>("carol", "Carol", "S0"), true);
    runLoginQueues();
    EXPECT_EQ(bridge.commands("free").size(), 1u);

    notice->buttons().at(0)->click();
    runLoginQueues();
    EXPECT_EQ(bridge.commands("free"), (std::vector<std::string>{"free 10019 bob", "free 10023 bob"}));
    EXPECT_EQ(requestAlert(), nullptr);
    EXPECT_EQ(login.apShareRequestStatus(), AS_REQUEST_NONE);

    // The other side: bob's request, then his withdrawal.
    bridge.clearCommands();
    login.OnRecvFreeMessage(10019u, "bob");
    runLoginQueues();
    ASSERT_NE(requestAlert(), nullptr);
    login.OnRecvFreeMessage(10023u, "bob");
    runLoginQueues();
    EXPECT_EQ(requestAlert(), nullptr) << "the question goes";
    // The notice comes once the desktop's notification service has answered or not.
    EXPECT_TRUE(processEventsUntil([this] {
        runLoginQueues();
        const QString id = QStringLiteral("alert_id_cancel_as_req");
        auto& alerts = CommonAlert::sharedInstance();
        return std::any_of(alerts.notificationArry().begin(), alerts.notificationArry().end(),
                           [&](const auto& r) { return r.alertId == id; }) ||
               std::any_of(alerts.infoAlertArry().begin(), alerts.infoAlertArry().end(),
                           [&](const auto& r) { return r.alertId == id; });
    })) << "the notice of the withdrawal";
    EXPECT_EQ(bridge.commands("free"), std::vector<std::string>{"free 10020 bob"}) << "no refusal follows";
    CommonAlert::sharedInstance().hideAllAlert();
    runLoginQueues();
}

// A participant who declines the user's request is named in the notice (by
// the room's list; by his id when the list does not know him); a
// participant who said yes but whose client cannot share after all (here:
// no screen to capture) tells the requester no instead of leaving him
// waiting.
TEST_F(StartViewControllerAppShareTest, ADeclinedRequestNamesTheParticipantAndARefusedStartIsAnswered) {
    // Without an X display the notice is the program's own card, and sharing is refused.
    DisplayEnvironment env{QString()};
    make(kRequestRoom);
    LoginManager& login = *controller->loginManager();
    login.OnChangeOwner("me");
    // The room's list: carol, then bob; dave is not in it.
    login.OnStartSpeech(2, "carol", "Carol", "S0", true, true);
    login.OnStartSpeech(3, "bob", "Bob", "S0", true, true);
    runLoginQueues();
    const auto noticeText = [&](const QString& id) -> std::optional<QString> {
        for (const auto& r : CommonAlert::sharedInstance().infoAlertArry())
            if (r.alertId == id && r.window != nullptr && r.window->alertMessage() != nullptr)
                return r.window->alertMessage()->text();
        return std::nullopt;
    };
    const QString rejected = QStringLiteral("alert_id_reject_as_req");
    struct Case {
        const char* what;
        const char* id;
        bool permittedFirst;
        const char* named;  // the name the notice gives
    };
    const Case cases[] = {
        {"bob said no", "bob", false, "Bob"},
        {"bob said yes, then could not share", "bob", true, "Bob"},
        {"dave, whom the room's list does not know, said no", "dave", false, "dave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QString::fromLatin1(c.id);
        CommonAlert::sharedInstance().hideAllAlert();
        runLoginQueues();
        // The user menu's participant carries a name of its own: the notice
        // takes the room list's.
        controller->requestAPShare(std::make_shared<UserInfo>(id, QStringLiteral("Asked"), "S0"), true);
        runLoginQueues();
        ASSERT_NE(requestAlert(), nullptr) << "the waiting notice";
        if (c.permittedFirst) {
            login.OnRecvFreeMessage(10021u, id);  // his yes: the start order goes to him
            runLoginQueues();
            const auto sent = bridge.commands("free");
            EXPECT_FALSE(sent.empty() || sent.back() != "free 10004 " + id.toStdString());
            EXPECT_NE(requestAlert(), nullptr) << "waiting for his share";
        }
        login.OnRecvFreeMessage(10022u, id);
        std::optional<QString> text;
        EXPECT_TRUE(processEventsUntil([&] {
            runLoginQueues();
            text = noticeText(rejected);
            return text.has_value();
        })) << "no notice of the refusal";
        EXPECT_EQ(text.value_or(QString()).toStdString(),
                  LocalizedFormat("dfCONFIG_APSHARE_REQ_REJECTED", QString::fromLatin1(c.named)).toStdString());
        EXPECT_EQ(requestAlert(), nullptr) << "the waiting notice stays after the refusal";
        EXPECT_EQ(login.apShareRequestStatus(), AS_REQUEST_NONE);
    }
    CommonAlert::sharedInstance().hideAllAlert();
    runLoginQueues();

    // The other side: the user says yes to carol, whose start order then
    // meets a room where the user may not share (no screen here either).
    bridge.clearCommands();
    login.OnRecvFreeMessage(10019u, "carol");
    runLoginQueues();
    AlertWindow* question = requestAlert();
    ASSERT_NE(question, nullptr);
    question->buttons().at(0)->click();
    runLoginQueues();
    answerModalAlert();
    login.OnRecvFreeMessage(10004u, "carol");
    runLoginQueues();
    EXPECT_TRUE(sharers->take().empty()) << "nothing starts";
    EXPECT_EQ(bridge.commands("free"),
              (std::vector<std::string>{"free 10020 carol", "free 10021 carol", "free 10022 carol"}))
        << "carol is told that the share does not come";
    CommonAlert::sharedInstance().hideAllAlert();
    runLoginQueues();
}

// The user's own request replaces a question still open or not yet shown:
// the asker is refused, and an answer left over changes nothing.
TEST_F(StartViewControllerAppShareTest, TheOwnRequestOutlivesAQuestionReceivedBeforeIt) {
    // Without an X display the notices' desktop bus is not looked for through X.
    DisplayEnvironment env{QString()};
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "the question was open" : "the question had not been shown yet");
        make(kRequestRoom);
        LoginManager& login = *controller->loginManager();
        login.OnRecvFreeMessage(10019u, "carol");
        if (shown) {
            runLoginQueues();
            ASSERT_NE(requestAlert(), nullptr);
        }
        controller->requestAPShare(std::make_shared<UserInfo>("bob", "Bob", "S0"), true);
        runLoginQueues();
        AlertWindow* notice = requestAlert();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->messageView()->text(),
                  LocalizedFormat("dfCONFIG_APSHARE_REQESTING", QStringLiteral("Bob")));
        EXPECT_EQ(login.apShareRequestStatus(), AS_REQUEST_SENT);
        login.permitRequestAPShare();  // a yes to carol's question, come late
        runLoginQueues();
        EXPECT_EQ(login.apShareRequestStatus(), AS_REQUEST_SENT);
        EXPECT_EQ(login.apShareRequesteeStr(), "bob");
        EXPECT_EQ(bridge.commands("free"),
                  (std::vector<std::string>{"free 10020 carol", "free 10022 carol", "free 10019 bob"}));
        CommonAlert::sharedInstance().hideAllAlert();
        runLoginQueues();
        closeWindow();
    }
}

TEST_F(StartViewControllerAppShareTest, AWithdrawnSharingRightStopsTheOwnShareOnly) {
    // The recording sharer needs no screen; without an X display the desktop
    // bus is not looked for through X either.
    DisplayEnvironment env{QString()};
    struct Case {
        const char* what;
        Config config;
        bool onRequest;  // the share runs because bob asked and the user agreed
        std::vector<std::string> sharer;
    };
    const Case cases[] = {
        {"the own share stops", {}, false, {"stop 1"}},
        {"a share on a permitted request keeps running", {}, true, {}},
        {"the room still lets everybody share", {{"CAPTAIN_FREE", "Y"}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.config);
        LoginManager& login = *controller->loginManager();
        if (c.onRequest) {
            login.OnRecvFreeMessage(10019u, "bob");
            runLoginQueues();
            login.permitRequestAPShare();
        }
        controller->startAPShare(true, c.onRequest);
        login.OnASStartPermit(0);
        runLoginQueues();
        sharers->take();
        controller->onPermissionChange({{1, false}});
        runLoginQueues();
        // The notice of the change comes once the desktop's notification
        // service has answered or not.
        EXPECT_TRUE(processEventsUntil([this] {
            runLoginQueues();
            const QString id = QStringLiteral("alert_id_change_permission");
            auto& alerts = CommonAlert::sharedInstance();
            return std::any_of(alerts.notificationArry().begin(), alerts.notificationArry().end(),
                               [&](const auto& r) { return r.alertId == id; }) ||
                   std::any_of(alerts.infoAlertArry().begin(), alerts.infoAlertArry().end(),
                               [&](const auto& r) { return r.alertId == id; });
        }));
        EXPECT_EQ(sharers->take(), c.sharer);
        CommonAlert::sharedInstance().hideAllAlert();
        runLoginQueues();
    }
}

TEST_F(StartViewControllerAppShareTest, AStopRequestLeavesTheWebinarOwnersMenuOnlyInASharingLayout) {
    DisplayEnvironment env{QString()};
    const SharerCase cases[] = {
        {"the owner in the video and shared-screen layout keeps the menu",
         webinarRoom({{"OWNER", "me"}, {"MODE_WEBINAR_STARTUP", "7"}}),
         {"stop 0"}},
        {"the owner in the whiteboard layout",
         webinarRoom({{"OWNER", "me"}, {"MODE_WEBINAR_STARTUP", "6"}}),
         {"stop 1"}},
        {"an attendee", webinarRoom({{"OWNER", "chair"}, {"MODE_WEBINAR_STARTUP", "7"}}), {"stop 1"}},
        {"a meeting", {{"OWNER", "me"}}, {"stop 1"}},
    };
    for (const SharerCase& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.config);
        controller->startAPShare(true, false);
        controller->loginManager()->OnASStartPermit(0);
        runLoginQueues();
        sharers->take();
        controller->onASStopRequest();
        EXPECT_EQ(sharers->take(), c.sharer);
        closeWindow();
    }
}

// When another participant's share ends, the webinar owner whose layout
// shows the sharing pane gets the own share back in it: started at once with
// the room's automatic start, else its menu; nobody else's share restarts.
TEST_F(StartViewControllerAppShareTest, AWatchedShareEndingGivesTheWebinarOwnersPaneBackToTheOwnShare) {
    DisplayEnvironment env{QString()};
    const SharerCase cases[] = {
        {"the owner in the video and shared-screen layout, automatic start",
         webinarRoom({{"OWNER", "me"}, {"MODE_WEBINAR_STARTUP", "7"}, {"AS_DESKTOP_AUTO_START", "Y"}}),
         {"start 1 0"}},
        {"the owner in the video and shared-screen layout: the menu",
         webinarRoom({{"OWNER", "me"}, {"MODE_WEBINAR_STARTUP", "7"}}),
         {"start 0 0"}},
        {"the owner in the whiteboard layout",
         webinarRoom({{"OWNER", "me"}, {"MODE_WEBINAR_STARTUP", "6"}, {"AS_DESKTOP_AUTO_START", "Y"}}),
         {}},
        {"an attendee",
         webinarRoom({{"OWNER", "chair"}, {"MODE_WEBINAR_STARTUP", "7"}, {"AS_DESKTOP_AUTO_START", "Y"}}),
         {}},
        {"a meeting", {{"OWNER", "me"}, {"AS_DESKTOP_AUTO_START", "Y"}}, {}},
    };
    for (const SharerCase& c : cases) {
        SCOPED_TRACE(c.what);
        Config config = c.config;
        config.emplace_back("MODE_SMARTPHONE_AP_SHARE", "Y");  // shares of others are watched
        make(config);
        LoginManager& login = *controller->loginManager();
        std::thread([&] { login.OnAPShareStart(0, 1, 800, 600, 0, 0, 800, 600, "ann", "Ann", "ann", "Ann"); })
            .join();
        runLoginQueues();
        ASSERT_NE(controller->apShareClient(), nullptr) << "Ann's share is watched";
        sharers->take();
        sharers->onMainThread.clear();
        std::thread([&] { login.OnAPShareStop(0, "ann", "Ann"); }).join();
        runLoginQueues();
        EXPECT_EQ(controller->apShareClient(), nullptr);
        EXPECT_EQ(sharers->take(), c.sharer);
        EXPECT_EQ(sharers->onMainThread, std::vector<bool>(c.sharer.size(), true));
        closeWindow();
    }
}

TEST_F(StartViewControllerAppShareTest, AnUnaskedStartOrderAsksTheUser) {
    DisplayEnvironment env(xvfb.display());
    make({{"CAPTAIN_FREE", "Y"}});
    controller->loginManager()->OnRecvFreeMessage(10004u, "mallory");
    runLoginQueues();
    EXPECT_TRUE(sharers->take().empty());
    AlertWindow* question = requestAlert();
    ASSERT_NE(question, nullptr);
    // Closing the question unanswered refuses.
    question->closeSelfWindow();
    runLoginQueues();
    EXPECT_EQ(bridge.commands("free"), std::vector<std::string>{"free 10022 mallory"});
    EXPECT_TRUE(sharers->take().empty());
    EXPECT_EQ(sharers->made.size(), 0u);
}

TEST_F(StartViewControllerAppShareTest, RelayEventsReachTheSharerOnceItExists) {
    DisplayEnvironment env(xvfb.display());
    make({{"CAPTAIN_FREE", "Y"}});
    auto events = [&] {
        controller->onASStartPermit(0);
        controller->onASControlReq(0, "bob", "Bob");
        controller->onAPShareControlChange("bob", "Bob", 0, true);
        controller->onASMouseEvent(513, 10, 20);
        controller->onASMouseWheelEvent(-120);
        controller->onASKeyEvent(0xff1b, 1);
        controller->onASClipBoardText("text");
        controller->onASControlRet();
        controller->onASStartRefuse(3);
    };
    events();  // no sharer yet: dropped
    EXPECT_EQ(sharers->made.size(), 0u);
    controller->launchAPShareWindow();
    sharers->take();
    events();
    EXPECT_EQ(sharers->take(), (std::vector<std::string>{
                                   "permit 0", "controlReq 0 bob", "controlChange bob 0", "mouse 513 10,20",
                                   "wheel -120", "key 65307 1", "clipboard text", "controlRet", "refuse 3"}));
    // A participant who loses the floor withdraws his control request.
    controller->onEndSpeech(std::make_shared<SpeakerInfo>(3, "bob", "Bob", "M0"));
    runLoginQueues();
    EXPECT_EQ(sharers->take(), std::vector<std::string>{"speechEnded bob"});
    // Another participant's share replaces the own one; a stop request stops it.
    controller->onAPShareStart(0, 1, 640, 480, 0, 0, 640, 480, "carol", "Carol", "carol", "Carol");
    controller->onASStopRequest();
    EXPECT_EQ(sharers->take(), (std::vector<std::string>{"stop 1", "stop 1"}));
}

}  // namespace
}  // namespace login_test
