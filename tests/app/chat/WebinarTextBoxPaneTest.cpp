// The webinar's text box, a pane of the conference window, in the program's
// own feature windows: the pane is made only in a video area that is ready,
// and Return in its editor breaks the line (the pane's send button sends).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "chat/ChatWindows.h"
#include "chat/TextBoxViewController.h"
#include "conference/MainViewController.h"
#include "startup/ClientFeatureWindows.h"

namespace login_test {
namespace {

using namespace std::chrono_literals;

// The bridge counting the text-box lines it sends.
struct TextBoxBridge : FakeBridge {
    bool SendTextBoxData(const QByteArray&) override {
        ++sent;
        return true;
    }
    std::atomic<int> sent{0};
};

class WebinarTextBoxPane : public ConferenceWindowTest<ClientFeatureWindows, TextBoxBridge> {
protected:
    WebinarTextBoxPane() {
        openWindow();
        windows->setController(controller.get());
    }
    void SetUp() override { logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}}); }
    ChatWindows& chat() { return windows->chatWindows(); }
    void receive(const QString& text) {
        login().OnTextBoxData("ann", "Ann", text, "{}");
        dispatcher->runPending();
    }
    // A key typed in the pane's editor, as the window system delivers it.
    static void type(QWidget* editor, int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
    }
};

// While a lost connection is restored the video area is reset: a line that
// comes then waits in the list, and the pane is made with the next line once
// the restored room's area is ready.
TEST_F(WebinarTextBoxPane, WaitsForAReadyVideoArea) {
    auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->isInitialized());
    // The connection drops; the first attempt to restore it fails, the next
    // one comes five seconds later.
    bridge.results = {-1};
    login().OnError(3, 104, "lost");
    runLoginQueues();
    ASSERT_EQ(login().status(), LOGIN_STATUS_RECONNECTING);
    ASSERT_EQ(controller->videoArea(), area) << "the area stays while the connection is restored";
    ASSERT_FALSE(area->isInitialized());

    receive("hello");
    EXPECT_EQ(chat().textBoxView(), nullptr) << "a text box was made in an area that is not ready";
    EXPECT_EQ(windows->webinarTextBoxView(), nullptr);
    EXPECT_EQ(login().textBoxDataArry().size(), 1u);

    dispatcher->advance(5000ms);
    runLoginQueues();
    ASSERT_EQ(login().status(), LOGIN_STATUS_LOGGED_IN);
    auto* restored = dynamic_cast<MainViewController*>(controller->videoArea());
    ASSERT_NE(restored, nullptr);
    ASSERT_TRUE(restored->isInitialized());
    receive("again");
    TextBoxViewController* pane = chat().textBoxView();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(windows->webinarTextBoxView(), pane);
    EXPECT_TRUE(pane->isWebinar());
    EXPECT_EQ(pane->chatArea()->items().size(), 2u);
}

// Return in the pane's editor breaks the line and sends nothing; the send
// button sends the text with its line break.
TEST_F(WebinarTextBoxPane, ReturnBreaksTheLineAndTheSendButtonSends) {
    receive("hello");
    TextBoxViewController* pane = chat().textBoxView();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->isWebinar());
    QPlainTextEdit* editor = pane->editor();
    type(editor, Qt::Key_A, QStringLiteral("a"));
    type(editor, Qt::Key_Return, QStringLiteral("\r"));
    type(editor, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(bridge.sent.load(), 0) << "Return sent the line";
    EXPECT_EQ(login().textBoxDataArry().size(), 1u);

    pane->sendBtn()->click();
    dispatcher->runPending();
    EXPECT_EQ(bridge.sent.load(), 1);
    const auto lines = login().textBoxDataArry();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1]->isSelf());
    EXPECT_EQ(lines[1]->message(), QStringLiteral("a\nb"));
    EXPECT_TRUE(editor->toPlainText().isEmpty());
}

}  // namespace
}  // namespace login_test
