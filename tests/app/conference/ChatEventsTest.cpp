// The conference window's answers to messages, text-box lines and
// questionnaire events, against a recording stand-in for the chat windows:
// which event opens a window, which only announces itself, and the requests
// the windows pass back to the login.
#include <QDirIterator>
#include <QPointer>
#include <thread>

#include "ConferenceWindowTestSupport.h"
#include "platform/NotificationCenter.h"
#include "chat/ChatWindows.h"
#include "chat/MessageWindowController.h"
#include "ui/CommonAlert.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

struct RecordingChatWindows : quorix::test::StandInFeatureWindows {
    bool hasTextBoxView() const override { return textBoxView; }
    void openTextBox(const TextBoxLaunch& launch) override {
        log.push_back("textbox.open");
        textBoxView = true;
        lastTextBox = launch;
    }
    void updateTextBox(bool forced, const std::vector<TextBoxDataRef>& lines) override {
        log.push_back(forced ? "textbox.update.forced" : "textbox.update");
        lineCount = lines.size();
    }
    QRectF deleteTextBoxView() override {
        textBoxView = false;
        return QRectF();
    }
    bool hasMessageWindow() const override { return messageWindow; }
    void openMessageWindow(const MessageLaunch& launch, const std::optional<QString>& userId) override {
        log.push_back("message.open:" + (userId ? userId->toStdString() : std::string("-")));
        if (!messageWindow) lastMessage = launch;
        messageWindow = true;
    }
    void updateMessageWindow(const MessageInfoRef& info, bool notify) override {
        log.push_back("message.update:" + info->destUser()->userId().toStdString() +
                      (notify ? ":notify" : ""));
    }
    bool hasQuesAnswerWindow() const override { return answerWindow; }
    void openQuesAnswerWindow() override {
        log.push_back("answer.open");
        answerWindow = true;
    }
    void closeQuesAnswerWindow() override {
        log.push_back("answer.close");
        answerWindow = false;
    }
    bool hasQuesResultWindow() const override { return resultWindow; }
    void openQuesResultWindow() override {
        log.push_back("result.open");
        resultWindow = true;
    }
    void updateQuesResult() override { log.push_back("result.update"); }

    std::vector<std::string> log;
    bool textBoxView = false, messageWindow = false, answerWindow = false, resultWindow = false;
    size_t lineCount = 0;
    TextBoxLaunch lastTextBox;
    MessageLaunch lastMessage;
};

// The bridge counting the private messages it sends.
struct MessageBridge : FakeBridge {
    bool SendMessage(const QString&, const QString&) override {
        ++sent;
        return true;
    }
    std::atomic<int> sent{0};
};

int noticesOf(const QString& alertId) {
    int n = 0;
    for (const auto& r : CommonAlert::sharedInstance().notificationArry()) n += r.alertId == alertId;
    for (const auto& r : CommonAlert::sharedInstance().infoAlertArry()) n += r.alertId == alertId;
    return n;
}

class ChatEventsTest : public ConferenceWindowTest<RecordingChatWindows, MessageBridge> {
protected:
    ChatEventsTest() { openWindow(); }
    void logIn(const std::vector<std::pair<std::string, std::string>>& config) {
        logInWith(config);
        if (HasFatalFailure()) return;
        controller->loginManager()->OnStartSpeech(2, "ann", "Ann", "S0", true, true);
        dispatcher->runPending();
        windows->log.clear();
    }
    QString readLogFile() const {
        QString text;
        QDirIterator it(home.path(), {"log*.txt", "log*"},
                        QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (QFileInfo(f).isFile() && f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
        }
        return text;
    }
    void receive(const QString& text) {
        controller->loginManager()->OnMessage("ann", "Ann", text);
        dispatcher->runPending();
    }
};

using Log = std::vector<std::string>;

TEST_F(ChatEventsTest, AMessageOpensTheWindowUntilTheUserClosedItWhereMessagesCanBeWritten) {
    logIn({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"SEND_MESSAGE", "Y"}});
    // Never opened: the window opens on the sender's conversation, and the notice shows.
    receive("one");
    EXPECT_EQ(windows->log, (Log{"message.open:ann"}));
    EXPECT_TRUE(windows->lastMessage.enable);
    EXPECT_TRUE(processEventsUntil(
        [this] {
            dispatcher->runPending();
            return noticesOf("alert_id_recv_message") > 0;
        },
        10000));
    // Open: the window itself decides (and announces).
    receive("two");
    EXPECT_EQ(windows->log.back(), "message.update:ann:notify");
    // Closed by the user: only the notice.
    controller->onCloseMessageWindow(QRectF(10, 10, 544, 380));
    windows->messageWindow = false;
    windows->log.clear();
    receive("three");
    EXPECT_TRUE(windows->log.empty());
    // Its click opens the window without a selected user, at the closed frame.
    controller->onClickRecvMessageAlert();
    EXPECT_EQ(windows->log, (Log{"message.open:-"}));
    EXPECT_EQ(windows->lastMessage.frame.size(), QSizeF(544, 380));
}

TEST_F(ChatEventsTest, AConversationStartedInTheWindowIsTheConferencesAndOutlivesTheWindow) {
    logIn({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"SEND_MESSAGE", "Y"}});
    ChatWindows chats([this] { return controller.get(); });
    LoginManager* login = controller->loginManager();
    login->OnStartSpeech(3, "bob", "Bob", "S0", true, true);
    dispatcher->runPending();
    ConferenceFeatureWindows::MessageLaunch launch;
    launch.frame = QRectF(0, 0, 544, 380);
    launch.myInfo = login->myInfo();
    launch.userList = login->userListInfo()->getAllUserList();
    launch.enable = true;
    chats.openMessageWindow(launch, std::nullopt);
    MessageWindowController* window = chats.messageWindowController();
    ASSERT_NE(window, nullptr);
    window->onSelectMenuItem(-1, "ann");
    // Nothing written yet, but the conference holds the conversation, the very one the window shows.
    const auto held = login->messageDataArry();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->destUser()->userId(), "ann");
    EXPECT_TRUE(held[0]->messages().empty());
    ASSERT_EQ(window->conversations().size(), 1u);
    EXPECT_EQ(window->conversations()[0], held[0]);
    // Closed and opened again: the empty conversation is still listed. (The
    // new window may come at the old one's address: the old one is checked
    // gone instead.)
    const QPointer<MessageWindowController> closed(window);
    window->window()->close();
    dispatcher->runPending();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the closed message window is kept";
    chats.openMessageWindow(launch, std::nullopt);
    ASSERT_NE(chats.messageWindowController(), nullptr);
    ASSERT_EQ(chats.messageWindowController()->conversations().size(), 1u);
    EXPECT_EQ(chats.messageWindowController()->conversations()[0], held[0]);
    // A message received from that partner goes into the same conversation.
    receive("hello");
    EXPECT_EQ(login->messageDataArry().size(), 1u);
    EXPECT_EQ(held[0]->messages().size(), 1u);
    // Opened on a partner from the participant menu: that conversation is the conference's too.
    chats.openMessageWindow(launch, QString("me"));
    chats.messageWindowController()->selectUser("bob");
    ASSERT_EQ(login->messageDataArry().size(), 2u);
    EXPECT_EQ(login->messageDataArry()[1], chats.messageWindowController()->conversations()[1]);
    chats.closeConferenceWindows(false);
}

TEST_F(ChatEventsTest, WhereMessagesCannotBeWrittenAMessageAlwaysOpensTheWindow) {
    logIn({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}});
    controller->onCloseMessageWindow(QRectF(10, 10, 544, 380));
    receive("one");
    EXPECT_EQ(windows->log, (Log{"message.open:ann"}));
    EXPECT_FALSE(windows->lastMessage.enable);
}

TEST_F(ChatEventsTest, LinesReopenTheTextBoxOnlyUntilItWasClosedAForcedDisplayAlways) {
    logIn({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"TEXTBOX_SAVE_DISABLE", "Y"}});
    controller->loginManager()->OnTextBoxData("ann", "Ann", "hello", "{}");
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (Log{"textbox.open", "textbox.update"}));
    EXPECT_TRUE(windows->lastTextBox.saveDisable);
    EXPECT_FALSE(windows->lastTextBox.isWebinar);
    EXPECT_EQ(windows->lineCount, 1u);
    controller->onCloseTextBoxWindow(QRectF(0, 0, 465, 380));
    EXPECT_FALSE(windows->textBoxView);
    windows->log.clear();
    // A new line waits in the list.
    controller->loginManager()->OnTextBoxData("ann", "Ann", "again", "{}");
    dispatcher->runPending();
    EXPECT_TRUE(windows->log.empty());
    // A forced display opens it with both lines.
    controller->loginManager()->OnTextBoxActive("ann", "Ann");
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (Log{"textbox.open", "textbox.update.forced"}));
    EXPECT_EQ(windows->lineCount, 2u);
}

// Lines that come from the core faster than the main queue runs make one
// update of the text box with all of them, forced if any line asked so; a line
// after it makes the next update.
TEST_F(ChatEventsTest, LinesComingFasterThanTheMainQueueMakeOneUpdateWithAllOfThem) {
    logIn({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}});
    controller->loginManager()->OnTextBoxData("ann", "Ann", "first", "{}");
    dispatcher->runPending();
    windows->log.clear();
    std::thread core([&] {
        for (int i = 0; i < 30; ++i)
            controller->loginManager()->OnTextBoxData("ann", "Ann", QString::number(i), "{}");
        controller->loginManager()->OnTextBoxActive("ann", "Ann");
    });
    core.join();
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (Log{"textbox.update.forced"}));
    EXPECT_EQ(windows->lineCount, 31u);

    windows->log.clear();
    controller->loginManager()->OnTextBoxData("ann", "Ann", "last", "{}");
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (Log{"textbox.update"}));
    EXPECT_EQ(windows->lineCount, 32u);
}

TEST_F(ChatEventsTest, ADepartedPartnerIsLoggedAndTheSendIsRefused) {
    logIn({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"SEND_MESSAGE", "Y"}});
    controller->sendMessageData("gone", "hello?");
    EXPECT_EQ(bridge.sent.load(), 0);
    const QString log = readLogFile();
    EXPECT_TRUE(log.contains("The destination gone does not exist.")) << log.toStdString();
    controller->sendMessageData("ann", "hello");
    EXPECT_EQ(bridge.sent.load(), 1);
}

TEST_F(ChatEventsTest, QuestionnaireEvents) {
    logIn({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}});
    // A stop without an answer window shows nothing.
    controller->onQuestionStop();
    dispatcher->runPending();
    EXPECT_TRUE(windows->log.empty());
    controller->onQuestionStart("ann", "Q?", 2, {"a", "b"}, 0);
    dispatcher->runPending();
    controller->onQuestionStop();
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (Log{"answer.open", "answer.close"}));
    // The issuer: a started questionnaire opens the results, a running one refuses.
    windows->log.clear();
    controller->startQuestionnaire("Q?", {"a", "b"}, 0);
    controller->startQuestionnaire("Q2?", {"a", "b"}, 0);
    controller->onQuestionResult();
    dispatcher->runPending();
    EXPECT_EQ(windows->log, (Log{"result.open", "result.update"}));
}

}  // namespace
}  // namespace login_test
