// The running program's feature windows at a launch link into another room
// during a conference: the first room's document window closes; a lost
// connection that is restored keeps it.
#include <gtest/gtest.h>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/docshare/DocShareWindowTestSupport.h"
#include "platform/NotificationCenter.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/ClientFeatures.h"

namespace login_test {
namespace {

class DocumentWindowAtANewLaunch : public ConferenceWindowTest<ClientFeatureWindows> {
protected:
    DocumentWindowAtANewLaunch() {
        openWindow(ClientFeatures::make());
        windows->setController(controller.get());
        windows->docShareWindows().setWebPageViewFactory([] { return std::make_unique<FakeWebPageView>(); });
    }
    // In a room whose document window is open.
    void inARoomWithTheDocumentWindow() {
        logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"DOCSHAREMODE", "Y"}});
        if (HasFatalFailure()) return;
        windows->launchDocShareWindow(ConferenceFeatureWindows::DocShareLaunch{QRectF(200, 100, 800, 600)}, true);
        dispatcher->runPending();
        ASSERT_NE(windows->docShareWindow(), nullptr);
    }
};

TEST_F(DocumentWindowAtANewLaunch, ALinkIntoAnotherRoomClosesIt) {
    inARoomWithTheDocumentWindow();
    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "other"}});
    QVariantMap info{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
    NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
    runLoginQueues();
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    EXPECT_EQ(windows->docShareWindow(), nullptr);
}

TEST_F(DocumentWindowAtANewLaunch, AReconnectKeepsIt) {
    inARoomWithTheDocumentWindow();
    const QPointer<QWidget> window = windows->docShareWindow();
    controller->loginManager()->OnError(3, 104, "lost");
    runLoginQueues();
    EXPECT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    EXPECT_TRUE(window);
    EXPECT_EQ(windows->docShareWindow(), window.data());
}

}  // namespace
}  // namespace login_test
