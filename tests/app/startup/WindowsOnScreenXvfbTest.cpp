// The program's windows on a real X server with a window manager, on a screen
// 1000 pixels high that other windows already fill (as in a busy room): the
// permission window, remote settings for everyone and for one participant
// (which grows when the participant's settings arrive) and the text box given
// a place partly below the screen all end whole inside the screen, title bar
// and bottom edge included.
//
// The X side runs in a child process: the test program's own Qt application
// draws offscreen.

#include <gtest/gtest.h>
#include <poll.h>

#include <QApplication>
#include <QWindow>

#include "app/ui/UiTestSupport.h"
#include "chat/TextBoxViewController.h"
#include "chat/TextBoxWindowController.h"
#include "fixtures/app/XvfbSupport.h"
#include "model/UserInfo.h"
#include "permission/PermissionInfo.h"
#include "permission/PermissionSetWindowController.h"
#include "platform/Window.h"
#include "remotestg/RemoteStgAllWindowController.h"
#include "remotestg/RemoteStgInfo.h"
#include "remotestg/RemoteStgNotificator.h"
#include "remotestg/RemoteStgOneWindowController.h"
#include "startup/OnScreenWindows.h"

namespace {

constexpr int kOnScreenTestWidth = 1400, kOnScreenTestHeight = 1000;

UserInfoRef person(const QString& id) { return std::make_shared<UserInfo>(id, "Name " + id, USER_TYPE_S0); }

// Bob's settings as his client reports them: every row of the window.
RemoteStgUserInfo bobsSettings() {
    using F = RemoteStgFlgInfo;
    RemoteStgUserInfo e(person("bob"), std::nullopt);
    RemoteStgParamInfo& p = e.paramInfo;
    p.cameraOnOff = 1;
    p.cameraDevice = "Cam 1";
    p.fps = 15;
    p.resolution = QSizeF(320, 240);
    p.micVolume = 70;
    p.micDevice = "Mic A";
    p.speakerOnOff = 1;
    p.speakerVolume = 50;
    p.speakerDevice = "Speaker X";
    p.aesLevel = 3;
    for (auto f : {&F::bCamOnOff, &F::bCamDev, &F::bFps, &F::bReso, &F::bMicOnOff, &F::bMicVol, &F::bMicDev,
                   &F::bEcho, &F::bAesOnOff, &F::bAesLevel, &F::bSpkOnOff, &F::bSpkVol, &F::bSpkDev,
                   &F::bImgOther, &F::bImgHigh, &F::bLight})
        e.enabledFlg.*f = true;
    return e;
}

struct NoDelegate : RemoteStgOneWindowControllerDelegate, RemoteStgAllWindowControllerDelegate {
    void sendRemoteStgUpdateReq(const UserInfoRef&) override {}
    void sendRemoteStgChangeReq(const QString&, const RemoteStgItems&) override {}
    void onCloseRemoteStgOneWindow(RemoteStgOneWindowController*, bool) override {}
    void sendRemoteStgUpdateReqAll() override {}
    void sendRemoteStgChangeReqAll(const QStringList&, const RemoteStgItems&) override {}
    QStringList getStrFrameRateList() override { return {}; }
    std::vector<QSize> getStrVideoSizeList() override { return {}; }
    void showRemoteStgOneWindow(const UserInfoRef&) override {}
    void onCloseRemoteStgAllWindow(RemoteStgAllWindowController*) override {}
};

// The child: fills the screen with four windows, then opens the program's
// windows one after another, each once the one before is drawn; reports "done".
[[noreturn]] void windowsChild(const QString& display, int reportFd, int waitFd) {
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication& app = ensureQtApplication();
    OnScreenWindows onScreen;
    app.installEventFilter(&onScreen);
    const auto drawn = [](QWidget* w) {
        return processEventsUntil(
            [&] { return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }, 60000);
    };
    for (int i = 0; i < 4; ++i) {
        auto* busy = new QWidget;
        busy->setWindowTitle(QStringLiteral("Busy %1").arg(i));
        busy->setGeometry((i % 2) * 700, 30 + (i / 2) * 500, 690, 460);
        busy->show();
        if (!drawn(busy)) ::_exit(2);
    }
    PermissionInfo permissions;
    auto* permission = new PermissionSetWindowController(&permissions, QVariantMap{});
    permission->show();
    if (!drawn(permission)) ::_exit(2);

    NoDelegate delegate;
    RemoteStgInfo model;
    model.addUserSettings(person("me"), std::nullopt, true);
    auto* all = new RemoteStgAllWindowController(person("me"), &model, RemoteStgFlgInfo{}, &delegate);
    all->show();
    if (!drawn(all)) ::_exit(2);

    // Opened before Bob's settings came: small; they arrive and it grows.
    auto* one = new RemoteStgOneWindowController(person("bob"), std::nullopt, RemoteStgFlgInfo{});
    one->setDelegate(&delegate);
    one->show();
    if (!drawn(one)) ::_exit(2);
    one->move(one->x(), kOnScreenTestHeight - one->frameGeometry().height() - 10);
    processEventsUntil([&] { return one->frameGeometry().bottom() >= kOnScreenTestHeight - 20; }, 30000);
    RemoteStgNotificator::sharedNotificator().requestChangeUserInfoNotification("bob", bobsSettings());
    processEventsUntil([&] { return one->height() > 400; }, 30000);

    // A place remembered from a larger screen: partly below this one.
    auto* textView = new TextBoxViewController(person("me"), {}, false, false, std::nullopt, false, false);
    auto* textBox = new TextBoxWindowController(QRectF(900, -250, 465, 380), textView, false);
    textBox->showWindow();
    if (!drawn(textBox->window())) ::_exit(2);

    const std::string line = "done\n";
    if (::write(reportFd, line.data(), line.size()) < 0) ::_exit(3);
    // The windows stay until the parent has looked (its end of the pipe closes).
    for (pollfd p{waitFd, POLLIN, 0}; ::poll(&p, 1, 0) == 0;) processEventsFor(100);
    ::_exit(0);
}

TEST(WindowsOnScreenXvfb, EveryWindowOfTheProgramLiesWholeInsideTheScreen) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process without a Qt application";
    xvfb::Server server(QStringLiteral("%1x%2x24").arg(kOnScreenTestWidth).arg(kOnScreenTestHeight));
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const std::string display = server.display().toStdString();
    xvfb::ProcessGroup wm({"openbox"}, {"DISPLAY=" + display},
                          QStringLiteral(QUORIX_TEST_BINARY_DIR "/openbox-onscreen.log").toStdString());
    ASSERT_TRUE(xvfb::windowManagerUp(server.display())) << "openbox did not start";

    xvfb::ReportingChild child(
        [&](int reportFd, int waitFd) { windowsChild(server.display(), reportFd, waitFd); });
    ASSERT_TRUE(child.started());
    const std::string line = child.line(300000).value_or("");
    ASSERT_EQ(line, "done") << "the child could not open its windows";

    const QRect screen(0, 0, kOnScreenTestWidth, kOnScreenTestHeight);
    const auto outside = [&] {
        QStringList out;
        for (const xvfb::TopWindow& w : xvfb::topWindows(server.display()))
            if (!w.title.startsWith("Busy") && w.title != "Openbox" && !screen.contains(w.frame))
                out << QStringLiteral("%1 at %2,%3 %4x%5")
                           .arg(w.title)
                           .arg(w.frame.x())
                           .arg(w.frame.y())
                           .arg(w.frame.width())
                           .arg(w.frame.height());
        return out;
    };
    size_t shown = 0;
    for (const xvfb::TopWindow& w : xvfb::topWindows(server.display()))
        if (!w.title.startsWith("Busy") && w.title != "Openbox") ++shown;
    EXPECT_EQ(shown, 4u) << "the four windows are on the screen";
    // The window manager and the program may still be moving them: wait.
    processEventsUntil([&] { return outside().isEmpty(); }, 30000);
    EXPECT_TRUE(outside().isEmpty()) << outside().join("; ").toStdString();

    child.release();
    wm.stop();
}

}  // namespace
