// The program's feature windows behind the conference window while another
// participant's share is watched: the share button brings the viewer's
// window forward instead of starting a share, the viewer's request for
// control follows the user's floor, and a webinar owner's sharing menu comes
// back when the share ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>
#include <thread>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "appshare/APShareClient.h"
#include "appshare/APShareServer.h"
#include "conference/WebinarManager.h"
#include "startup/ClientFeatureWindows.h"

namespace login_test {
namespace {

QWidget* topWindow(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}
QWidget* viewerWindow() {
    return topWindow("apShareWindow");
}

class ClientFeatureWindowsAppShareTest : public ConferenceWindowTest<ClientFeatureWindows> {
protected:
    ClientFeatureWindowsAppShareTest() {
        openWindow();
        windows->setController(controller.get());
    }
    ~ClientFeatureWindowsAppShareTest() override {
        closeWindow();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Ann shares her desktop; this participant watches.
    std::shared_ptr<APShareClient> watchAnnsShare() {
        logInWith({{"MODE_SMARTPHONE_AP_SHARE", "Y"}, {"ASMODE", "Y"}});
        std::thread([this] {
            login().OnAPShareStart(0, 1, 800, 600, 0, 0, 800, 600, "ann", "Ann", "ann", "Ann");
        }).join();
        runLoginQueues();
        return std::dynamic_pointer_cast<APShareClient>(controller->apShareClient());
    }
    QToolButton* requestControl() {
        QWidget* w = viewerWindow();
        return w ? w->findChild<QToolButton*>(QStringLiteral("operation_req_and_release")) : nullptr;
    }
};

TEST_F(ClientFeatureWindowsAppShareTest, TheShareButtonBringsTheWatchedSharesWindowForward) {
    const auto viewer = watchAnnsShare();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(windows->hasAPShareViewer());
    QWidget* window = viewerWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    window->hide();  // gone behind the others, as far as the test can tell

    controller->launchAPShareWindow();
    runLoginQueues();
    EXPECT_TRUE(window->isVisible()) << "the viewer's window came forward";
    EXPECT_FALSE(windows->hasAPShareSharer()) << "no own share was begun";
    EXPECT_EQ(login().apShareStatus(), AS_STATUS_VIEWING);
}

TEST_F(ClientFeatureWindowsAppShareTest, TheViewersRequestForControlFollowsTheUsersFloor) {
    const auto viewer = watchAnnsShare();
    ASSERT_NE(viewer, nullptr);
    QToolButton* request = requestControl();
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->isEnabled());
    EXPECT_EQ(viewer->controlRequestStatus(), 1);

    const auto me = std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, QStringLiteral("me"), QStringLiteral("Me"),
                                                  QStringLiteral("S0"));
    controller->onEndSpeech(me);
    runLoginQueues();
    EXPECT_EQ(viewer->controlRequestStatus(), 0);
    EXPECT_FALSE(request->isEnabled()) << "without the floor the user may not ask";

    controller->onStartSpeech(me);
    runLoginQueues();
    EXPECT_EQ(viewer->controlRequestStatus(), 1);
    EXPECT_TRUE(request->isEnabled());

    // Without a watched share the hooks find no viewer.
    std::thread([this] { login().OnAPShareStop(0, "ann", "Ann"); }).join();
    runLoginQueues();
    EXPECT_FALSE(windows->hasAPShareViewer());
    windows->changeOperationRequestStatus(true);
}

// The webinar owner whose layout shows the sharing pane watches Ann's share
// there; when it ends, the owner's own sharing menu opens again.
TEST_F(ClientFeatureWindowsAppShareTest, TheWebinarOwnersSharingMenuComesBackWhenAWatchedShareEnds) {
    closeWindow();
    LoginManagerFeatures features;
    features.webinarManager = &WebinarManager::make;
    features.apShareServer = &APShareServer::make;
    openWindow(features);
    windows->setController(controller.get());
    logInWith({{"CATEGORY", "1"},
               {"MODE_WEBINAR", "Y"},
               {"OWNER", "me"},
               {"MODE_WEBINAR_STARTUP", "7"},  // the video grid and the shared screen
               {"MODE_SMARTPHONE_AP_SHARE", "Y"},
               {"ASMODE", "Y"}});
    const auto menuShown = [] {
        QWidget* menu = topWindow("APShareMenuWindow");
        return menu != nullptr && menu->isVisible();
    };
    std::thread([this] {
        login().OnAPShareStart(0, 1, 800, 600, 0, 0, 800, 600, "ann", "Ann", "ann", "Ann");
    }).join();
    runLoginQueues();
    ASSERT_TRUE(windows->hasAPShareViewer());
    EXPECT_FALSE(menuShown()) << "Ann's share has the pane";

    std::thread([this] { login().OnAPShareStop(0, "ann", "Ann"); }).join();
    runLoginQueues();
    EXPECT_FALSE(windows->hasAPShareViewer());
    EXPECT_TRUE(windows->hasAPShareSharer());
    EXPECT_TRUE(menuShown()) << "the owner's sharing menu did not come back";
    EXPECT_EQ(login().apShareStatus(), AS_STATUS_NONE) << "the menu only: the room starts no share by itself";
}

}  // namespace
}  // namespace login_test
