// The running program's feature windows at a launch link into another room
// during a conference: the first room's document window and alerts close, and
// its question about a change of the user's devices is refused; a lost
// connection that is restored keeps the document window.
#include <gtest/gtest.h>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/docshare/DocShareWindowTestSupport.h"
#include "platform/NotificationCenter.h"
#include "session/FreeMessageCodes.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/ClientFeatures.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"

namespace login_test {
namespace {

// Keeps the free messages with data that the program sends.
struct FreeMessageBridge : FakeBridge {
    bool SendFreeMessageData(uint32_t code, const QString& userId, int value, const QString&) override {
        std::lock_guard lock(sentMutex);
        sent << QStringLiteral("%1 %2 %3").arg(code).arg(userId).arg(value);
        return true;
    }
    QStringList sentMessages() {
        std::lock_guard lock(sentMutex);
        return sent;
    }
    std::mutex sentMutex;
    QStringList sent;
};

class DocumentWindowAtANewLaunch : public ConferenceWindowTest<ClientFeatureWindows, FreeMessageBridge> {
protected:
    DocumentWindowAtANewLaunch() {
        openWindow(ClientFeatures::make());
        windows->setController(controller.get());
        windows->docShareWindows().setWebPageViewFactory([] { return std::make_unique<FakeWebPageView>(); });
    }
    // In a room whose document window is open.
    void inARoomWithTheDocumentWindow() {
        logInWith({{"SERVERIP", "127.0.0.1:23000"},
                   {"CATEGORY", "0"},
                   {"DOCSHAREMODE", "Y"},
                   {"MODE_REMOTESTG", "Y"},
                   {"MODE_REMOTESTG_USER_MESSAGE_BOX", "1"}});
        if (HasFatalFailure()) return;
        ConferenceFeatureWindows::DocShareLaunch launch;
        launch.frame = QRectF(200, 100, 800, 600);
        windows->launchDocShareWindow(launch, true);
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

// No alert, notice or warning of the first room outlives it; each
// two-button alert's close action runs once.
TEST_F(DocumentWindowAtANewLaunch, ALinkIntoAnotherRoomWithdrawsTheFirstRoomsAlerts) {
    inARoomWithTheDocumentWindow();
    CommonAlert& alerts = CommonAlert::sharedInstance();
    int closes = 0;
    for (const char* id : {"alert_id_a", "alert_id_b"})
        alerts.showNormalAlert(nullptr, QString::fromLatin1(id), QStringLiteral("m"), QStringLiteral("OK"), nullptr,
                               std::nullopt, nullptr, 0, [&] { ++closes; });
    alerts.showInformationAlert(QStringLiteral("alert_id_recv_message"), QStringLiteral("m"), nullptr, nullptr, {});
    alerts.showWarningAlert(QStringLiteral("alert_id_mic_error"), QStringLiteral("m"), {});
    // The notice waits for the notification service's answer, from another thread.
    const auto noticeShown = [&] {
        dispatcher->runPending();
        return alerts.infoAlertArry().size() + alerts.notificationArry().size() == 1;
    };
    ASSERT_TRUE(waitUntil(noticeShown, std::chrono::seconds(30), std::chrono::milliseconds(20)));
    ASSERT_GE(alerts.alertWindowArry().size(), 2);  // with the room's own
    ASSERT_EQ(alerts.warningAlertArry().size(), 1);

    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "other"}});
    QVariantMap info{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
    NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
    runLoginQueues();
    ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    // (The new room reports its own devices again.)
    for (AlertWindow* window : alerts.alertWindowArry())
        EXPECT_FALSE(window->alertIdentifier() == "alert_id_a" ||
                     window->alertIdentifier() == "alert_id_b");
    EXPECT_TRUE(alerts.infoAlertArry().isEmpty());
    EXPECT_TRUE(alerts.notificationArry().isEmpty());
    EXPECT_TRUE(alerts.notificationEvents().isEmpty());
    EXPECT_TRUE(alerts.warningAlertArry().isEmpty());
    EXPECT_EQ(closes, 2);
}

// A participant of the first room asked to change the user's devices and the
// question is open: leaving the room refuses the change (the question's own
// answer would change the devices in the next room).
TEST_F(DocumentWindowAtANewLaunch, ALinkIntoAnotherRoomRefusesTheFirstRoomsDeviceChange) {
    inARoomWithTheDocumentWindow();
    login().OnStartSpeech(2, "ann", "Ann", "S0", true, true);
    login().OnRecvFreeMessageData(FREEMSG_REMOTE_STG_CHANGE_REQ, "ann", 1, "#TYPE=0\n#MICVOL=80\n");
    runLoginQueues();
    const QPointer<QWidget> question = windows->remoteStgWindows().confirmAlert();
    ASSERT_FALSE(question.isNull());

    web.setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "other"}});
    QVariantMap info{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
    NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
    runLoginQueues();
    ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
    EXPECT_EQ(windows->remoteStgWindows().confirmAlert(), nullptr);
    EXPECT_TRUE(question.isNull() || !question->isVisible());
    EXPECT_EQ(bridge.sentMessages().join(", ").toStdString(),
              QStringLiteral("%1 ann -1").arg(FREEMSG_REMOTE_STG_CHANGE_RES).toStdString());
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
