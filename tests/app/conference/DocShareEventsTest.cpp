// The conference window's answers to document-sharing events, against a
// recording stand-in for the document windows: a newcomer asks for the running
// share once its window shows, who started the share decides
// whether the window starts it too, a stop closes it, and a refused own start
// warns unless a share runs already.
#include "ConferenceWindowTestSupport.h"
#include "platform/NotificationCenter.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

struct RecordingDocShareWindows : quorix::test::StandInFeatureWindows {
    void launchDocShareWindow(const DocShareLaunch& launch, bool startedHere) override {
        log.push_back(std::string("launch") + (startedHere ? ":startedHere" : ""));
        last = launch;
    }
    void stopDocShareWindow() override { log.push_back("stop"); }
    std::vector<std::string> log;
    DocShareLaunch last;
};

// The sharing model as far as the conference window asks it.
struct FakeDocShareManager : quorix::test::StandInDocShareManager {
    void setMyInfo(const UserInfoRef&) override {}
    void setOptions(const QVariantMap&) override {}
    bool isStarted() const override { return started; }
    UserInfoRef ownerInfo() const override { return owner; }
    void sendDocShareMessage(const QString& type, int clientId, const std::optional<QStringList>&) override {
        sent.push_back(type.toStdString() + " " + std::to_string(clientId));
    }
    bool started = false;
    UserInfoRef owner;
    std::vector<std::string> sent;
};

int warningsOf(const QString& alertId) {
    int n = 0;
    for (InfoAlertWindow* w : CommonAlert::sharedInstance().warningAlertArry())
        n += w->alertIdentifier() == alertId;
    return n;
}

// The bridge counting the camera starts and the entry announcements.
struct EnteringBridge : FakeBridge {
    bool StartCamera() override {
        ++cameraStarts;
        return true;
    }
    bool SendFreeMessage(uint32_t code, const QString& userId) override {
        if (code == 10006 && userId.isEmpty()) ++entryAnnouncements;
        return true;
    }
    std::atomic<int> cameraStarts{0}, entryAnnouncements{0};
};

const QString kNoPermission = QStringLiteral("alert_id_no_permission_to_start");

class DocShareEventsTest : public ConferenceWindowTest<RecordingDocShareWindows, EnteringBridge> {
protected:
    DocShareEventsTest() {
        LoginManagerFeatures features;
        features.docShareManager = [this](LoginManager&) {
            auto m = std::make_unique<FakeDocShareManager>();
            docShare = m.get();
            return m;
        };
        openWindow(std::move(features));
    }
    void logIn() {
        logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"DOCSHARE_MAX_SIZE", "100"}});
        if (HasFatalFailure()) return;
        ASSERT_NE(docShare, nullptr);
        windows->log.clear();
    }

    FakeDocShareManager* docShare = nullptr;
};

using Log = std::vector<std::string>;

// A newcomer learns of a share that runs already: once the conference view
// shows, the login asks everybody for it, starts the camera and announces the
// entry, each once.
TEST_F(DocShareEventsTest, TheShownWindowAsksForTheRunningShareOnce) {
    logIn();
    for (int i = 0; i < 3; ++i) dispatcher->runPending();
    EXPECT_EQ(docShare->sent, (std::vector<std::string>{"WEBESCORT_REQUEST 0"}));
    EXPECT_EQ(bridge.entryAnnouncements.load(), 1);
    EXPECT_EQ(bridge.cameraStarts.load(), 1);
}

TEST_F(DocShareEventsTest, OnlyTheOwnNewStartIsStartedByTheWindow) {
    logIn();
    // Another participant's share: the window opens to follow it.
    login().OnDocShareStart("ann", "Ann");
    dispatcher->runPending();
    // The own start went through: the window starts the share.
    login().OnDocShareStartResult(0);
    dispatcher->runPending();
    // The own share runs already: the window only comes forward.
    docShare->owner = login().myInfo();
    login().OnDocShareStartResult(1);
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (Log{"launch", "launch:startedHere", "launch"}));
    EXPECT_EQ(windows->last.maxUploadSize, 100);
    EXPECT_FALSE(windows->last.isWebinar);
    // A stop from someone who does not lead the share changes nothing; the
    // leader's stop closes the window.
    login().OnDocShareStop("ann");
    dispatcher->runPending();
    EXPECT_EQ(windows->log.back(), "launch");
    login().OnDocShareStop(login().myInfo()->userId());
    dispatcher->runPending();
    EXPECT_EQ(windows->log.back(), "stop");
    EXPECT_EQ(warningsOf(kNoPermission), 0);
}

TEST_F(DocShareEventsTest, ARefusedOwnStartWarnsUnlessAShareRuns) {
    logIn();
    docShare->started = true;
    login().OnDocShareStartResult(3);
    dispatcher->runPending();
    EXPECT_EQ(warningsOf(kNoPermission), 0);
    docShare->started = false;
    login().OnDocShareStartResult(3);
    dispatcher->runPending();
    EXPECT_EQ(warningsOf(kNoPermission), 1);
    EXPECT_TRUE(windows->log.empty());
}

}  // namespace
}  // namespace login_test
