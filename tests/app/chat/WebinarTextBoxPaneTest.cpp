// The webinar's text box, a pane of the conference window, in the program's
// own feature windows: Return in its editor breaks the line (the pane's send
// button sends).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "chat/ChatWindows.h"
#include "chat/TextBoxViewController.h"
#include "startup/ClientFeatureWindows.h"

namespace login_test {
namespace {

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
