// Application sharing between conference windows in separate processes
// (quorix_appshare_client: the program's feature windows and sharer, one core
// each) on the loopback conference server and relay, and one private Xvfb
// with openbox: A shares an xclock window, B shows it as A's capture of it,
// B asks to operate, A permits, and B's click arrives at the xclock window.
// A asks B from B's user menu to share and withdraws the request from its
// waiting notice; B's question goes and B is told. A desktop share stopped
// while B holds Shift and the left button on the clock leaves neither down on
// the X server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "../platform/X11Desktop.h"
#include "../session/LoginTestSupport.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "fixtures/VideoPattern.h"
#include "platform/ScreenRecorder.h"
#include "platform/WindowManager.h"
#include "platform/X11ScreenInput.h"
#include "platform/X11WindowList.h"

namespace login_test {
namespace {

using namespace quorix::test;

std::string allLines(const ClientProcess& p) {
    std::string out;
    for (const std::string& l : p.lines()) out += l + " | ";
    return out;
}

std::string last(const ClientProcess& p, const std::string& prefix) {
    const std::vector<std::string> lines = p.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind(prefix, 0) == 0) return *it;
    return std::string();
}

// The sharer's own capture of one application: the frames the sharing path
// is fed, taken here from the same display.
class Capture : public ScreenRecorderDelegate {
public:
    void onCaptureBitmap(const uint8_t* px, QSize size, QRectF) override {
        std::lock_guard lock(mutex_);
        frame_ = QImage(px, size.width(), size.height(), QImage::Format_RGB32).copy();
    }
    void onChangeAppRect(QRectF) override {}
    void onError(int) override {}
    QImage frame() {
        std::lock_guard lock(mutex_);
        return frame_;
    }

private:
    std::mutex mutex_;
    QImage frame_;
};

double regionPsnr(const QImage& a, const QImage& b, const QRect& r) {
    const QImage ca = a.copy(r).convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.copy(r).convertToFormat(QImage::Format_RGB32);
    return PicturePsnr(ca.constBits(), 4, cb.constBits(), 4, r.width(), r.height());
}

// The button presses and releases X delivers to a set of windows, seen from a
// connection of the test's own that selected them (a window selected by
// another client for presses is left out).
class ButtonWatch {
public:
    ButtonWatch(const std::string& display, xcb_window_t top) {
        c_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) return;
        select(top);
        xcb_flush(c_);
    }
    ~ButtonWatch() {
        if (c_) xcb_disconnect(c_);
    }
    int selected() const { return int(windows_.size()); }
    // Waits for a press and its release; answers the press's root position.
    std::optional<QPoint> waitForClick(std::chrono::milliseconds limit) {
        std::optional<QPoint> press;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (e == nullptr) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                if (windows_.count(b->event) && b->detail == 1) {
                    if (type == XCB_BUTTON_PRESS) press = QPoint(b->root_x, b->root_y);
                    if (type == XCB_BUTTON_RELEASE && press) {
                        std::free(e);
                        return press;
                    }
                }
            }
            std::free(e);
        }
        return std::nullopt;
    }

private:
    void select(xcb_window_t w) {
        const uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_change_window_attributes_checked(c_, w, XCB_CW_EVENT_MASK, &mask));
        if (error == nullptr) windows_.insert(w);
        std::free(error);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
        if (tree == nullptr) return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) select(children[i]);
        std::free(tree);
    }

    xcb_connection_t* c_ = nullptr;
    std::set<xcb_window_t> windows_;
};

class AppShareEndToEnd : public LoginTestBase {
protected:
    AppShareEndToEnd() : desktop("1024x768x24") {
        EXPECT_TRUE(relay.listening());
        ConfServerScript script;
        for (int i = 0; i < 5; ++i) script.relays[i] = {relay.addr(), relay.port(i)};
        script.owner = "a";
        conf = std::make_unique<ConfServerFixture>(script);
        web.setConfig({{"SERVERIP", "127.0.0.1:" + std::to_string(conf->port())},
                       {"CATEGORY", "0"},
                       {"OWNER", "a"},
                       {"MAXPARTICIPANT", "8"},
                       {"ASMODE", "Y"},
                       {"MODE_SMARTPHONE_AP_SHARE", "Y"},
                       {"MODE_AS_REQUIRE", "Y"},
                       {"AS_START_FIT", "Y"},
                       {"OPTION_STR", R"({"roomlist_max":"8"})"}});
        EXPECT_TRUE(homes.isValid());
        if (const char* d = std::getenv("DISPLAY")) savedDisplay = d;
        // The client processes capture and inject on the test's display.
        ::setenv("DISPLAY", desktop.display().c_str(), 1);
    }
    ~AppShareEndToEnd() override {
        for (auto& [id, p] : clients) p->send("quit");
        // A client under a fully loaded sanitizer run has taken longer than
        // 30 s to log out and end.
        for (auto& [id, p] : clients) EXPECT_EQ(p->finish(90000), 0) << id;
        if (savedDisplay)
            ::setenv("DISPLAY", savedDisplay->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        WindowManager::setWindowList(nullptr);
    }

    bool join(const char* id) {
        const QString link = LaunchLink({"Quorix", id, "secret", QString("User ") + QString(id).toUpper(),
                                         "7", "8", web.address(), "", "", "", "key=tok123"});
        const QString home = homes.path() + "/" + id;
        QDir().mkpath(home);
        clients[id] = std::make_unique<ClientProcess>(
            FixtureProgram("quorix_appshare_client"),
            std::vector<std::string>{"link=" + link.toStdString(), "home=" + home.toStdString()});
        // A loaded machine starts a sanitizer build of the client slowly.
        if (clients[id]->sawLine("LOGIN", 180000)) return true;
        ADD_FAILURE() << id << " did not log in: " << allLines(*clients[id]);
        return false;
    }
    ClientProcess& client(const char* id) { return *clients[id]; }
    std::string context() { return "A: " + allLines(client("a")) + "\nB: " + allLines(client("b")); }

    // An xclock away from the pointer (at the screen's centre), listed by the window manager.
    WindowInfo startClock(X11WindowList& list) {
        const pid_t pid = desktop.start({"xclock", "-geometry", "200x200+60+60"}).pid();
        WindowInfo clock;
        x11test::waitFor(
            [&] {
                for (const WindowInfo& w : list.onScreenWindows())
                    if (w.pid == pid) clock = w;
                return clock.id != 0;
            },
            30s);
        return clock;
    }

    // An xclock on the desktop, listed by the window manager as the sharer sees it.
    void clockOnDesktop(WindowInfo& clock) {
        ASSERT_TRUE(desktop.ready()) << "Xvfb and openbox";
        windowList = std::make_unique<X11WindowList>(desktop.displayName());
        WindowManager::setWindowList(windowList.get());
        clock = startClock(*windowList);
        ASSERT_NE(clock.id, 0u) << "xclock's window";
    }

    // The sharing commands that crossed the relay, as "sender:command".
    std::string sharingCommands() {
        std::string out;
        for (const RelayMessage& m : relay.messages(VPEX_AS_CMD))
            if (m.body.size() >= 4) out += m.userId + ":" + std::to_string(GetLE32(m.body.data())) + " ";
        return out;
    }

    // A and B enter; A shares the application of `pid` (none: the whole
    // screen) from its sharing menu and B's viewer draws a share of the whole
    // screen's size.
    void shareAndView(std::optional<std::int64_t> pid) {
        ASSERT_TRUE(join("a"));
        ASSERT_TRUE(join("b"));
        client("a").send("share " + (pid ? std::to_string(*pid) : std::string("desktop")));
        ASSERT_FALSE(client("a").waitLine("STATUS 2", 60000).empty()) << context();
        ASSERT_FALSE(client("b").waitLine("VIEWING 1024x768", 60000).empty()) << context();
    }

    // B asks to operate; A is asked about User B and permits; B operates.
    void operateAsB() {
        client("b").send("request");
        const std::string asked = client("a").waitLine("ASKED", 60000);
        ASSERT_FALSE(asked.empty()) << context();
        EXPECT_NE(asked.find("User B"), std::string::npos) << asked;
        client("a").send("permit");
        ASSERT_FALSE(client("b").waitLine("CONTROL 2", 60000).empty()) << context();
    }

    static RelayScript arbitrating() {
        RelayScript script;
        script.arbitrateSharingControl = true;
        return script;
    }

    x11test::Desktop desktop;
    RelayFixture relay{arbitrating()};
    std::unique_ptr<ConfServerFixture> conf;
    RoomWebService web;
    QTemporaryDir homes;
    std::map<std::string, std::unique_ptr<ClientProcess>> clients;
    std::optional<std::string> savedDisplay;
    std::unique_ptr<X11WindowList> windowList;
};

TEST_F(AppShareEndToEnd, BSeesTheSharedClockAndClicksItOnceAPermits) {
    WindowInfo clock;
    ASSERT_NO_FATAL_FAILURE(clockOnDesktop(clock));
    ASSERT_NO_FATAL_FAILURE(shareAndView(clock.pid));

    // B's picture against A's capture of the clock (the clock's hands may move
    // between the two looks, so a few pairs are compared).
    ScreenRecorder recorder(std::make_unique<X11ScreenInput>(desktop.displayName()), false);
    Capture capture;
    recorder.setDelegate(&capture);
    ASSERT_EQ(recorder.startModeAPApp(clock.pid), 0);
    const QRect area = clock.bounds.intersected(QRect(0, 0, 1024, 768));
    double best = 0;
    QImage seen, captured;
    for (int k = 0; k < 20 && best < 30; ++k) {
        recorder.frameArrived();
        recorder.frameArrived();
        const QString path = homes.path() + QStringLiteral("/b-%1.png").arg(k);
        client("b").send("picture " + path.toStdString());
        if (client("b").waitLine("PICTURE " + path.toStdString(), 20000).empty()) continue;
        seen = QImage(path);
        captured = capture.frame();
        if (seen.isNull() || captured.isNull()) continue;
        best = std::max(best, regionPsnr(captured, seen, area));
        if (best < 30) std::this_thread::sleep_for(500ms);
    }
    recorder.stopModeAPApp();
    recorder.setDelegate(nullptr);
    if (!seen.isNull()) seen.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/appshare-viewer-clock.png"));
    if (!captured.isNull())
        captured.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/appshare-sharer-clock.png"));
    EXPECT_GE(best, 30.0) << "B's picture of the clock against A's capture, " << context();
    ASSERT_FALSE(seen.isNull());
    // Only the shared application is shown: the desktop around it stays black.
    EXPECT_EQ(seen.pixel(900, 700) & 0xFFFFFF, 0u);
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) lit += (seen.pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, area.width() * area.height() / 2) << "the clock's face";

    ButtonWatch watch(desktop.display(), clock.id);
    ASSERT_GT(watch.selected(), 0) << "a window of the clock to watch";
    ASSERT_NO_FATAL_FAILURE(operateAsB());

    // B's click in the middle of the clock arrives there as a click.
    const QPoint target = area.center();
    client("b").send("click " + std::to_string(target.x()) + " " + std::to_string(target.y()));
    const std::string sent = client("b").waitLine("CLICK", 20000);
    EXPECT_EQ(sent, "CLICK " + std::to_string(target.x()) + "," + std::to_string(target.y()));
    const std::optional<QPoint> at = watch.waitForClick(30s);
    ASSERT_TRUE(at.has_value()) << "no click reached the clock; " << context();
    EXPECT_LE((*at - target).manhattanLength(), 2) << at->x() << "," << at->y();
}

TEST_F(AppShareEndToEnd, ARequestToShareIsWithdrawnFromItsWaitingNotice) {
    ASSERT_TRUE(desktop.ready()) << "Xvfb and openbox";
    ASSERT_TRUE(join("a"));
    ASSERT_TRUE(join("b"));
    // B's entry reaches A a moment after B's own login, later on a loaded
    // machine; until then A's menu offers no request for B ("ASKSHARE -").
    std::string waiting;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (waiting.empty() && std::chrono::steady_clock::now() < until) {
        const size_t before = client("a").lines().size();
        client("a").send("askshare b");
        waiting = client("a").waitLine("REQUEST 1", 3000, before);
        // Asked, and only slow to show: wait for the notice itself.
        if (waiting.empty() && client("a").waitLine("ASKSHARE -", 0, before).empty())
            waiting = client("a").waitLine("REQUEST 1", 60000, before);
    }
    EXPECT_NE(waiting.find("User B"), std::string::npos) << context();
    const std::string asked = client("b").waitLine("REQUEST 2", 60000);
    ASSERT_FALSE(asked.empty()) << context();
    EXPECT_NE(asked.find("User A"), std::string::npos) << asked;

    const size_t aBefore = client("a").lines().size();
    const size_t bBefore = client("b").lines().size();
    client("a").send("cancelask");
    EXPECT_FALSE(client("a").waitLine("REQUEST -", 30000, aBefore).empty()) << context();
    EXPECT_FALSE(client("b").waitLine("NOTICE alert_id_cancel_as_req", 30000, bBefore).empty()) << context();
    EXPECT_FALSE(client("b").waitLine("REQUEST -", 30000, bBefore).empty()) << context();
    EXPECT_EQ(last(client("b"), "REQUEST"), "REQUEST -");
    EXPECT_EQ(last(client("a"), "STATUS"), "STATUS 0");
    EXPECT_EQ(last(client("b"), "STATUS"), "STATUS 0");
}

TEST_F(AppShareEndToEnd, AStopWhileBHoldsShiftAndTheButtonLeavesNothingDown) {
    WindowInfo clock;
    ASSERT_NO_FATAL_FAILURE(clockOnDesktop(clock));
    // The whole screen: the clock takes no keyboard focus, and an application
    // share passes keys only to the application that has it.
    ASSERT_NO_FATAL_FAILURE(shareAndView(std::nullopt));
    ASSERT_NO_FATAL_FAILURE(operateAsB());
    // The notice that B operates has taken the active window from the viewer
    // (and with it the keys the viewer sent); the hold waits for it back.
    ASSERT_FALSE(client("b").waitLine("NOTICE alert_id_as_ctrl_status", 30000).empty()) << context();

    const QPoint target = clock.bounds.intersected(QRect(0, 0, 1024, 768)).center();
    client("b").send("hold " + std::to_string(target.x()) + " " + std::to_string(target.y()));
    EXPECT_EQ(client("b").waitLine("HOLD", 20000),
              "HOLD " + std::to_string(target.x()) + "," + std::to_string(target.y()));
    ASSERT_TRUE(x11test::waitFor([&] {
        return desktop.keysDown().size() == 1 && desktop.buttonsDown() == XCB_BUTTON_MASK_1;
    }, 30s)) << "B's Shift and button held on A's screen: " << desktop.keysDown().size() << " keys, buttons "
               << desktop.buttonsDown() << "; sent " << sharingCommands() << "; " << context();

    const size_t before = client("b").lines().size();
    const size_t aBefore = client("a").lines().size();
    client("a").send("stop");
    ASSERT_FALSE(client("a").waitLine("STATUS 0", 30000, aBefore).empty()) << context();
    EXPECT_TRUE(x11test::waitFor([&] { return desktop.keysDown().empty() && desktop.buttonsDown() == 0; }, 30s))
        << desktop.keysDown().size() << " keys, buttons " << desktop.buttonsDown() << "; " << context();
    EXPECT_FALSE(client("b").waitLine("VIEWING -", 30000, before).empty()) << context();
    EXPECT_TRUE(desktop.keysDown().empty());
    EXPECT_EQ(desktop.buttonsDown(), 0);
}

TEST_F(AppShareEndToEnd, AShareStoppedRightBeforeItsSharerLeavesEndsAtTheViewer) {
    WindowInfo clock;
    ASSERT_NO_FATAL_FAILURE(clockOnDesktop(clock));
    ASSERT_NO_FATAL_FAILURE(shareAndView(clock.pid));

    const size_t before = client("b").lines().size();
    client("a").send("stopquit");
    EXPECT_EQ(client("a").finish(30000), 0);
    EXPECT_FALSE(client("b").waitLine("VIEWING -", 30000, before).empty()) << context();
    EXPECT_FALSE(client("b").waitLine("STATUS 0", 30000, before).empty()) << context();
    EXPECT_EQ(last(client("b"), "VIEWING"), "VIEWING -");
}

// No stop arrives at all when the sharer's process ends while it shares: the
// viewer ends the share when the conference server reports the departure.
TEST_F(AppShareEndToEnd, ASharerThatDisappearsEndsItsShareAtTheViewer) {
    WindowInfo clock;
    ASSERT_NO_FATAL_FAILURE(clockOnDesktop(clock));
    ASSERT_NO_FATAL_FAILURE(shareAndView(clock.pid));

    const size_t before = client("b").lines().size();
    client("a").send("vanish");
    EXPECT_EQ(client("a").finish(30000), 0);
    EXPECT_FALSE(client("b").waitLine("VIEWING -", 30000, before).empty()) << context();
    EXPECT_FALSE(client("b").waitLine("STATUS 0", 30000, before).empty()) << context();
    for (const RelayMessage& m : relay.messages(VPEX_AS_CMD))
        EXPECT_FALSE(m.userId == "a" && m.body.size() >= 4 && GetLE32(m.body.data()) == 2) << "a stop from A";
}

}  // namespace
}  // namespace login_test
