// The text box and the message window across the conference's life: a lost
// connection that is restored keeps both open with what they showed; the end
// of the conference (a new launch link into another room) closes them.
#include <gtest/gtest.h>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "chat/ChatWindows.h"
#include "conference/MVHeaderView.h"
#include "platform/NotificationCenter.h"
#include "startup/ClientFeatureWindows.h"

namespace login_test {
namespace {

// The program's own feature windows, which hand the chat windows' hooks on.
class ChatWindowsLifeCycle : public ConferenceWindowTest<ClientFeatureWindows> {
protected:
    ChatWindowsLifeCycle() {
        openWindow();
        windows->setController(controller.get());
    }
    ChatWindows& chat() { return windows->chatWindows(); }
    // In a room with the text box and a line in it, and the message window open.
    void inARoomWithBothWindows() {
        logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"SEND_MESSAGE", "Y"}});
        if (HasFatalFailure()) return;
        controller->loginManager()->OnStartSpeech(2, "ann", "Ann", "S0", true, true);
        controller->loginManager()->OnTextBoxData("ann", "Ann", "hello", "{}");
        controller->loginManager()->OnMessage("ann", "Ann", "a word");
        dispatcher->runPending();
        controller->onClickFunctionMenu(HEADER_TAG_MESSAGE);
        dispatcher->runPending();
        ASSERT_NE(chat().textBoxWindowController(), nullptr);
        ASSERT_NE(chat().messageWindowController(), nullptr);
    }
};

TEST_F(ChatWindowsLifeCycle, AReconnectKeepsTheTextBoxAndTheMessagesWithTheirLines) {
    inARoomWithBothWindows();
    const QPointer<TextBoxViewController> view = chat().textBoxView();
    const QPointer<TextBoxWindowController> box = chat().textBoxWindowController();
    const QPointer<MessageWindowController> messages = chat().messageWindowController();

    controller->loginManager()->OnError(3, 104, "lost");
    runLoginQueues();
    ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);

    EXPECT_TRUE(view && box && messages) << "a window of the chat was closed";
    EXPECT_EQ(chat().textBoxView(), view.data());
    EXPECT_EQ(chat().textBoxWindowController(), box.data());
    EXPECT_EQ(chat().messageWindowController(), messages.data());
    ASSERT_TRUE(box && messages);
    EXPECT_TRUE(box->window()->isVisible());
    EXPECT_TRUE(messages->window()->isVisible());
    EXPECT_EQ(controller->loginManager()->textBoxDataArry().size(), 1u);
    EXPECT_EQ(controller->loginManager()->messageDataArry().size(), 1u);
}

TEST_F(ChatWindowsLifeCycle, ANewLaunchIntoAnotherRoomClosesThem) {
    inARoomWithBothWindows();
    const QPointer<TextBoxWindowController> box = chat().textBoxWindowController();
    const QPointer<MessageWindowController> messages = chat().messageWindowController();
    QVariantMap info{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
    NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, info);
    runLoginQueues();
    ASSERT_EQ(controller->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
    EXPECT_EQ(chat().textBoxWindowController(), nullptr);
    EXPECT_EQ(chat().messageWindowController(), nullptr);
    EXPECT_FALSE(box && box->window()->isVisible());
    EXPECT_FALSE(messages && messages->window()->isVisible());
}

}  // namespace
}  // namespace login_test
