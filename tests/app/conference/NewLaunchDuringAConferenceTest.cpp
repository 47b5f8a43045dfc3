// A launch link into another room while a conference runs: the running one is
// left as a leave would leave it before the next login starts.
#include <gtest/gtest.h>

#include "ConferenceWindowTestSupport.h"
#include "fixtures/app/FeatureStandIns.h"
#include "platform/NotificationCenter.h"

namespace login_test {
namespace {

// The bridge recording the many-meeting stops it sends.
struct ManyMtgBridge : FakeBridge {
    bool ManyMtgStopSend(const QString& userId, const QString&) override {
        std::lock_guard lock(mu);
        stops.push_back(userId);
        return true;
    }
    std::vector<QString> stopList() {
        std::lock_guard lock(mu);
        return stops;
    }
    std::vector<QString> stops;
};

class NewLaunchDuringAConference : public ConferenceWindowTest<quorix::test::StandInFeatureWindows, ManyMtgBridge> {
protected:
    NewLaunchDuringAConference() { openWindow(); }
};

// A sender of a many-meeting room gives its slot back before the next room,
// whose login does not know that category any more.
TEST_F(NewLaunchDuringAConference, ASenderOfAManyMeetingRoomStopsSendingFirst) {
    logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "2"}, {"MAXPARTICIPANT", "50"}});
    if (HasFatalFailure()) return;
    controller->loginManager()->OnManyMtgStart(0, 0, "me", "User One");
    dispatcher->runPending();
    ASSERT_TRUE(bridge.stopList().empty());

    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "other"}});
    QVariantMap info{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
    NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
    runLoginQueues();
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    EXPECT_EQ(bridge.stopList(), std::vector<QString>{"me"});
    EXPECT_EQ(bridge.loginCount(), 2u);
}

}  // namespace
}  // namespace login_test
