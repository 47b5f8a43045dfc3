// The floor and the chair in the conference window: a logged-in window
// controller on a scripted bridge gets the login's floor events (as a core
// thread would hand them, run here on the test's thread) and answers them with
// notices, closed questions and the feature windows' steps, which a fake
// records.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <algorithm>

#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/FullSizeView.h"
#include "conference/MainViewController.h"
#include "conference/SpeakerBtnImageView.h"
#include "conference/SpeakerBtnWindowController.h"
#include "conference/SpeakerListView.h"
#include "conference/StartViewController.h"
#include "conference/SystemMenu.h"
#include "conference/WaitingListView.h"
#include "conference/WebinarManager.h"
#include "platform/Localization.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

// Answers the controller's "is it open" queries from four flags the tests set. It appends each
// window step to the fixture's log as a short string, so a test compares the whole sequence with
// one vector.
struct FloorWindows : quorix::test::StandInFeatureWindows {
    explicit FloorWindows(std::vector<std::string>& log) : log(log) {}
    bool isDocShareWindowOpen() const override { return docShareOpen; }
    void closeDocShareWindow() override { log.push_back("docshare.close"); }
    bool hasDocShareWebinarView() const override { return docShareView; }
    bool hasAPShareViewer() const override { return viewer; }
    void changeOperationRequestStatus(bool enable) override {
        log.push_back(std::string("viewer.request ") + (enable ? "1" : "0"));
    }
    bool hasAPShareSharer() const override { return sharer; }
    void checkOperatorRequester(const QString& id, const QString&) override {
        log.push_back("sharer.check " + id.toStdString());
    }
    void stopAPShare(const std::optional<QString>& message) override {
        // A stop without a message is logged as "apshare.stop -", which the own-end-of-speech test
        // counts.
        log.push_back("apshare.stop " + message.value_or("-").toStdString());
    }
    void cancelAPShareRequest() override { log.push_back("apshare.cancel"); }
    void closeRemoteStgWindows() override { log.push_back("remotestg.close"); }
    void closePermissionSetWindow() override { log.push_back("permission.close"); }
    void closeQuesAnswerWindow() override { log.push_back("quesanswer.close"); }
    void closeQuestionnaireWindow() override { log.push_back("ques.close"); }
    void closeQuesResultWindow() override { log.push_back("quesresult.close"); }
    void launchQuestionnaireWindow() override { log.push_back("ques.launch"); }
    void closeWebinarDocShareView() override { log.push_back("webinar.doc.close"); }
    void closeWebinarWhiteboard() override { log.push_back("webinar.wb.close"); }
    void closeAPShareForWebinar() override { log.push_back("webinar.ap.close"); }
    void closeListWindows() override { log.push_back("list.close"); }
    std::vector<std::string>& log;
    bool docShareOpen = false, docShareView = false, viewer = false, sharer = false;
};

// The bridge's room commands, recorded.
struct FloorBridge : FakeBridge {
    // Records every room command as a string and reports success. The exception is
    // `ManyMtgStartReq`, which still records its command but returns false while `failManyStart`
    // is set.
    bool StartDocShare() override { return add("docshare.start"); }
    bool SpeechNominate(int kind, const QString& id) override {
        return add("nominate " + std::to_string(kind) + " " + id.toStdString());
    }
    bool SpeechEnd(const QString& id) override { return add("speechend " + id.toStdString()); }
    bool ChangeOwner(const QString& id) override { return add("owner " + id.toStdString()); }
    bool SpeechReserve() override { return add("reserve"); }
    bool ManyMtgStartReq(const QString& id, const QString&) override {
        return add("many.start " + id.toStdString()) && !failManyStart;
    }
    bool ManyMtgStopSend(const QString& id, const QString&) override { return add("many.stop " + id.toStdString()); }
    bool SendFreeMessageData(uint32_t code, const QString& id, int value, const QString& data) override {
        return add("freemsg " + std::to_string(code) + " [" + id.toStdString() + "] " +
                   std::to_string(value) + " " + data.toStdString());
    }
    // All access to `commands` goes through `commandsMu`; `sent` returns a copy taken under the
    // lock, so a test can iterate it after the lock is released.
    bool add(std::string c) {
        std::lock_guard lock(commandsMu);
        commands.push_back(std::move(c));
        return true;
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(commandsMu);
        return commands;
    }
    void clearSent() {
        std::lock_guard lock(commandsMu);
        commands.clear();
    }
    std::mutex commandsMu;
    std::vector<std::string> commands;
    // The core cannot send a many-meeting start request.
    std::atomic<bool> failManyStart{false};
};

class FloorControlTest : public LoginTestBase {
protected:
    void start(const std::vector<std::pair<std::string, std::string>>& config,
               const QString& layout = "1:-1:0") {
        web.setConfig(config);
        StartViewController::Services s;
        s.makeLoginManager = [this, layout] {
            LoginManagerFeatures f;
            // The room's layout manager, holding the given text.
            // An empty text: a manager that holds none.
            f.webinarManager = [layout](LoginManager& login) -> std::unique_ptr<LoginWebinarManager> {
                if (layout.isEmpty()) return std::make_unique<quorix::test::StandInWebinarManager>();
                return WebinarManager::make(login);
            };
            return std::make_unique<LoginManager>(f, [this](QuorixInterface*) { return &bridge; });
        };
        auto w = std::make_unique<FloorWindows>(log);
        windows = w.get();
        s.windows = std::move(w);
        // Every modal alert is answered at once with its first button, so no question blocks the
        // test.
        s.runModalAlert = [](const QString&) { return AlertFirstButtonReturn; };
        s.terminate = [] {};
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        controller = std::make_unique<StartViewController>(std::move(s));
        controller->viewDidLoad();
        // Each call to `start` replaces the previous controller, which is how the table-driven
        // tests begin a fresh room per case.
        controller->launchAppScheme(LaunchLink(LinkFields(web.address(), "me")));
        settle();
        ASSERT_EQ(login()->status(), LOGIN_STATUS_LOGGED_IN);
        // The room's layout as the owner last sent it.
        if (!layout.isEmpty() && !login()->isOwner()) {
            login()->OnRecvFreeMessageData(FREEMSG_WEBINAR_WINSYNC, "chair", 0, layout);
            dispatcher->runPending();
        }
        // Clearing the log here leaves only the steps the test itself causes.
        log.clear();
    }
    // Drains the login's queue and the dispatcher before destroying the controller, so no queued
    // work runs against it after it is gone. The alerts live in the `CommonAlert` singleton and
    // would otherwise leak into the next test.
    ~FloorControlTest() override {
        if (controller) {
            login()->waitForLoginQueue();
            dispatcher->runPending();
            controller.reset();
        }
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
    }
    // Five rounds let work queued by one round (dispatcher, login queue, seminar list) be picked
    // up by the next. A chain longer than five rounds would be left pending.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            dispatcher->runPending();
            login()->waitForLoginQueue();
            login()->waitForSeminarList();
        }
        dispatcher->runPending();
    }
    // The login manager belongs to the controller, so after `controller.reset()` it is gone until
    // `start` runs again.
    LoginManager* login() { return controller->loginManager(); }
    // Looks for an open question window by its alert id in the shared `CommonAlert` list.
    static bool questionOpen(const QString& id) {
        for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
            if (w->alertIdentifier() == id) return true;
        return false;
    }
    // Returns the message text of the warning with the given id, or nothing when no such warning
    // is open.
    static std::optional<QString> warning(const QString& id) {
        for (InfoAlertWindow* w : CommonAlert::sharedInstance().warningAlertArry())
            if (w->alertIdentifier() == id) return w->alertMessage()->text();
        return std::nullopt;
    }
    // Notices appear after the desktop's answer whether it shows them.
    bool noticeShown(const QString& id) {
        // A notice may land in either the info list or the notification list depending on the
        // desktop's answer, so both are searched. The dispatcher is drained on every poll, for at
        // most 20000.
        return processEventsUntil(
            [&] {
                dispatcher->runPending();
                for (const auto& r : CommonAlert::sharedInstance().infoAlertArry())
                    if (r.alertId == id) return true;
                for (const auto& r : CommonAlert::sharedInstance().notificationArry())
                    if (r.alertId == id) return true;
                return false;
            },
            20000);
    }

    // Work posted to this dispatcher runs only when the test calls `runPending`, and time moves
    // only through `advance`, so timeouts are stepped exactly.
    ScopedManualDispatcher dispatcher;
    RoomWebService web;
    FloorBridge bridge;
    // `log` is declared before `controller` and so outlives it; `FloorWindows`, owned by the
    // controller, holds a reference to it.
    std::vector<std::string> log;
    FloorWindows* windows = nullptr;
    std::unique_ptr<StartViewController> controller;
};

// `CATEGORY` 0 with `OWNER` "me": a normal room in which the own user holds the chair.
const std::vector<std::pair<std::string, std::string>> kNormalRoom = {
    {"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "me"}};

TEST_F(FloorControlTest, LosingTheChairStopsAShareWithoutRightNamingTheNewOwner) {
    struct Case {
        const char* name;
        bool sharing, permittedRequest;
        std::vector<std::string> expected;
    };
    // The expected stop message names "Two", the display name of u2 taken from its speech. The
    // stop appears only in the case that shares without a permitted request.
    const std::string message =
        "apshare.stop " + LocalizedFormat("dfAPSHARE_STOPPED_CHANGE_OWNER", QString("Two")).toStdString();
    const std::vector<Case> cases = {
        {"own share without the right stops",
         true,
         false,
         {message, "remotestg.close", "permission.close", "ques.close", "quesresult.close"}},
        {"a share on a permitted request goes on",
         true,
         true,
         {"remotestg.close", "permission.close", "ques.close", "quesresult.close"}},
        {"nothing shared",
         false,
         false,
         {"remotestg.close", "permission.close", "ques.close", "quesresult.close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kNormalRoom);
        // u2 must be speaking so the change of owner can name the new chair.
        login()->OnStartSpeech(5, "u2", "Two", "S0", true, true);
        if (c.sharing) login()->OnASStartPermit(0);
        if (c.permittedRequest) {
            // u3 asked the user to share, and the user said yes.
            login()->OnRecvFreeMessage(10019u, "u3");
            settle();
            // The user grants u3's request, which is what lets the share go on after the chair
            // changes hands.
            login()->permitRequestAPShare();
        }
        // A hand-over question to u3 is opened first, so the test can see it withdrawn when the
        // chair goes to u2 instead.
        controller->showChangeOwnerAlert(UserInfo("u3", "Three", "S0"));
        dispatcher->runPending();
        ASSERT_TRUE(questionOpen("alert_id_change_owner"));
        login()->OnChangeOwner("u2");
        dispatcher->runPending();
        EXPECT_EQ(log, c.expected);
        // The former chair's open question about the chair goes with it.
        EXPECT_FALSE(questionOpen("alert_id_change_owner"));
        // Each case tears the room down and hides alerts, since the next `start` builds a new
        // controller while `CommonAlert` persists.
        controller.reset();
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
        log.clear();
    }
}

TEST_F(FloorControlTest, ANewWebinarChairTakesOverTheDocumentInTheDocumentLayouts) {
    struct Case {
        QString layout;
        bool viewOpen;
        bool takesOver;
    };
    // Per these cases, layouts whose middle field is 0 take over the document. Middle fields 2, 1
    // and -1, and a first field of 3, do not, and neither does any layout while a document view
    // already exists.
    const std::vector<Case> cases = {
        // The document layouts 2, 5 (both sides), 9 and 12.
        {"0:0:0", false, true},
        {"1:0:0", false, true},
        {"2:0:0", false, true},
        {"0:0:1", false, true},
        {"2:0:1", false, true},
        // Sharing, whiteboard, the video alone, text that reads as no layout.
        {"0:2:0", false, false},
        {"1:2:0", false, false},
        {"1:1:0", false, false},
        {"1:-1:1", false, false},
        {"3:0:0", false, false},
        // A document view is there already.
        {"1:0:0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.toStdString() + (c.viewOpen ? " with the view open" : ""));
        start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "chair"}, {"MODE_WEBINAR", "Y"}},
              c.layout);
        windows->docShareView = c.viewOpen;
        // Commands sent during entry are skipped by counting only those after this index.
        const auto before = bridge.sent().size();
        login()->OnChangeOwner("me");
        dispatcher->runPending();
        const std::vector<std::string> sent = bridge.sent();
        // `long(before)` turns the size into an iterator offset; exactly one `docshare.start` is
        // expected when the new chair takes over.
        EXPECT_EQ(std::count(sent.begin() + long(before), sent.end(), "docshare.start"), c.takesOver ? 1 : 0);
        controller.reset();
        dispatcher->runPending();
    }
}

// `USERLISTMODE` and `MODE_WEBINAR_RESERVE_BTN` are what make the hand and the list appear; the
// test without them checks the opposite.
const std::vector<std::pair<std::string, std::string>> kWebinarAttended = {
    {"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"},     {"OWNER", "chair"},
    {"MODE_WEBINAR", "Y"},           {"USERLISTMODE", "Y"}, {"MODE_WEBINAR_RESERVE_BTN", "Y"}};

TEST_F(FloorControlTest, TheWebinarOwnersSpeechBringsAndTakesTheHandTheListAndTheDeviceButtons) {
    start(kWebinarAttended);
    MVHeaderView* header = controller->headerView();
    ASSERT_NE(header, nullptr);
    // A button that cannot be found counts as disabled.
    const auto enabled = [&](const char* name) {
        auto* b = header->findChild<QPushButton*>(QString::fromLatin1(name));
        return b != nullptr && b->isEnabled();
    };
    // Sums three bools into 0 to 3, so one comparison checks the microphone, speaker and camera
    // buttons together.
    const auto devices = [&] {
        return int(enabled("headerMicButton")) + enabled("headerSpeakerButton") +
               enabled("headerCameraButton");
    };
    EXPECT_EQ(devices(), 0) << "an attendee's devices wait for the webinar";
    EXPECT_FALSE(enabled("headerButton1002"));
    EXPECT_EQ(controller->speakerBtnWindowController(), nullptr);

    // "chair" is the room's `OWNER`, so speech id 5 is the owner's; stopping id 5 later ends it.
    login()->OnStartSpeech(5, "chair", "Chair", "S0", true, true);
    dispatcher->runPending();
    ASSERT_NE(controller->speakerBtnWindowController(), nullptr);
    EXPECT_TRUE(controller->speakerBtnWindowController()->window()->isVisible());
    EXPECT_FALSE(controller->getSpeakerBtnStatusForWebinar());
    EXPECT_TRUE(enabled("headerButton1002"));
    EXPECT_EQ(devices(), 3);

    // Another participant's speech changes none of it.
    login()->OnStartSpeech(6, "u2", "Two", "S0", true, true);
    // Both of u2's events are queued before one drain, and neither may touch the hand or log any
    // window step.
    login()->OnStopSpeech(6);
    dispatcher->runPending();
    EXPECT_NE(controller->speakerBtnWindowController(), nullptr);
    // `log.front()` is printed only when the expectation fails, which means the log is non-empty.
    EXPECT_TRUE(log.empty()) << log.front();

    login()->OnStopSpeech(5);
    dispatcher->runPending();
    EXPECT_EQ(controller->speakerBtnWindowController(), nullptr);
    EXPECT_FALSE(enabled("headerButton1002"));
    EXPECT_EQ(devices(), 0);
    // The webinar's contents go with it; the open list windows close.
    EXPECT_EQ(log, (std::vector<std::string>{"webinar.doc.close", "webinar.wb.close", "webinar.ap.close",
                                             "list.close"}));
}

// Without the room's list and reserve keys the owner's speech brings no hand and leaves the
// microphone disabled. Its end closes the webinar contents but logs no list close.
TEST_F(FloorControlTest, WithoutTheRoomsKeysTheOwnersSpeechShowsNoHandAndNoList) {
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "chair"}, {"MODE_WEBINAR", "Y"}});
    login()->OnStartSpeech(5, "chair", "Chair", "S0", true, true);
    dispatcher->runPending();
    EXPECT_EQ(controller->speakerBtnWindowController(), nullptr);
    auto* mic = controller->headerView()->findChild<QPushButton*>("headerMicButton");
    ASSERT_NE(mic, nullptr);
    EXPECT_FALSE(mic->isEnabled());
    login()->OnStopSpeech(5);
    dispatcher->runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"webinar.doc.close", "webinar.wb.close", "webinar.ap.close"}));
}

TEST_F(FloorControlTest, TheHandAsksForTheFloorAndFollowsTheAttendeesOwnFloor) {
    start(kWebinarAttended);
    login()->OnStartSpeech(5, "chair", "Chair", "S0", true, true);
    dispatcher->runPending();
    SpeakerBtnWindowController* hand = controller->speakerBtnWindowController();
    ASSERT_NE(hand, nullptr);

    // A click raises the hand at once and asks for the floor.
    const auto before = bridge.sent().size();
    // The hand goes up synchronously on the click, before any answer, and exactly one reserve
    // command is sent.
    controller->speakerButtonAction();
    EXPECT_TRUE(controller->getSpeakerBtnStatusForWebinar());
    const std::vector<std::string> sent = bridge.sent();
    EXPECT_EQ(std::count(sent.begin() + long(before), sent.end(), "reserve"), 1);

    // The chair cancels the request: the hand goes down.
    login()->OnSpeechReserveCancel(2, "me");
    dispatcher->runPending();
    EXPECT_FALSE(controller->getSpeakerBtnStatusForWebinar());
    // Accepted, then given the floor: the hand stays up while it is held.
    login()->OnSpeechReserveResult(0);
    dispatcher->runPending();
    EXPECT_TRUE(controller->getSpeakerBtnStatusForWebinar());
    login()->OnSpeechNominate(0);
    dispatcher->runPending();
    EXPECT_TRUE(controller->getSpeakerBtnStatusForWebinar());
    login()->OnSpeechEnd();
    dispatcher->runPending();
    EXPECT_FALSE(controller->getSpeakerBtnStatusForWebinar());
    // Nomination and cancel notices stay in the shared alert lists unless hidden here.
    CommonAlert::sharedInstance().hideAllAlert();
}

TEST_F(FloorControlTest, AWebinarOwnerAnnouncesItsLayoutAtEntryAndNothingWithoutOne) {
    struct Case {
        const char* name;
        std::string owner;
        QString layout;
        std::vector<std::string> freeMessages;
    };
    // The owner's expected message carries 1:-1:0, not the 1:2:0 passed to `start`: for an owner
    // that text only chooses the real manager, and the manager's own state is what goes out. `[]`
    // shows an empty recipient id.
    const std::vector<Case> cases = {
        {"the owner's text goes to every participant", "me", "1:2:0", {"freemsg 10059 [] 0 1:-1:0"}},
        {"an owner without a text sends none", "me", "", {}},
        {"an attendee sends none", "chair", "1:2:0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", c.owner}, {"MODE_WEBINAR", "Y"}},
              c.layout);
        std::vector<std::string> freeMessages;
        for (const std::string& command : bridge.sent())
            if (command.rfind("freemsg 10059", 0) == 0) freeMessages.push_back(command);
        EXPECT_EQ(freeMessages, c.freeMessages);
        controller.reset();
        dispatcher->runPending();
        // The bridge is a fixture member shared by all cases, so its record is emptied between
        // them.
        bridge.clearSent();
    }
}

TEST_F(FloorControlTest, TheOwnersMenuLayoutGoesToTheRoomAndAReceivedOneIsNotSentBack) {
    const auto layoutMessages = [this] {
        std::vector<std::string> out;
        for (const std::string& command : bridge.sent())
            if (command.rfind("freemsg 10059", 0) == 0) out.push_back(command);
        return out;
    };
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "me"}, {"MODE_WEBINAR", "Y"}}, "1:2:0");
    bridge.clearSent();
    // The owner picks the third layout of the menu (mode 3, video only).
    controller->onSelectMenuItemFromWebinarMenu(2);
    dispatcher->runPending();
    // The message sent must carry exactly the text the manager holds after the choice, whatever
    // its format.
    const QString sent = login()->webinarManager()->strWinSync();
    EXPECT_EQ(layoutMessages(), std::vector<std::string>{"freemsg 10059 [] 0 " + sent.toStdString()});
    // After the choice, the manager's text converts back to the pair (false, 3).
    EXPECT_EQ(controller->getConvertFromStrWinSyncToModeForWebinar(), std::make_optional(std::make_pair(false, 3)));

    // A layout that arrives from the room is applied and not sent again.
    bridge.clearSent();
    const QString received = QStringLiteral("1:-1:0");
    // A layout received from "chair" replaces the held text, but applying it sends nothing back to
    // the room.
    login()->OnRecvFreeMessageData(FREEMSG_WEBINAR_WINSYNC, "chair", 0, received);
    dispatcher->runPending();
    EXPECT_EQ(login()->webinarManager()->strWinSync(), received);
    EXPECT_EQ(layoutMessages(), std::vector<std::string>{});
}

TEST_F(FloorControlTest, ConfirmationsCloseWhenTheirParticipantLosesTheFloor) {
    start(kNormalRoom);
    login()->OnStartSpeech(5, "u2", "Two", "S0", true, true);
    login()->OnStartSpeech(6, "u3", "Three", "S0", true, true);
    controller->showChangeOwnerAlert(UserInfo("u2", "Two", "S0"));
    controller->showForceLeaveAlert(UserInfo("u3", "Three", "S0"));
    dispatcher->runPending();
    ASSERT_TRUE(questionOpen("alert_id_change_owner"));
    ASSERT_TRUE(questionOpen("alert_id_force_leave"));

    // Ending u2's speech withdraws only the question about u2; the force-leave question about u3
    // stays until u3's speech ends.
    login()->OnStopSpeech(5);
    dispatcher->runPending();
    EXPECT_FALSE(questionOpen("alert_id_change_owner"));
    EXPECT_TRUE(questionOpen("alert_id_force_leave"));  // about someone else
    // The remembered hand-over target is cleared along with its question.
    EXPECT_FALSE(controller->selectedUserForChangeOwner());

    login()->OnStopSpeech(6);
    dispatcher->runPending();
    EXPECT_FALSE(questionOpen("alert_id_force_leave"));
}

TEST_F(FloorControlTest, AnotherParticipantsEndOfSpeechWithdrawsHisShareQuestions) {
    start(kNormalRoom);
    // With a sharer present, each end of speech makes the sharer re-check that participant as an
    // operator requester.
    windows->sharer = true;
    login()->OnStartSpeech(5, "u2", "Two", "S0", true, true);
    login()->OnStartSpeech(6, "u3", "Three", "S0", true, true);
    login()->requestAPShare("u2", true);  // the own request to u2 waits
    // u3 had no pending request, so its end only triggers the check. u2's end first cancels the
    // own waiting request to u2, then checks u2.
    login()->OnStopSpeech(6);
    dispatcher->runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"sharer.check u3"}));
    log.clear();
    login()->OnStopSpeech(5);
    dispatcher->runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"apshare.cancel", "sharer.check u2"}));
}

TEST_F(FloorControlTest, TheOwnEndOfSpeechWithdrawsWhatTheFloorGave) {
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "chair"}});
    // With a viewer present, gaining the floor enables its operation request and losing the floor
    // disables it again, after the own pending request is cancelled.
    windows->viewer = true;
    login()->OnSpeechNominate(0);
    dispatcher->runPending();
    EXPECT_TRUE(noticeShown("alert_id_speech_nominate"));
    EXPECT_EQ(log, (std::vector<std::string>{"viewer.request 1"}));
    log.clear();
    login()->requestAPShare("chair", true);
    login()->OnSpeechEnd();
    dispatcher->runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"apshare.cancel", "viewer.request 0"}));
    EXPECT_TRUE(noticeShown("alert_id_speech_cancel"));
}

// A seminar listener whose own tile is popped out gets the floor and loses it
// again: the window comes back each time where the user left it, and while
// the user speaks the reservation list offers neither request nor withdrawal.
TEST_F(FloorControlTest, TheOwnSeminarFloorKeepsThePoppedOutTileWhereItWasAndOffersNoRequest) {
    // `CATEGORY` 1 with "chair" as `OWNER`: a seminar in which the own user listens.
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "chair"}});
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    area->showSeminarList();
    WaitingListView* waiting = area->waitingListView();
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(waiting->requestButton()->isEnabled());
    const auto ownPopup = [&](const std::vector<FullSizeView*>& popups) -> FullSizeView* {
        for (FullSizeView* p : popups)
            if (p->videoInfo() == area->myVideo()) return p;
        return nullptr;
    };
    const auto speakerPopups = [&] {
        return area->popupVideoSeminarSpeakerList().value_or(std::vector<FullSizeView*>{});
    };

    area->popupVideo(area->myVideo(), MainViewController::POPUP_MODE_WINDOW);
    FullSizeView* listener = ownPopup(area->popupVideoList());
    ASSERT_NE(listener, nullptr);
    // The frame is moved away from any default, so matching it later proves the position was
    // carried over, not recomputed.
    const QRectF placed = listener->frame().translated(37, -21);  // the user moved it
    listener->setFrame(placed, true);

    // `settle` is used instead of a single drain because the nomination's effects also pass
    // through the login and seminar-list queues.
    login()->OnSpeechNominate(0);  // the chair gives the user the floor
    settle();
    EXPECT_EQ(ownPopup(area->popupVideoList()), nullptr);
    FullSizeView* speaker = ownPopup(speakerPopups());
    ASSERT_NE(speaker, nullptr) << "popped out again as a speaker";
    EXPECT_EQ(speaker->frame(), placed);
    EXPECT_TRUE(speaker->isVisible());
    EXPECT_TRUE(area->speakerListView()->doneButton()->isEnabled());
    EXPECT_FALSE(waiting->requestButton()->isEnabled());
    EXPECT_FALSE(waiting->cancelButton()->isEnabled());
    // Someone else's reservation changes the list, not what a speaker may do.
    login()->OnSpeechReserve("u3", "Three", true, true);
    settle();
    // u3's reservation adds one entry to the list but leaves both buttons disabled while the user
    // speaks.
    ASSERT_EQ(waiting->reserverList().size(), 1u);
    EXPECT_FALSE(waiting->requestButton()->isEnabled());
    EXPECT_FALSE(waiting->cancelButton()->isEnabled());

    // The tile is moved again as a speaker, so the listener's popup must come back at this newer
    // frame, not the first one.
    const QRectF moved = speaker->frame().translated(-50, 30);
    speaker->setFrame(moved, true);
    login()->OnSpeechEnd();
    settle();
    EXPECT_EQ(ownPopup(speakerPopups()), nullptr);
    listener = ownPopup(area->popupVideoList());
    ASSERT_NE(listener, nullptr) << "popped out again as a listener";
    EXPECT_EQ(listener->frame(), moved);
    // Returning to listening leaves the hidden-video button unchecked and re-enables only the
    // request button.
    EXPECT_FALSE(area->hiddenVideoViewBtn()->isChecked());
    EXPECT_TRUE(waiting->requestButton()->isEnabled());
    EXPECT_FALSE(waiting->cancelButton()->isEnabled());
    EXPECT_FALSE(area->speakerListView()->doneButton()->isEnabled());
}

TEST_F(FloorControlTest, TheOwnEndOfSpeechStopsTheOwnShare) {
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "chair"}});
    login()->OnSpeechNominate(0);
    dispatcher->runPending();
    // A start permit of 1 puts the own share into `AS_STATUS_SHARING`, which the assert confirms
    // before the floor is lost.
    login()->OnASStartPermit(1);
    ASSERT_EQ(login()->apShareStatus(), AS_STATUS_SHARING);
    log.clear();
    login()->OnSpeechEnd();
    dispatcher->runPending();
    // Exactly one message-less stop is expected; the full log is printed on failure.
    EXPECT_EQ(std::count(log.begin(), log.end(), "apshare.stop -"), 1) << ::testing::PrintToString(log);
}

TEST_F(FloorControlTest, AnswersToReservationsAndNominationsShowTheirWarnings) {
    struct Case {
        bool nomination;
        int code;
        std::optional<QString> text;  // none: no warning
    };
    // Reservation codes 1, 2, 3 and 7 and nomination codes 1 to 4 each show their own text. Code 0
    // shows no warning in either case, nor does nomination code 5.
    const std::vector<Case> cases = {
        {false, 1, LocalizedString("dfMAINVIEW_MSG_RES_RSV_MAXOVER")},
        {false, 2, LocalizedString("dfMAINVIEW_MSG_RES_RSV_RSVEXIST")},
        {false, 3, LocalizedString("dfMAINVIEW_MSG_RES_RSV_SPCEXIST")},
        {false, 7, LocalizedString("dfMAINVIEW_MSG_RES_RSV_SYSTEM_ERROR")},
        {false, 0, std::nullopt},
        {true, 1, LocalizedString("dfMAINVIEW_MSG_RES_SPC_NOEXIST")},
        {true, 2, LocalizedString("dfMAINVIEW_MSG_RES_SPC_NORSV")},
        {true, 3, LocalizedString("dfMAINVIEW_MSG_RES_SPC_ONSPC")},
        {true, 4, LocalizedString("dfMAINVIEW_MSG_RES_SPC_MAXOVER")},
        {true, 0, std::nullopt},
        {true, 5, std::nullopt},
    };
    // The results are fed to the controller directly, so the room only has to exist; the own user
    // owns this seminar.
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "me"}});
    for (const Case& c : cases) {
        SCOPED_TRACE((c.nomination ? "nomination " : "reservation ") + std::to_string(c.code));
        const QString id = c.nomination ? "alert_id_seminar_nominate_err" : "alert_id_seminar_reserve_err";
        if (c.nomination) {
            controller->onSpeechNominateResult(c.code);
        } else {
            controller->onSpeechReserveResult(c.code);
        }
        dispatcher->runPending();
        EXPECT_EQ(warning(id), c.text);
        // A successful reservation shows a notice instead of a warning.
        if (!c.nomination && c.code == 0) {
            EXPECT_TRUE(noticeShown("alert_id_speech_reserve_ok"));
        }
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
    }
}

// Only a chair in a normal room, clicking another participant's software tile, with nothing shared
// and no confirmation open, gets the hand-over question. Sharing gives a warning instead, and
// every other case gives nothing.
TEST_F(FloorControlTest, AStatusMarkClickOffersTheChairOnlyWhereItMay) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> config;
        QString targetId, targetType;
        bool confirmationOpen, sharing;
        const char* expected;  // "question", "warning" or "nothing"
    };
    const auto normal = kNormalRoom;
    // `CAPTAIN_FREE` set to Y is the only difference from the normal room.
    auto captainFree = kNormalRoom;
    captainFree.push_back({"CAPTAIN_FREE", "Y"});
    const std::vector<Case> cases = {
        {"another participant", normal, "u2", "S0", false, false, "question"},
        {"while sharing", normal, "u2", "S0", false, true, "warning"},
        {"the own tile", normal, "me", "S0", false, false, "nothing"},
        {"a hardware terminal", normal, "u2", "H0", false, false, "nothing"},
        {"a room without chair", captainFree, "u2", "S0", false, false, "nothing"},
        {"a seminar room",
         {{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "me"}},
         "u2",
         "S0",
         false,
         false,
         "nothing"},
        {"not the chair",
         {{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "u9"}},
         "u2",
         "S0",
         false,
         false,
         "nothing"},
        {"a confirmation is open", normal, "u2", "S0", true, false, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.config);
        if (c.sharing) login()->OnASStartPermit(0);
        // An open confirmation about u7 must keep u7 as the selected user, so a click on u2
        // neither replaces it nor opens a new question.
        if (c.confirmationOpen) controller->showChangeOwnerAlert(UserInfo("u7", "Seven", "S0"));
        dispatcher->runPending();
        controller->onClickVideoStatus(std::make_shared<UserInfo>(c.targetId, "Target", c.targetType));
        dispatcher->runPending();
        // A question counts as offered when the controller's selected hand-over user is the
        // clicked participant.
        const bool question = controller->selectedUserForChangeOwner() &&
                              *controller->selectedUserForChangeOwner() == c.targetId;
        EXPECT_EQ(question, std::string(c.expected) == "question");
        EXPECT_EQ(warning("alert_id_disable_during_as").has_value(), std::string(c.expected) == "warning");
        controller.reset();
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
    }
}

// The chair's questions about the floor and the chair, as the window opens
// them (a participant's request for the floor from the login, the hand-over
// from a click on a tile's status mark): the message is centred across the
// window above the buttons, and the buttons keep clear of the window's bottom
// and right edges, of each other and of the message. Each question is
// grabbed as the user sees it.
TEST_F(FloorControlTest, TheChairsQuestionsKeepTheirButtonsClearOfTheEdgesAndTheirMessageCentred) {
    const struct {
        const char* name;
        const char* alertId;
        std::function<void()> open;
    } questions[] = {
        {"floor-request", "alert_id_speech_reserve",
         [this] { login()->OnSpeechReserve("u2", "Two", true, true); }},
        {"chair-hand-over", "alert_id_change_owner",
         [this] { controller->onClickVideoStatus(std::make_shared<UserInfo>("u2", "Two", "S0")); }},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.name);
        start(kNormalRoom);
        // u2 speaks in both cases, since the hand-over is offered from its status mark and its
        // floor request needs a speaking room.
        login()->OnStartSpeech(5, "u2", "Two", "S0", true, true);
        dispatcher->runPending();
        q.open();
        dispatcher->runPending();
        AlertWindow* alert = nullptr;
        for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
            if (w->alertIdentifier() == q.alertId) alert = w;
        ASSERT_NE(alert, nullptr);
        ASSERT_NE(alert->window(), nullptr);
        // All geometry is compared in the content view's coordinates.
        QWidget* content = alert->window()->contentView();
        const QRect area = content->rect();
        ASSERT_EQ(alert->buttons().size(), 2);
        QLabel* message = alert->messageView();
        const QRect text = message->geometry();
        EXPECT_NEAR(text.center().x(), area.center().x(), 1) << "the message's box is off-centre";

        std::vector<QRect> buttons;
        for (QPushButton* b : alert->buttons()) buttons.push_back(b->geometry());
        // After sorting by x, `front` is the leftmost button and `back` the rightmost, which the
        // edge and gap checks rely on.
        std::sort(buttons.begin(), buttons.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        for (const QRect& b : buttons) {
            // `QRect::bottom` and `right` are inclusive (top + height - 1), so the margins are
            // measured from the last pixel row or column.
            EXPECT_GE(area.bottom() - b.bottom(), 8) << "a button close to the bottom edge";
            EXPECT_GE(b.top() - text.bottom(), 4) << "a button close to the message";
            EXPECT_GE(b.height(), 18);
        }
        EXPECT_GE(area.right() - buttons.back().right(), 5) << "a button close to the right edge";
        EXPECT_GE(buttons.back().left() - buttons.front().right(), 8) << "the buttons touch";

        // What the window shows: the message's letters centred across the
        // window, clear of the buttons.
        alert->window()->show();
        // Events are processed so the window is laid out and painted before the grab.
        processEventsFor(50);
        const QImage shot = alert->window()->grab().toImage();
        // The grab is saved under the build directory for a person to look at; the checks below
        // use only the in-memory image.
        QDir().mkpath(QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots"));
        shot.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots/%1-question.png").arg(q.name));
        // The message's ink is the bounding box of pixels darker than gray 110 above the buttons'
        // top edge, taken to be the text's letters.
        QRect ink;
        for (int y = 0; y < buttons.front().top(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 110) ink = ink.united(QRect(x, y, 1, 1));
        ASSERT_FALSE(ink.isEmpty());
        // The letters, not just the label box, must be centred within 3 pixels, and must end at
        // least 6 pixels above the buttons.
        EXPECT_NEAR(ink.center().x(), shot.width() / 2.0, 3) << "the message's text is off-centre";
        EXPECT_GE(buttons.front().top() - ink.bottom(), 6) << "the message's text touches the buttons";
        EXPECT_GE(ink.top(), 15);

        controller.reset();
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
    }
}

// In a many-meeting room the own speaking is asked for from the speak button,
// the status bar's menu or the header's microphone and starts when the relay
// says so; it stops at once. The speak button, the status-bar item, the
// header's microphone and the own tile's meter show it all along.
TEST_F(FloorControlTest, TheOwnManyMeetingSpeechShowsOnEveryMicrophoneControl) {
    // `CATEGORY` 2 is a many-meeting room; the speak button and the status bar exist from entry,
    // unlike the webinar hand.
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "2"}, {"OWNER", "chair"},
           {"MODE_MANY_MTG_SPEAKER", "5"}});
    SpeakerBtnWindowController* button = controller->speakerBtnWindowController();
    SystemMenu* statusBar = controller->systemMenu();
    auto* mic = controller->headerView()->findChild<QPushButton*>("headerMicButton");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(statusBar, nullptr);
    ASSERT_NE(mic, nullptr);
    MainViewController* area = controller->mainViewController();
    ASSERT_NE(area, nullptr);
    VideoView* own = area->myVideo()->video();
    const QList<QAction*> items = statusBar->menu()->actions();
    // The status-bar menu holds two items, ON at index 0 and OFF at index 1, checked opposite to
    // each other.
    ASSERT_EQ(items.size(), 2);

    const auto settleAll = [&] {
        // Device commands are flushed first so that what a control asked for reaches the bridge
        // before the queues settle.
        controller->flushDeviceCommands();
        settle();
    };
    const auto clickButton = [&] { sendClick(button->imageView(), Qt::LeftButton, QPoint(10, 10)); };
    const auto relay = [&](bool startSpeech, const char* id) {
        if (startSpeech)
            login()->OnManyMtgStart(0, 0, id, id);
        else
            login()->OnManyMtgStop(0, 0, id, id);
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> sent;
        bool speaking;
    } steps[] = {
        {"the speak button asks", clickButton, {"many.start me"}, false},
        {"the relay starts the own speech", [&] { relay(true, "me"); }, {}, true},
        {"another participant starts", [&] { relay(true, "u2"); }, {}, true},
        {"the speak button stops", clickButton, {"many.stop me"}, false},
        {"the relay's stop", [&] { relay(false, "me"); }, {}, false},
        {"the status bar's ON asks", [&] { items[0]->trigger(); }, {"many.start me"}, false},
        {"the relay starts it", [&] { relay(true, "me"); }, {}, true},
        {"ON while speaking", [&] { items[0]->trigger(); }, {}, true},
        {"the status bar's OFF stops", [&] { items[1]->trigger(); }, {"many.stop me"}, false},
        {"the relay's stop again", [&] { relay(false, "me"); }, {}, false},
        {"OFF while silent", [&] { items[1]->trigger(); }, {}, false},
        {"the header's microphone asks", [&] { mic->click(); }, {"many.start me"}, false},
        {"the relay starts it once more", [&] { relay(true, "me"); }, {}, true},
        {"the header's microphone stops", [&] { mic->click(); }, {"many.stop me"}, false},
        {"the last stop", [&] { relay(false, "me"); }, {}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        bridge.clearSent();
        // Each step starts from an empty command record, so `sent` must equal exactly what that
        // step alone sent.
        step.act();
        settleAll();
        EXPECT_EQ(bridge.sent(), step.sent);
        EXPECT_EQ(login()->isMicOn(), step.speaking);
        EXPECT_EQ(button->getSpeakerBtnStatus(), step.speaking);
        EXPECT_EQ(button->shownImage(), step.speaking ? "speaker_on" : "speaker_off");
        EXPECT_EQ(statusBar->imageName(), step.speaking ? "statusbar_speaker_on" : "statusbar_speaker_off");
        EXPECT_EQ(items[0]->isChecked(), step.speaking);
        EXPECT_EQ(items[1]->isChecked(), !step.speaking);
        EXPECT_EQ(mic->property("on").toBool(), step.speaking);
        EXPECT_EQ(own->audioMeterStatus(), step.speaking ? VIDEO_METER_DEFAULT : VIDEO_METER_HIDDEN);
    }
}

// Speaking is asked for once until the relay answers, however many controls
// ask meanwhile (a double click, ON twice, the header's microphone with the
// speak button); whatever the relay repeats, the own user speaks once, in one
// tile, and one stop ends it.
TEST_F(FloorControlTest, OneManyMeetingStartRequestAtATimeAndOneSpeakerEntryAndTile) {
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "2"}, {"OWNER", "chair"},
           {"MODE_MANY_MTG_SPEAKER", "5"}});
    SpeakerBtnWindowController* button = controller->speakerBtnWindowController();
    auto* mic = controller->headerView()->findChild<QPushButton*>("headerMicButton");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(controller->systemMenu(), nullptr);
    ASSERT_NE(mic, nullptr);
    QAction* on = controller->systemMenu()->menu()->actions().value(0);
    ASSERT_NE(on, nullptr);
    const auto settleAll = [&] {
        controller->flushDeviceCommands();
        settle();
    };
    const auto clickButton = [&] { sendClick(button->imageView(), Qt::LeftButton, QPoint(10, 10)); };
    const auto starts = [&] {
        const std::vector<std::string> sent = bridge.sent();
        return std::count(sent.begin(), sent.end(), "many.start me");
    };
    // The own entries in the speaker list, and the own tile's places among
    // the speakers: in the area's list and in the speakers' grid.
    const auto entries = [&] {
        // Counts the own user's entries in the login's many-meeting speaker list, with a missing
        // list counting as zero.
        const auto many = login()->userListInfo()->manySpeakerList().value_or(std::vector<SpeakerInfoRef>{});
        return std::count_if(many.begin(), many.end(),
                             [](const SpeakerInfoRef& s) { return s->userId() == "me"; });
    };
    using Tiles = std::pair<std::ptrdiff_t, std::ptrdiff_t>;
    const auto tiles = [&] {
        MainViewController* area = controller->mainViewController();
        const auto list = area->manySpeakerVideoList().value_or(std::vector<VideoInfo*>{});
        const auto& shown = area->manyMtgSpeakerView()->elements();
        QWidget* own = area->myVideo()->video();
        return Tiles(std::count(list.begin(), list.end(), area->myVideo()),
                     std::count(shown.begin(), shown.end(), own));
    };

    const struct {
        const char* what;
        std::function<void()> ask;
    } askers[] = {
        {"a double click on the speak button", [&] { clickButton(), clickButton(); }},
        {"ON chosen twice", [&] { on->trigger(), on->trigger(); }},
        {"the header's microphone and the speak button", [&] { mic->click(), clickButton(); }},
        {"the speak button and the header's microphone", [&] { clickButton(), mic->click(); }},
    };
    for (const auto& asker : askers) {
        SCOPED_TRACE(asker.what);
        bridge.clearSent();
        asker.ask();
        settleAll();
        // Two asks before any answer still send only one start request.
        EXPECT_EQ(starts(), 1);
        EXPECT_FALSE(login()->isMicOn());
        // The relay starts the own speech, and tells it once more.
        login()->OnManyMtgStartRes(0, 0, "me", "me");
        login()->OnManyMtgStart(0, 0, "me", "me");
        login()->OnManyMtgStart(0, 0, "me", "me");
        settleAll();
        EXPECT_TRUE(login()->isMicOn());
        EXPECT_EQ(entries(), 1);
        EXPECT_EQ(tiles(), Tiles(1, 1));
        // One stop ends it all.
        clickButton();
        login()->OnManyMtgStop(0, 0, "me", "me");
        settleAll();
        EXPECT_FALSE(login()->isMicOn());
        EXPECT_EQ(entries(), 0);
        EXPECT_EQ(tiles(), Tiles(0, 0));
        EXPECT_EQ(button->shownImage(), "speaker_off");
    }

    // A speaker list that names the own user again adds nothing either.
    login()->OnManyMtgStart(0, 0, "me", "me");
    // A speaker list that names "me" after a start adds no second entry.
    login()->OnManyListRes(0, 0, {"me"}, {"me"});
    settleAll();
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(tiles(), Tiles(1, 1));
    login()->OnManyMtgStop(0, 0, "me", "me");
    settleAll();
    EXPECT_EQ(entries(), 0);

    // What ends a request without a start: the button asks again after it.
    // Only a relay that answers neither way in time is reported as silent;
    // the time for an answer that runs out after another end tells nothing.
    const QString noAnswer = QStringLiteral("alert_id_manymtg_speech_no_answer");
    const struct {
        const char* what;
        bool sendFails;
        std::function<void()> end;
        bool unanswered;
    } enders[] = {
        {"the relay's refusal", false, [&] { login()->OnManyMtgStartRes(3, 0, "me", "me"); }, false},
        {"a request that could not be sent", true, [] {}, false},
        {"a new launch that ends the room", false,
         [&] { controller->launchAppScheme(LaunchLink(LinkFields(web.address(), "me"))); }, false},
        {"a lost connection", false, [&] { login()->OnError(1, 2, ""); }, false},
        {"no answer in time", false, [] {}, true},
    };
    for (const auto& ender : enders) {
        SCOPED_TRACE(ender.what);
        // Only this case's click fails to send; the flag is reset at once so later clicks in the
        // same case succeed.
        bridge.failManyStart = ender.sendFails;
        clickButton();
        settleAll();
        bridge.failManyStart = false;
        ender.end();
        settleAll();
        // Just short of the time for an answer nothing is told; then the wait is over.
        dispatcher->advance(LoginManager::kManyStartAnswerWait - std::chrono::milliseconds(1));
        settleAll();
        EXPECT_FALSE(warning(noAnswer).has_value());
        dispatcher->advance(std::chrono::milliseconds(1));
        settleAll();
        // Even the relaunch case must end logged in again before the controls are checked.
        ASSERT_EQ(login()->status(), LOGIN_STATUS_LOGGED_IN);
        EXPECT_EQ(warning(noAnswer).value_or("(none)").toStdString(),
                  (ender.unanswered ? LocalizedString("dfMANYMTG_ERROR_NO_ANSWER") : "(none)").toStdString());
        CommonAlert::sharedInstance().hideAllAlert();
        // The speak button is looked up again, since a relaunch may give the controller a new one.
        button = controller->speakerBtnWindowController();
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(login()->isMicOn());
        EXPECT_EQ(button->shownImage(), "speaker_off");
        EXPECT_EQ(controller->systemMenu()->imageName(), "statusbar_speaker_off");
        bridge.clearSent();
        clickButton();
        settleAll();
        // After any of these ends the button may ask again, and exactly one start goes out.
        EXPECT_EQ(starts(), 1);
        // The relay's start and stop leave the room silent for the next case.
        login()->OnManyMtgStart(0, 0, "me", "me");
        login()->OnManyMtgStop(0, 0, "me", "me");
        settleAll();
    }

    // A refused request and one asked later: the time of the first (and of
    // the last case's) running out ends nothing of the second, whose own does.
    const auto half = LoginManager::kManyStartAnswerWait / 2;
    clickButton();
    settleAll();
    login()->OnManyMtgStartRes(3, 0, "me", "me");
    dispatcher->advance(half);
    settleAll();
    clickButton();
    settleAll();
    dispatcher->advance(half);
    settleAll();
    bridge.clearSent();
    clickButton();
    settleAll();
    EXPECT_EQ(starts(), 0);
    EXPECT_FALSE(warning(noAnswer).has_value());
    dispatcher->advance(half);
    settleAll();
    EXPECT_TRUE(warning(noAnswer).has_value());
}

TEST_F(FloorControlTest, MenuChoicesReachTheLogin) {
    start({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"OWNER", "me"}, {"QUESTION", "Y"}});
    login()->OnSpeechReserve("u2", "Two", true, true);
    dispatcher->runPending();
    ASSERT_TRUE(questionOpen("alert_id_speech_reserve"));  // the chair is asked
    const auto u2 = std::make_shared<UserInfo>("u2", "Two", "S0");
    // The returned menu is owned by the test, hence the `unique_ptr`.
    std::unique_ptr<PopupUserMenu> menu(controller->makePopupClientMenu(u2));
    ASSERT_NE(menu->findItem(USER_MENU_NOMINATE), nullptr);
    // While u2 waits on a floor request, the nominate item reads as the allow text.
    EXPECT_EQ(menu->findItem(USER_MENU_NOMINATE)->text(), LocalizedString("dfALLOW"));
    menu->findItem(USER_MENU_NOMINATE)->trigger();
    dispatcher->runPending();
    // Giving the floor to the participant answers his request too.
    EXPECT_FALSE(questionOpen("alert_id_speech_reserve"));

    login()->OnStartSpeech(7, "u3", "Three", "S0", true, true);
    menu.reset(controller->makePopupSpeakerMenu(std::make_shared<UserInfo>("u3", "Three", "S0")));
    ASSERT_NE(menu->findItem(USER_MENU_STOP_NOMINATE), nullptr);
    // The speaker menu's stop item for u3 sends its speech end.
    menu->findItem(USER_MENU_STOP_NOMINATE)->trigger();

    menu.reset(controller->makePopupSpeakerMenu(std::make_shared<UserInfo>("me", "Me", "S0")));
    // The own speaker menu is a self menu; its questionnaire item opens the window without sending
    // anything to the room.
    ASSERT_TRUE(menu->isSelfMenu());
    menu->findItem(USER_MENU_QUESTIONNAIRE)->trigger();
    // The comparison covers every command since entry, so entry into this room must have sent none
    // of the recorded commands.
    EXPECT_EQ(bridge.sent(), (std::vector<std::string>{"nominate 1 u2", "speechend u3"}));
    EXPECT_EQ(log, std::vector<std::string>{"ques.launch"});
}

}  // namespace
}  // namespace login_test
