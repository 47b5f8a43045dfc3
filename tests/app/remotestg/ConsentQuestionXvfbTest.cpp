// The question whether another participant may change the user's devices, on
// a real X server with a window manager, answered by the keyboard and the
// pointer through XTEST as a user's hands would: it comes up while the user
// is typing Returns and Spaces into another window, and those keys must give
// no consent; a click on Yes applies the change; Escape refuses it.
//
// The X side runs in a child process: the test program's own Qt application
// draws offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <atomic>
#include <iostream>
#include <sstream>

#include "RemoteStgTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "fixtures/app/XvfbInput.h"
#include "fixtures/app/XvfbSupport.h"
#include "remotestg/RemoteStgConfirmAlert.h"
#include "remotestg/RemoteStgWindows.h"

namespace remotestg_test {
namespace {

constexpr uint32_t kReturn = 0xff0d, kEscape = 0xff1b, kSpace = 0x20;

// Counts the Return and Space presses that reach the consent question.
struct KeysAtTheQuestion : QObject {
    explicit KeysAtTheQuestion(RemoteStgWindows& windows) : windows(windows) {}
    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (event->type() != QEvent::KeyPress || widget == nullptr) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (widget->window() == windows.confirmAlert()) {
            if (key == Qt::Key_Return) ++returns;
            if (key == Qt::Key_Space) ++spaces;
        } else if (key == Qt::Key_Return || key == Qt::Key_Space) {
            ++typed;
        }
        return false;
    }
    RemoteStgWindows& windows;
    int returns = 0, spaces = 0, typed = 0;
};

// The child: the user types in a window of their own; Bob's request to switch
// the microphone off arrives amid the keys. Reports what it sees, one
// line per step; the parent's word moves it on.
[[noreturn]] void consentChild(const QString& display, int reportFd, int waitFd) {
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    ensureQtApplication();
    const auto report = [&](const std::string& line) {
        if (::write(reportFd, (line + "\n").data(), line.size() + 1) < 0) ::_exit(3);
    };
    const auto waitForWord = [&] {
        char c;
        while (::read(waitFd, &c, 1) < 0) {
        }
    };

    FakeDevices devices;
    UserInfoRef me = User("me");
    devices.users = {{"me", me}, {"bob", User("bob")}, {"carol", User("carol")}};
    RemoteStgManager manager;
    RemoteStgWindows windows([] { return nullptr; }, [] { return QRectF(); });
    manager.setDelegate(&devices);
    manager.setViewInterface(&windows);
    manager.setMyInfo(me);
    QVariantMap config;
    config.insert("MODE_REMOTESTG_USER_MESSAGE_BOX", "1");
    manager.setOptions(config);
    KeysAtTheQuestion keys(windows);
    qApp->installEventFilter(&keys);

    auto* typing = new QTextEdit;
    typing->setWindowTitle("Typing");
    typing->resize(400, 300);
    typing->show();
    typing->activateWindow();
    if (!processEventsUntil([&] { return typing->isActiveWindow() && typing->hasFocus(); }, 60000)) ::_exit(2);
    report("typing");
    // The user is typing: Bob's request arrives amid the keys.
    processEventsUntil([&] { return keys.typed >= 2; }, 60000);
    manager.recvRemoteStgChangeReq("bob", 1, "#TYPE=0\n#MICONOFF=0\n");
    processEventsUntil([&] { return windows.isShowConfirmAlert(); }, 60000);

    // Two Returns and two Spaces reached the question, or it went away.
    processEventsUntil(
        [&] { return (keys.returns >= 2 && keys.spaces >= 2) || !windows.isShowConfirmAlert(); }, 120000);
    RemoteStgConfirmAlert* alert = windows.confirmAlert();
    const auto answerLine = [&] {
        std::ostringstream s;
        s << "applied=" << devices.applied().size() << " answers=" << devices.sent().size()
          << " open=" << (windows.confirmAlert() != nullptr);
        if (!devices.sent().empty()) s << " last=" << devices.sent().back().value;
        return s.str();
    };
    std::cerr << "keys typed into the other window: " << keys.typed << std::endl;
    report("keys " + answerLine() + " active=" + std::to_string(alert && alert->isActiveWindow()));
    if (alert == nullptr) ::_exit(0);
    auto* yes = alert->findChild<QPushButton*>("acceptButton");
    const QPoint at = yes->mapToGlobal(yes->rect().center());
    report("yes " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    processEventsUntil([&] { return !windows.isShowConfirmAlert(); }, 60000);
    report("clicked " + answerLine() + " " + (devices.applied().empty() ? "" : devices.applied().front()));

    // Escape refuses.
    for (const char* step : {"escape"}) {
        waitForWord();
        devices.clear();
        manager.recvRemoteStgChangeReq("carol", 1, "#TYPE=0\n#MICVOL=80\n");
        processEventsUntil([&] { return windows.isShowConfirmAlert(); }, 60000);
        processEventsUntil([&] { return windows.confirmAlert() && windows.confirmAlert()->isActiveWindow(); },
                           60000);
        report(std::string(step) + " " + (windows.confirmAlert() ? "shown" : "missing"));
        report(windows.confirmAlert() ? windows.confirmAlert()->windowTitle().toStdString() : "");
        processEventsUntil([&] { return !windows.isShowConfirmAlert(); }, 60000);
        report("answered " + answerLine());
    }
    waitForWord();
    ::_exit(0);
}

TEST(ConsentQuestionXvfb, KeysTypedForAnotherWindowGiveNoConsentOnlyAClickOnYesDoes) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process without a Qt application";
    xvfb::Server server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const std::string display = server.display().toStdString();
    xvfb::ProcessGroup wm({"openbox"}, {"DISPLAY=" + display},
                          QStringLiteral(QUORIX_TEST_BINARY_DIR "/openbox-consent.log").toStdString());
    ASSERT_TRUE(xvfb::windowManagerUp(server.display())) << "openbox did not start";

    xvfb::ReportingChild reader(
        [&](int reportFd, int waitFd) { consentChild(server.display(), reportFd, waitFd); });
    ASSERT_TRUE(reader.started());

    ASSERT_EQ(reader.line(120000), "typing");
    // The user goes on typing Returns and Spaces while the question comes up.
    bool space = false;
    const auto keysLine = reader.line(180000, [&] {
        xvfb::pressKey(server.display(), space ? kSpace : kReturn);
        space = !space;
    });
    ASSERT_TRUE(keysLine.has_value());
    EXPECT_EQ(*keysLine, "keys applied=0 answers=0 open=1 active=1")
        << "a Return or Space meant for the other window answered the question";

    const auto yesLine = reader.line(60000);
    ASSERT_TRUE(yesLine && yesLine->rfind("yes ", 0) == 0) << yesLine.value_or("");
    std::istringstream at(yesLine->substr(4));
    int x = 0, y = 0;
    at >> x >> y;
    ASSERT_TRUE(xvfb::click(server.display(), QPoint(x, y)));
    EXPECT_EQ(reader.line(60000), "clicked applied=1 answers=1 open=0 last=0 MICONOFF 0");

    ASSERT_TRUE(reader.word());
    ASSERT_EQ(reader.line(120000), "escape shown");
    ASSERT_TRUE(reader.line(60000).has_value());
    ASSERT_TRUE(xvfb::pressKey(server.display(), kEscape));
    EXPECT_EQ(reader.line(60000), "answered applied=0 answers=1 open=0 last=-1");

    ASSERT_TRUE(reader.word());
    reader.release();
    wm.stop();
}

}  // namespace
}  // namespace remotestg_test
