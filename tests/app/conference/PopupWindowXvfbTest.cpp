// A popped-out tile on a real X server with a window manager: the popup
// window tells the window manager the tile's aspect ratio (read back with
// xprop), and keeps it after the window is moved and resized by the code; the
// full-screen display holds the window manager's full-screen state, which the
// return to the window gives up again, the window back at its picture's size.
//
// Popups open beside the video area and not over the grid they left; a tile
// made full size goes back to its grid slot when it leaves full screen, by Esc
// or by "Original size"; a popup made full size from its own window goes back
// to that window.
//
// The X side runs in a child process: the test program's own Qt application
// draws offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "app/tiles/VideoTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/FullSizeView.h"
#include "conference/MainViewController.h"
#include "fixtures/app/XvfbSupport.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "tiles/CameraView.h"

namespace {

QString run(const QString& display, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xprop"), args);
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The child: a video area with one participant whose 640x360 picture is
// popped out at its pixel size; reports the popup's window id, and at each
// word of the parent takes the next step: full screen ("f"), back to the
// window ("w"), its frame's size ("WxH"), the end.
[[noreturn]] void popupChild(const QString& display, int reportFd, int waitFd) {
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication& app = ensureQtApplication();
    (void)app;
    auto* own = new VideoInfo(new CameraView(QRectF(0, 0, 320, 240)), true, true, true, false);
    own->setSpeakerInfo(std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, "me", "me", "S0"));
    auto* window = new Window(QRectF(100, 100, 960, 540), WindowStyleTitled | WindowStyleResizable);
    MainViewController::Params p;
    p.roomCategory = ROOM_CATEGORY_NORMAL;
    p.maxParticipants = 4;
    p.ownerUserId = QStringLiteral("me");
    p.myVideoInfo = own;
    auto* area = new MainViewController(p);
    window->contentView()->addSubview(area->view());
    View::setFrameOf(area->view(), QRectF(0, 0, 960, 540));
    window->show();
    area->resizeMainView();
    area->addSpeaker(std::make_shared<SpeakerInfo>(7, "u1", "u1", "S0"));
    processEventsFor(200);
    area->updateVideo(7, solidPicture(640, 360, Qt::green));
    area->resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    FullSizeView* popup = area->popupVideoList().empty() ? nullptr : area->popupVideoList().front();
    if (popup == nullptr) ::_exit(2);
    processEventsUntil([&] { return popup->windowHandle() != nullptr && popup->windowHandle()->isExposed(); },
                       20000);
    // Moved and resized by the code: the hint must survive Qt's own rewrite.
    popup->setFrame(QRectF(200, 200, 640, 360));
    processEventsFor(300);
    const auto report = [&](const std::string& line) {
        if (::write(reportFd, (line + "\n").data(), line.size() + 1) < 0) ::_exit(3);
    };
    const auto waitForWord = [&] {
        char c;
        while (::read(waitFd, &c, 1) < 0) {
        }
    };
    report(std::to_string(popup->winId()));
    waitForWord();
    area->resizeVideo(MainViewController::POPUP_MODE_FULL_SCREEN, QStringLiteral("u1"));
    processEventsFor(300);
    report("f");
    waitForWord();
    area->resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    processEventsFor(300);
    report("w");
    waitForWord();
    processEventsFor(300);
    report(std::to_string(popup->width()) + "x" + std::to_string(popup->height()));
    waitForWord();
    ::_exit(0);
}

TEST(PopupWindowXvfb, ThePopupTellsTheWindowManagerTheTilesAspect) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process without a Qt application";
    xvfb::Server server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const std::string display = server.display().toStdString();
    xvfb::ProcessGroup wm({"openbox"}, {"DISPLAY=" + display},
                          QStringLiteral(QUORIX_TEST_BINARY_DIR "/openbox-popup.log").toStdString());
    ASSERT_TRUE(xvfb::windowManagerUp(server.display())) << "openbox did not start";

    xvfb::ReportingChild child(
        [&](int reportFd, int waitFd) { popupChild(server.display(), reportFd, waitFd); });
    ASSERT_TRUE(child.started());
    const auto line = [&] { return child.line(120000).value_or(""); };
    const auto word = [&] { return child.word(); };
    const std::string id = line();
    ASSERT_FALSE(id.empty()) << "the child made no popup";
    const auto state = [&] {
        return run(server.display(), {QStringLiteral("-id"), QString::fromStdString(id),
                                      QStringLiteral("_NET_WM_STATE")});
    };
    const auto fullScreen = [&] { return state().contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")); };

    const QString hints = run(server.display(), {QStringLiteral("-id"), QString::fromStdString(id),
                                                 QStringLiteral("WM_NORMAL_HINTS")});
    EXPECT_FALSE(fullScreen());
    ASSERT_TRUE(word());
    ASSERT_EQ(line(), "f");
    EXPECT_TRUE(processEventsUntil(fullScreen, 20000)) << state().toStdString();
    ASSERT_TRUE(word());
    ASSERT_EQ(line(), "w");
    EXPECT_TRUE(processEventsUntil([&] { return !fullScreen(); }, 20000)) << state().toStdString();
    ASSERT_TRUE(word());
    EXPECT_EQ(line(), "640x360") << "the window went back to its picture's size";
    ASSERT_TRUE(word());
    child.release();

    const QRegularExpression minAspect(QStringLiteral("minimum aspect ratio: (\\d+)/(\\d+)"));
    const QRegularExpression maxAspect(QStringLiteral("maximum aspect ratio: (\\d+)/(\\d+)"));
    const auto lo = minAspect.match(hints), hi = maxAspect.match(hints);
    ASSERT_TRUE(lo.hasMatch()) << hints.toStdString();
    ASSERT_TRUE(hi.hasMatch()) << hints.toStdString();
    EXPECT_EQ(lo.captured(1).toInt() * 360, lo.captured(2).toInt() * 640) << hints.toStdString();
    EXPECT_EQ(hi.captured(1).toInt() * 360, hi.captured(2).toInt() * 640) << hints.toStdString();
    wm.stop();
}

// The rectangle of a widget on the screen as X has it, top-down.
QRect onScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

[[noreturn]] void popupReturnChild(const QString& display, int reportFd) {
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication& app = ensureQtApplication();
    (void)app;
    const auto report = [&](const std::string& name, long value) {
        const std::string line = name + " " + std::to_string(value) + "\n";
        if (::write(reportFd, line.data(), line.size()) < 0) ::_exit(3);
    };
    auto* own = new VideoInfo(new CameraView(QRectF(0, 0, 320, 240)), true, true, true, false);
    own->setSpeakerInfo(std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, "me", "me", "S0"));
    // A conference window at the left of a 1280 x 800 screen: room on its right.
    auto* window = new Window(QRectF(40, 200, 640, 400), WindowStyleTitled | WindowStyleResizable);
    MainViewController::Params p;
    p.roomCategory = ROOM_CATEGORY_NORMAL;
    p.maxParticipants = 4;
    p.ownerUserId = QStringLiteral("me");
    p.myVideoInfo = own;
    auto* area = new MainViewController(p);
    window->contentView()->addSubview(area->view());
    View::setFrameOf(area->view(), QRectF(0, 0, 640, 400));
    window->show();
    area->resizeMainView();
    area->addSpeaker(std::make_shared<SpeakerInfo>(7, "u1", "u1", "S0"));
    area->addSpeaker(std::make_shared<SpeakerInfo>(8, "u2", "u2", "S0"));
    processEventsUntil([&] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); },
                       20000);
    processEventsFor(300);
    area->updateVideo(7, solidPicture(320, 180, Qt::green));
    area->updateVideo(8, solidPicture(320, 180, Qt::blue));
    processEventsFor(300);
    VideoView* tile = nullptr;
    for (VideoInfo* info : area->videoList())
        if (info->speaker() != nullptr && info->speaker()->userId() == QStringLiteral("u1")) tile = info->video();
    if (tile == nullptr) ::_exit(2);
    QWidget* grid = tile->parentWidget();
    const auto shown = [](FullSizeView* w) {
        return w->windowHandle() != nullptr && w->windowHandle()->isExposed();
    };

    // Every tile popped out: where the window manager shows them.
    area->popupAllVideo(true);
    processEventsUntil(
        [&] {
            return !area->popupVideoList().empty() &&
                   std::all_of(area->popupVideoList().begin(), area->popupVideoList().end(), shown);
        },
        20000);
    processEventsFor(500);
    const QRect areaOnScreen = onScreen(area->view());
    int over = 0;
    for (FullSizeView* w : area->popupVideoList()) over += onScreen(w).intersects(areaOnScreen) ? 1 : 0;
    report("popups", long(area->popupVideoList().size()));
    report("popups-over-the-video-area", over);
    area->popupAllVideo(false);
    processEventsFor(300);

    const auto fullSize = [&] {
        area->resizeVideo(MainViewController::POPUP_MODE_FULL_SCREEN, QStringLiteral("u1"));
        FullSizeView* w = area->popupVideoList().empty() ? nullptr : area->popupVideoList().front();
        if (w == nullptr) ::_exit(4);
        processEventsUntil([&] { return shown(w) && (w->windowState() & Qt::WindowFullScreen); }, 20000);
        processEventsFor(300);
        return w;
    };
    const auto escape = [&](FullSizeView* w) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        processEventsFor(500);
    };
    const auto backInItsSlot = [&] { return area->popupVideoList().empty() && tile->parentWidget() == grid; };

    // Full size from the grid, then Esc: the tile is back in its slot.
    escape(fullSize());
    report("escape-returns-to-the-grid", backInItsSlot() ? 1 : 0);
    area->popupAllVideo(false);
    processEventsFor(300);

    // Full size from the grid, then "Original size" in the tile's menu.
    fullSize();
    area->resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    processEventsFor(500);
    report("original-size-returns-to-the-grid", backInItsSlot() ? 1 : 0);
    area->popupAllVideo(false);
    processEventsFor(300);

    // A popup at its picture's size, made full size, then Esc: its window again.
    area->resizeVideo(MainViewController::POPUP_MODE_PIXEL_SIZE, QStringLiteral("u1"));
    FullSizeView* popup = area->popupVideoList().empty() ? nullptr : area->popupVideoList().front();
    if (popup == nullptr) ::_exit(5);
    processEventsUntil([&] { return shown(popup); }, 20000);
    processEventsFor(300);
    const QRectF windowed = popup->frame();
    fullSize();
    escape(popup);
    processEventsUntil([&] { return !(popup->windowState() & Qt::WindowFullScreen); }, 20000);
    // The window manager gives the frame back after the state has changed:
    // on a loaded machine, some time after.
    processEventsUntil([&] { return popup->frame() == windowed; }, 20000);
    report("escape-keeps-the-popup", area->popupVideoList().size() == 1 && tile->window() == popup ? 1 : 0);
    report("escape-restores-its-frame", popup->frame() == windowed ? 1 : 0);
    report("popup-over-the-video-area", onScreen(popup).intersects(onScreen(area->view())) ? 1 : 0);
    ::_exit(0);
}

TEST(PopupReturnXvfb, PopupsOpenBesideTheGridAndLeavingFullScreenReturnsTheTile) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process without a Qt application";
    xvfb::Server server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const std::string display = server.display().toStdString();
    xvfb::ProcessGroup wm({"openbox"}, {"DISPLAY=" + display},
                          QStringLiteral(QUORIX_TEST_BINARY_DIR "/openbox-popup-return.log").toStdString());
    ASSERT_TRUE(xvfb::windowManagerUp(server.display())) << "openbox did not start";

    xvfb::ReportingChild child([&](int reportFd, int) { popupReturnChild(server.display(), reportFd); });
    ASSERT_TRUE(child.started());
    std::map<std::string, long> seen;
    while (const std::optional<std::string> text = child.line(300000)) {
        const size_t space = text->find(' ');
        seen[text->substr(0, space)] = std::stol(text->substr(space + 1));
    }
    child.release();
    wm.stop();

    EXPECT_GE(seen["popups"], 2) << "the two participants' tiles at least";
    EXPECT_EQ(seen["popups-over-the-video-area"], 0);
    EXPECT_EQ(seen["escape-returns-to-the-grid"], 1);
    EXPECT_EQ(seen["original-size-returns-to-the-grid"], 1);
    EXPECT_EQ(seen["escape-keeps-the-popup"], 1);
    EXPECT_EQ(seen["escape-restores-its-frame"], 1);
    EXPECT_EQ(seen["popup-over-the-video-area"], 0);
    EXPECT_EQ(seen.size(), 7u) << "the child stopped early";
}

}  // namespace
