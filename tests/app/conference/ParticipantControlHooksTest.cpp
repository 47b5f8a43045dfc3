// The conference window's side of remote settings and permissions, against a
// recording stand-in for the feature windows: the notice of a change of the
// user's own grants and what a withdrawn right closes, the rights that gate
// the remote-settings and permission windows, and the windows that close when
// the user loses the chair.
#include <QLabel>
#include <atomic>
#include <thread>

#include "ConferenceWindowTestSupport.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

struct RecordingControlWindows : quorix::test::StandInFeatureWindows {
    void launchRemoteStgOneWindow(const UserInfoRef& user, bool needReq) override {
        log.push_back("one " + user->userId().toStdString() + (needReq ? " ask" : ""));
    }
    void launchRemoteStgAllWindow(bool needReq) override { log.push_back(needReq ? "all ask" : "all"); }
    void closeRemoteStgWindows() override { log.push_back("closeRemoteStg"); }
    void launchUserPermissionSetWindow(bool showAlert) override {
        log.push_back(showAlert ? "permission alert" : "permission");
    }
    void closePermissionSetWindow() override { log.push_back("closePermission"); }
    // The document window is the main thread's: it notes a look from any other.
    bool isDocShareWindowOpen() const override {
        if (std::this_thread::get_id() != mainThread) lookedOffMain = true;
        return docShareOpen;
    }
    QWidget* docShareWindow() const override {
        if (std::this_thread::get_id() != mainThread) lookedOffMain = true;
        return nullptr;
    }
    std::vector<std::string> log;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool docShareOpen = false;
    mutable std::atomic<bool> lookedOffMain{false};
};

// The notices with this id: their texts when shown in a window, "(system)" otherwise.
std::vector<QString> participantControlHooksNoticesOf(const QString& alertId) {
    std::vector<QString> texts;
    for (const auto& r : CommonAlert::sharedInstance().notificationArry())
        if (r.alertId == alertId) texts.push_back("(system)");
    for (const auto& r : CommonAlert::sharedInstance().infoAlertArry()) {
        if (r.alertId != alertId) continue;
        texts.push_back(r.window->alertMessage() ? r.window->alertMessage()->text() : QString());
    }
    return texts;
}

class ParticipantControlHooksTest : public ConferenceWindowTest<RecordingControlWindows> {
protected:
    ParticipantControlHooksTest() { openWindow(); }
    void logIn(const char* owner) {
        logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", owner}});
        if (HasFatalFailure()) return;
        windows->log.clear();
    }
};

TEST_F(ParticipantControlHooksTest, TwoWithdrawnTypesGiveOneNoticeAndCloseRemoteSettings) {
    logIn("owner-id");  // not the chair, no permission: remote settings are refused
    controller->onPermissionChange({{2, false}, {0, false}});
    dispatcher->runPending();
    EXPECT_EQ(windows->log, std::vector<std::string>{"closeRemoteStg"});
    // The notice appears once the desktop's notification service has answered or not.
    EXPECT_TRUE(processEventsUntil([this] {
        dispatcher->runPending();
        return !participantControlHooksNoticesOf("alert_id_change_permission").empty();
    }));
    const auto notices = participantControlHooksNoticesOf("alert_id_change_permission");
    ASSERT_EQ(notices.size(), 1u);
    if (notices[0] != "(system)") {
        EXPECT_EQ(notices[0],
                  LocalizedFormat("dfUSER_PERMISSION_ALERT_CHANGE_DISABLE",
                                  LocalizedString("dfUSER_PERMISSION_WINDOW_COLUMN_DOCSHARE")) +
                      "\n" +
                      LocalizedFormat("dfUSER_PERMISSION_ALERT_CHANGE_DISABLE",
                                      LocalizedString("dfUSER_PERMISSION_WINDOW_COLUMN_REMOTESTG")) +
                      "\n");
    }

    // A granted right only adds its line.
    windows->log.clear();
    controller->onPermissionChange({{2, true}});
    dispatcher->runPending();
    EXPECT_TRUE(windows->log.empty());
}

// A change of the own grants arrives on the permission receive thread; the
// document window is looked at only on the main thread, where it is opened
// and closed.
TEST_F(ParticipantControlHooksTest, AChangeOfDocumentSharingLooksAtTheDocumentWindowOnTheMainThread) {
    struct Case {
        const char* name;
        bool granted, windowOpen, startOffered;
    };
    const Case cases[] = {
        {"granted with the window open", true, true, true},
        {"granted without a window", true, false, false},
        {"withdrawn with the window open", false, true, false},
    };
    logIn("owner-id");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows->docShareOpen = c.windowOpen;
        windows->lookedOffMain = false;
        std::thread([&] { controller->onPermissionChange({{0, c.granted}}); }).join();
        dispatcher->runPending();
        EXPECT_FALSE(windows->lookedOffMain);
        bool offered = false;
        for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
            offered = offered || w->alertIdentifier() == "alert_id_docshare_start";
        EXPECT_EQ(offered, c.startOffered);
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
    }
}

TEST_F(ParticipantControlHooksTest, WindowsOpenOnlyWithTheRight) {
    logIn("owner-id");
    const auto bob = std::make_shared<UserInfo>("bob", "Bob", USER_TYPE_S0);
    controller->launchRemoteStgOneWindow(bob);
    controller->launchRemoteStgAllWindow();
    controller->launchUserPermissionSetWindow(true);
    EXPECT_TRUE(windows->log.empty());

    logIn("me");  // the chair may
    controller->launchRemoteStgOneWindow(bob);
    controller->launchRemoteStgAllWindow();
    controller->launchUserPermissionSetWindow(true);
    EXPECT_EQ(windows->log, (std::vector<std::string>{"one bob ask", "all ask", "permission alert"}));

    // Losing the chair closes what the user may no longer use.
    windows->log.clear();
    controller->loginManager()->OnChangeOwner("bob");
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (std::vector<std::string>{"closeRemoteStg", "closePermission"}));
}

}  // namespace
}  // namespace login_test
