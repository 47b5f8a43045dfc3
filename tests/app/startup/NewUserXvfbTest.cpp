// What a new user meets: scripts/run.sh started with a home of its own on a
// private X display with a window manager, the demo room. The conference
// window's header holds every feature button; each, clicked with the
// pointer, opens its window, and so does each feature of the own
// participant's menu, chosen with the keyboard in the menu that a right click
// on the own tile opens (screenshots in the build folder); the windows
// open at start leave the conference window's tiles free, and every title
// bar is on the screen, so every window can be moved. Ben's shared screen,
// closed by its title bar, comes back at its size with its picture. With no
// sound server, the room's request to speak appears over the alert about the
// sound devices, and the screen shows both whole.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/XvfbInput.h"
#include "fixtures/app/XvfbSupport.h"
#include "ui/AlertWindow.h"

namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280, kScreenHeight = 800;

bool dark(QRgb p) {
    return std::max({qRed(p), qGreen(p), qBlue(p)}) < 70;
}

// The header's buttons in a grab of the conference window's content: the
// video area is the first run of dark rows below the top; the header's
// icons stand in the rows just above it. Each button is the middle of a run
// of columns that differ from the header's background.
struct Header {
    int videoTop = -1;              // first row of the video area, in the grab
    std::vector<QPoint> buttons;    // middles, in the grab, left to right
};
Header readHeader(const QImage& content) {
    Header h;
    for (int y = 20; y < content.height() && h.videoTop < 0; ++y) {
        int darkCount = 0;
        for (int x = 0; x < content.width(); ++x) darkCount += dark(content.pixel(x, y)) ? 1 : 0;
        if (darkCount * 10 >= content.width() * 9) h.videoTop = y;
    }
    if (h.videoTop < 40) return h;
    const int top = h.videoTop - 30, bottom = h.videoTop - 8;
    const QRgb background = content.pixel(content.width() / 2, h.videoTop - 3);
    const auto differs = [&](QRgb p) {
        return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                   std::abs(qBlue(p) - qBlue(background)) >
               60;
    };
    int runStart = -1, gap = 0;
    for (int x = 0; x <= content.width(); ++x) {
        bool ink = false;
        for (int y = top; y < bottom && x < content.width() && !ink; ++y) ink = differs(content.pixel(x, y));
        if (ink) {
            if (runStart < 0) runStart = x;
            gap = 0;
        } else if (runStart >= 0 && ++gap > 5) {
            const int runEnd = x - gap;
            if (runEnd - runStart >= 8) h.buttons.push_back(QPoint((runStart + runEnd) / 2, (top + bottom) / 2));
            runStart = -1;
        }
    }
    return h;
}

// The black pixels of a grab of the share viewer's content below its
// 40-pixel toolbar. The demo room's shared desk is dark blue-grey, never
// black; only the darkest edges of the letters' band come near it.
long long blackBelowToolbar(const QImage& viewer) {
    long long black = 0;
    for (int y = 40; y < viewer.height(); ++y)
        for (int x = 0; x < viewer.width(); ++x) {
            const QRgb p = viewer.pixel(x, y);
            black += qRed(p) + qGreen(p) + qBlue(p) < 30 ? 1 : 0;
        }
    return black;
}

// The demo room's shared picture as a viewer shows it, read from a grab of
// the viewer's content: the tool bar's rows, the desk's rectangle below them
// and the magenta square on it.
struct ViewerPicture {
    bool toolbar = false;  // light tool-bar rows at the top, across the width
    QRect desk;            // the dark blue-grey desk (the whole shared screen)
    QRect square;          // the magenta square
};
ViewerPicture readViewer(const QImage& viewer) {
    ViewerPicture v;
    const auto light = [&](int x, int y) { return qGray(viewer.pixel(x, y)) >= 180; };
    v.toolbar = viewer.height() > 40;
    for (const int y : {1, 38})
        for (const int x : {viewer.width() / 4, viewer.width() / 2, viewer.width() * 3 / 4})
            v.toolbar = v.toolbar && light(x, y);
    const auto desk = [](QRgb p) {
        const int sum = qRed(p) + qGreen(p) + qBlue(p);
        return qBlue(p) - qRed(p) >= 8 && sum >= 80 && sum <= 330;
    };
    const auto magenta = [](QRgb p) { return qRed(p) >= 180 && qGreen(p) <= 90 && qBlue(p) >= 180; };
    // Rows and columns count as the picture's where many of their pixels are.
    std::vector<int> rows(size_t(viewer.height()), 0), cols(size_t(viewer.width()), 0);
    for (int y = 40; y < viewer.height(); ++y)
        for (int x = 0; x < viewer.width(); ++x) {
            const QRgb p = viewer.pixel(x, y);
            if (desk(p) || magenta(p)) ++rows[size_t(y)], ++cols[size_t(x)];
            if (magenta(p)) v.square |= QRect(x, y, 1, 1);
        }
    const auto span = [](const std::vector<int>& counts, int least) {
        int first = -1, last = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[size_t(i)] >= least) {
                if (first < 0) first = i;
                last = i;
            }
        return std::pair{first, last};
    };
    const auto [top, bottom] = span(rows, std::max(8, viewer.width() / 4));
    const auto [left, right] = span(cols, std::max(8, (viewer.height() - 40) / 4));
    if (top >= 0 && left >= 0) v.desk = QRect(QPoint(left, top), QPoint(right, bottom));
    return v;
}
// What is wrong with a viewer's picture, empty when it shows the whole
// shared screen (800 x 450, the square 120 high and 270 from the top) fitted
// below the whole tool bar.
std::string pictureFault(const QImage& viewer) {
    const ViewerPicture v = readViewer(viewer);
    const QSize area(viewer.width(), viewer.height() - 40);
    const auto at = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    };
    if (!v.toolbar) return "no tool bar at the top";
    if (v.desk.isEmpty()) return "no picture below the tool bar";
    const std::string where = "picture " + at(v.desk) + " in " + std::to_string(viewer.width()) + "x" +
                              std::to_string(viewer.height());
    const double s = v.desk.width() / 800.0;
    if (std::abs(v.desk.height() - 450 * s) > 3) return "not the shared screen's shape: " + where;
    const bool fillsWidth = std::abs(v.desk.width() - area.width()) <= 3;
    const bool fillsHeight = std::abs(v.desk.height() - area.height()) <= 3;
    if (!fillsWidth && !fillsHeight) return "the picture does not fill the window: " + where;
    if (std::abs(v.desk.center().x() - area.width() / 2.0) > 3 ||
        std::abs(v.desk.center().y() - (40 + area.height() / 2.0)) > 3)
        return "the picture is not centred below the tool bar: " + where;
    if (std::abs(v.square.height() - 120 * s) > 3 || std::abs(v.square.top() - v.desk.top() - 270 * s) > 3)
        return "the square is not where the sharer has it: square " + at(v.square) + ", " + where;
    return {};
}

// Maximises the window (`on`) or gives it back its size, as the maximise
// button of its title bar does. The state is asked for, not toggled: a toggle
// that meets a state the window manager has not yet taken in undoes itself.
bool setMaximised(const QString& display, uint32_t window, bool on) {
    xcb_connection_t* c = xvfb::connectTo(display);
    if (c == nullptr) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = xvfb::internAtom(c, "_NET_WM_STATE");
    event.data.data32[0] = on ? 1 : 0;  // add or remove
    event.data.data32[1] = xvfb::internAtom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    event.data.data32[2] = xvfb::internAtom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    event.data.data32[3] = 2;  // as the user's own action
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    std::free(xcb_request_check(c, sent));
    xcb_disconnect(c);
    return true;
}

// Whether the window manager holds the window maximised both ways.
bool isMaximised(const QString& display, uint32_t window) {
    xcb_connection_t* c = xvfb::connectTo(display);
    if (c == nullptr) return false;
    const xcb_atom_t vert = xvfb::internAtom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horz = xvfb::internAtom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, xvfb::internAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr);
    int found = 0;
    if (r != nullptr && r->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            found += atoms[i] == vert || atoms[i] == horz;
    }
    std::free(r);
    xcb_disconnect(c);
    return found == 2;
}

// Where each window is on the screen, for whoever reads a failure.
std::string describe(const std::vector<xvfb::TopWindow>& windows) {
    std::string out;
    for (const xvfb::TopWindow& w : windows)
        out += "\n  \"" + w.title.toStdString() + "\" frame " + std::to_string(w.frame.x()) + "," +
               std::to_string(w.frame.y()) + " " + std::to_string(w.frame.width()) + "x" +
               std::to_string(w.frame.height());
    return out;
}

class NewUserXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QString::fromStdString(build_ + "/tools/demo-room/quorix_demo_room")))
            GTEST_SKIP() << "built without the demo room";
        ASSERT_FALSE(server_.display().isEmpty()) << "Xvfb did not start";
        // One folder per case: a failed case's logs stay when a later case of
        // the suite passes.
        home_ = QDir::tempPath() + QStringLiteral("/quorix-new-user-%1-%2")
                                       .arg(::getpid())
                                       .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::vector<std::string> env = xvfb::newUserEnvironment(home_, server_.display(), build_);
        const std::string h = home_.toStdString();
        wm_ = xvfb::startOpenbox(server_.display(), h + "/wm.log");
        ASSERT_TRUE(xvfb::windowManagerUp(server_.display())) << "openbox did not start";
        for (const std::string& e : moreEnv()) env.push_back(e);
        run_ = std::make_unique<xvfb::ProcessGroup>(std::vector<std::string>{source_ + "/scripts/run.sh"}, env,
                                                    h + "/run.log");
    }
    // What the program's environment has beyond a new user's.
    virtual std::vector<std::string> moreEnv() const { return {}; }
    void TearDown() override {
        run_.reset();
        wm_.reset();
        if (!HasFailure()) removeTestFolder(home_);
    }

    QString clientLog() const { return programLog(home_ + "/data"); }
    // The program's windows (not those of the window manager).
    std::vector<xvfb::TopWindow> windows() const {
        std::vector<xvfb::TopWindow> out;
        for (const xvfb::TopWindow& w : xvfb::topWindows(server_.display()))
            if (w.program == QStringLiteral("quorix")) out.push_back(w);
        return out;
    }
    std::optional<xvfb::TopWindow> window(const QString& suffix) const {
        for (const xvfb::TopWindow& w : windows())
            if (w.title.endsWith(suffix)) return w;
        return std::nullopt;
    }
    // Closes what lies over `at` above the window `id` (a window that stays
    // above the others, such as a question from the room), as a user would
    // close it to reach the place; false when the place stays covered.
    bool uncover(const QPoint& at, uint32_t id) const {
        return waitUntil(
            [&] {
                const std::vector<xvfb::TopWindow> stack = windows();
                for (auto w = stack.rbegin(); w != stack.rend(); ++w) {
                    if (!w->frame.contains(at)) continue;
                    if (w->id == id) return true;
                    xvfb::closeTopWindow(server_.display(), w->id);
                    return false;
                }
                return false;
            },
            60s);
    }
    // Closes Ben's viewer by its title bar and clicks the conference
    // window's sharing button, which brings the viewer back; what went
    // wrong, or nothing.
    std::string closeViewerAndClickSharing(const xvfb::TopWindow& viewer) const {
        if (!xvfb::closeTopWindow(server_.display(), viewer.id)) return "the viewer has no close";
        if (!waitUntil([&] { return !window(QStringLiteral("(operated by Ben)")).has_value(); }, 60s))
            return "the viewer stays open" + describe(windows());
        const auto conference = window(QStringLiteral(" - Quorix"));
        if (!conference) return "no conference window" + describe(windows());
        xvfb::activate(server_.display(), conference->id);
        // Raised and repainted: the header's buttons show.
        Header header;
        waitUntil(
            [&] {
                header = readHeader(xvfb::grabScreen(server_.display()).copy(conference->content));
                return header.buttons.size() >= 6u;
            },
            30s);
        if (header.buttons.size() < 6u)
            return "header buttons found: " + std::to_string(header.buttons.size()) + "; " + where();
        if (!xvfb::click(server_.display(), conference->content.topLeft() + header.buttons[4]))
            return "the click did not reach the display";
        return {};
    }
    QStringList titles() const {
        QStringList out;
        for (const xvfb::TopWindow& w : windows()) out << w.title;
        return out;
    }
    void save(const QRect& rect, const QString& name) const {
        xvfb::grabScreen(server_.display()).copy(rect).save(QString::fromStdString(build_) + "/new-user-" + name +
                                                            ".png");
    }
    std::string where() const { return "see " + home_.toStdString(); }
    // Logged in, the viewer of Ben's shared screen once it is on the screen
    // (he shares 25 s after his login); none when it does not come.
    std::optional<xvfb::TopWindow> bensSharedScreen() const {
        std::optional<xvfb::TopWindow> viewer;
        if (!waitUntil([&] { return clientLog().contains("Login process end."); }, 200s)) return std::nullopt;
        waitUntil(
            [&] {
                viewer = window(QStringLiteral("(operated by Ben)"));
                return viewer.has_value();
            },
            200s);
        return viewer;
    }

    // Waits until Ben's viewer is on the screen with `wanted` (its content's
    // size) and shows his whole picture; what is wrong with it otherwise.
    std::string waitForViewer(std::optional<xvfb::TopWindow>& viewer,
                              const std::function<bool(const QRect&)>& wanted, const QString& shot) const {
        std::string fault = "no viewer";
        waitUntil(
            [&] {
                viewer = window(QStringLiteral("(operated by Ben)"));
                if (!viewer) return false;
                if (!wanted(viewer->content)) {
                    fault = "the viewer's size " + std::to_string(viewer->content.width()) + " x " +
                            std::to_string(viewer->content.height());
                    return false;
                }
                xvfb::activate(server_.display(), viewer->id);
                fault = pictureFault(xvfb::grabScreen(server_.display()).copy(viewer->content));
                return fault.empty();
            },
            30s, 500ms);
        if (viewer) save(viewer->frame, shot);
        return fault;
    }

    const std::string source_ = QUORIX_SOURCE_DIR;
    const std::string build_ = QUORIX_TEST_BINARY_DIR;
    xvfb::Server server_{QStringLiteral("1280x800x24")};
    QString home_;
    std::unique_ptr<xvfb::ProcessGroup> wm_;
    std::unique_ptr<xvfb::ProcessGroup> run_;
};


TEST_F(NewUserXvfb, EveryFeatureOpensFromTheWindowAndNoWindowHidesTheTiles) {
    ASSERT_TRUE(waitUntil([&] { return clientLog().contains("Login process end."); }, 200s)) << where();
    ASSERT_TRUE(waitUntil([&] { return window(QStringLiteral(" - Quorix")).has_value(); }, 60s)) << where();
    // The room's entry: its list, the welcome and the text box's first lines.
    std::this_thread::sleep_for(10s);

    const std::vector<xvfb::TopWindow> atStart = windows();
    save(QRect(0, 0, kScreenWidth, kScreenHeight), QStringLiteral("start"));
    const auto conference = window(QStringLiteral(" - Quorix"));
    ASSERT_TRUE(conference.has_value());
    const QImage content = xvfb::grabScreen(server_.display()).copy(conference->content);
    const Header header = readHeader(content);
    ASSERT_GE(header.videoTop, 40) << "no video area in the conference window; " << where();

    // Every title bar on the screen: each window can be taken by it.
    for (const xvfb::TopWindow& w : atStart) {
        EXPECT_GE(w.frame.top(), 0) << "the title bar of \"" << w.title.toStdString() << "\" is above the screen"
                                    << describe(atStart);
        EXPECT_LT(w.frame.top(), kScreenHeight - 20) << w.title.toStdString() << describe(atStart);
        EXPECT_TRUE(w.frame.left() < kScreenWidth - 40 && w.frame.right() > 40) << w.title.toStdString();
    }
    // The tiles (the video area) are not covered by a window above the
    // conference window. The window manager's border of a window placed
    // right at the conference window's edge (the list window) may lie over
    // that edge's last column: the windows' contents are compared.
    const QRect tiles = conference->content.adjusted(0, header.videoTop, 0, -25);
    bool above = false;
    for (const xvfb::TopWindow& w : atStart) {
        if (w.title == conference->title) {
            above = true;
            continue;
        }
        if (above) {
            EXPECT_FALSE(w.content.intersects(tiles))
                << "\"" << w.title.toStdString() << "\" covers the tiles" << describe(atStart);
        }
    }

    // The feature buttons on the header's left: settings, document sharing,
    // text box, messages, screen sharing and the participant list; right of
    // them the devices, help and exit.
    ASSERT_GE(header.buttons.size(), 6u) << "header buttons found: " << header.buttons.size() << "; " << where();
    struct Feature {
        const char* name;
        size_t button;  // its place among the header's buttons
        QString title;  // the beginning of the title of the window it opens
    };
    // The document sharing window is titled after the share's owner: the
    // guest, who starts a share with the click, or Aiko, whose document the
    // room shows 45 seconds after the entry (on a busy machine the test may
    // reach the button later), and whose share's window the click then
    // brings back.
    const Feature features[] = {{"documents", 1, QStringLiteral("Document sharing (")},
                                {"settings", 0, QStringLiteral("Settings")},
                                {"text-box", 2, QStringLiteral("Text box")},
                                {"messages", 3, QStringLiteral("Messages")},
                                {"screen-sharing", 4, QStringLiteral("Application sharing")},
                                {"participants", 5, QStringLiteral("Participants")}};
    for (const Feature& f : features) {
        SCOPED_TRACE(f.name);
        // A window the room opened already goes first: the button has to
        // open it again.
        QStringList closedBefore;
        ASSERT_TRUE(waitUntil(
            [&] {
                bool open = false;
                for (const xvfb::TopWindow& w : windows())
                    if (w.title.startsWith(f.title)) {
                        xvfb::closeTopWindow(server_.display(), w.id);
                        closedBefore << w.title;
                        open = true;
                    }
                return !open;
            },
            60s))
            << titles().join(", ").toStdString();
        // The room opens Aiko's document window once, when her share starts:
        // her window is the click's only when it was open before the click
        // (and closed above). One that her share's start opens just then is
        // the room's: it is closed, and the click made again.
        const bool documents = f.button == 1;
        const auto openedByTheClick = [&](const xvfb::TopWindow& w) {
            return !documents || w.title.startsWith(QStringLiteral("Document sharing (Guest)")) ||
                   closedBefore.contains(w.title);
        };
        const auto now = window(QStringLiteral(" - Quorix"));
        ASSERT_TRUE(now.has_value());
        const QPoint button = now->content.topLeft() + header.buttons[f.button];
        // While another participant's share is watched, the sharing button
        // brings its viewer forward instead of offering the own share. Ben's
        // share may also begin just after the click, and then takes the
        // place of the own share's menu. (A window the room opens meanwhile
        // may lie above the viewer: the viewer is brought forward when it
        // stands higher in the stack than before the click.)
        const auto viewerPlace = [&](const std::vector<xvfb::TopWindow>& stack) {
            for (size_t i = 0; i < stack.size(); ++i)
                if (stack[i].title.startsWith(QStringLiteral("Shared by Ben"))) return int(i);
            return -1;
        };
        std::optional<xvfb::TopWindow> opened;
        bool open = false;
        bool roomsWindowClosed = false;
        // A window the room opens just then (a questionnaire, a request to
        // speak) may take the click: the user clicks again once it is out of
        // the way.
        for (int attempt = 0; attempt < (roomsWindowClosed ? 4 : 3) && !open; ++attempt) {
            xvfb::activate(server_.display(), now->id);
            // What still lies over the button (a window that stays above the
            // others) is closed, as a user would close it to reach the button.
            ASSERT_TRUE(uncover(button, now->id))
                << "the " << f.name << " button stays covered" << describe(windows()) << "; " << where();
            std::this_thread::sleep_for(500ms);  // raised and repainted
            const int viewerBefore = viewerPlace(windows());
            ASSERT_TRUE(xvfb::click(server_.display(), button));
            std::optional<xvfb::TopWindow> roomsWindow;
            waitUntil(
                [&] {
                    const std::vector<xvfb::TopWindow> now = windows();
                    for (const xvfb::TopWindow& w : now)
                        if (w.title.startsWith(f.title)) (openedByTheClick(w) ? opened : roomsWindow) = w;
                    const int viewer = viewerPlace(now);
                    if (f.button == 4 && viewer >= 0 && (viewer > viewerBefore || viewer + 1 == int(now.size())))
                        opened = now[size_t(viewer)];
                    return opened.has_value() || roomsWindow.has_value();
                },
                40s);
            open = opened.has_value();
            if (!open && roomsWindow) {
                ASSERT_TRUE(waitUntil(
                    [&] {
                        for (const xvfb::TopWindow& w : windows())
                            if (w.id == roomsWindow->id) {
                                xvfb::closeTopWindow(server_.display(), w.id);
                                return false;
                            }
                        return true;
                    },
                    60s))
                    << "\"" << roomsWindow->title.toStdString() << "\" stays open";
                closedBefore << roomsWindow->title;
                roomsWindowClosed = true;
            }
        }
        if (!open) save(QRect(0, 0, kScreenWidth, kScreenHeight), QStringLiteral("%1-missing").arg(f.name));
        ASSERT_TRUE(open) << "no window after a click on the " << f.name << " button; windows: "
                          << titles().join(", ").toStdString() << "; " << where();
        std::this_thread::sleep_for(2s);  // drawn
        save(opened->frame, QString::fromLatin1(f.name));
        EXPECT_GE(opened->frame.top(), 0) << "its title bar is above the screen" << describe(windows());
    }

    // The features of the own participant's menu: a right click on the own
    // tile (the first, at the left of the video area) opens it; the keyboard
    // walks it (Down from no chosen item goes to the first enabled one) and
    // Return chooses. The guest owns the demo room, so every item is enabled:
    // recording, questionnaire, remote settings for everyone, display
    // control (a submenu, passed), permissions.
    struct MenuFeature {
        const char* name;
        int downs;       // Down presses to its item
        QString title;   // the beginning of the title of the window it opens
        int width;       // the width of that window's content, 0: any
    };
    const MenuFeature menuFeatures[] = {{"recording", 1, QStringLiteral("Record(Guest)"), 0},
                                        {"questionnaire", 2, QStringLiteral("Questionnaire"), 440},
                                        {"remote-settings", 3, QStringLiteral("Remote settings for everyone"), 0},
                                        {"permissions", 5, QStringLiteral("Permissions"), 0}};
    const auto isFeatureWindow = [](const xvfb::TopWindow& w, const MenuFeature& f) {
        return w.title.startsWith(f.title) && (f.width == 0 || std::abs(w.content.width() - f.width) <= 2);
    };
    for (const MenuFeature& f : menuFeatures) {
        SCOPED_TRACE(f.name);
        // One walk: what covers the own tile (a window opened before) is
        // closed, the menu opened, the item chosen; the window it opens, or
        // none with the reason.
        std::string reason;
        size_t popupsBefore = 0;
        const auto walk = [&]() -> std::optional<xvfb::TopWindow> {
            const auto now = window(QStringLiteral(" - Quorix"));
            if (!now) return reason = "no conference window", std::nullopt;
            xvfb::activate(server_.display(), now->id);
            const QPoint ownTile = now->content.topLeft() +
                                   QPoint(now->content.width() / 6, (header.videoTop + now->content.height()) / 2);
            const bool free = waitUntil(
                [&] {
                    const std::vector<xvfb::TopWindow> stack = windows();
                    // The feature's window open before would pass for one
                    // the menu opened: it goes first.
                    bool before = false;
                    for (const xvfb::TopWindow& w : stack)
                        if (isFeatureWindow(w, f)) before = xvfb::closeTopWindow(server_.display(), w.id);
                    if (before) return false;
                    for (auto w = stack.rbegin(); w != stack.rend(); ++w) {
                        if (!w->frame.contains(ownTile)) continue;
                        if (w->id == now->id) return true;
                        xvfb::closeTopWindow(server_.display(), w->id);
                        return false;
                    }
                    return false;
                },
                60s);
            if (!free) return reason = "the own tile stays covered" + describe(windows()), std::nullopt;
            std::this_thread::sleep_for(500ms);  // raised and repainted
            popupsBefore = xvfb::overrideRedirectWindows(server_.display()).size();
            xvfb::click(server_.display(), ownTile, 3);
            std::optional<QRect> menu;
            const bool shown = waitUntil(
                [&] {
                    const std::vector<QRect> popups = xvfb::overrideRedirectWindows(server_.display());
                    if (popups.size() > popupsBefore) menu = popups.back();
                    return menu.has_value();
                },
                30s);
            if (!shown) {
                save(QRect(0, 0, kScreenWidth, kScreenHeight), QStringLiteral("%1-no-menu").arg(f.name));
                return reason = "no menu after a right click on the own tile", std::nullopt;
            }
            // The menu lists the five items and the size items below them.
            EXPECT_GE(menu->height(), 8 * 20) << "menu " << menu->width() << "x" << menu->height();
            std::this_thread::sleep_for(1s);  // drawn
            save(*menu, QStringLiteral("user-menu"));
            for (int i = 0; i < f.downs; ++i) xvfb::pressKey(server_.display(), XK_Down);
            std::this_thread::sleep_for(300ms);
            save(*menu, QStringLiteral("user-menu-%1").arg(f.name));
            // A window the room opens meanwhile (a floor request) may have
            // closed the menu: then the walk is made again.
            if (xvfb::overrideRedirectWindows(server_.display()).size() <= popupsBefore)
                return reason = "the menu closed before its item was chosen", std::nullopt;
            xvfb::pressKey(server_.display(), XK_Return);
            std::optional<xvfb::TopWindow> opened;
            waitUntil(
                [&] {
                    for (const xvfb::TopWindow& w : windows())
                        if (isFeatureWindow(w, f)) opened = w;
                    return opened.has_value();
                },
                60s);
            if (!opened) {
                save(QRect(0, 0, kScreenWidth, kScreenHeight), QStringLiteral("%1-missing").arg(f.name));
                reason = "no window after choosing it in the own menu; windows: " +
                         titles().join(", ").toStdString();
            }
            return opened;
        };
        std::optional<xvfb::TopWindow> opened;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) opened = walk();
        ASSERT_TRUE(opened.has_value()) << reason << "; " << where();
        EXPECT_TRUE(xvfb::overrideRedirectWindows(server_.display()).size() <= popupsBefore)
            << "the menu stays open";
        // Drawn, not a blank frame: its content comes to hold more than one colour.
        int inked = 0;
        waitUntil(
            [&] {
                const QImage shot = xvfb::grabScreen(server_.display()).copy(opened->content);
                const QRgb ground = shot.pixel(shot.width() / 2, shot.height() / 2);
                inked = 0;
                for (int y = 0; y < shot.height(); y += 2)
                    for (int x = 0; x < shot.width(); x += 2) inked += shot.pixel(x, y) != ground ? 1 : 0;
                return inked > 50;
            },
            30s);
        EXPECT_GT(inked, 50) << "the " << f.name << " window is blank";
        EXPECT_GE(opened->frame.top(), 0) << "its title bar is above the screen" << describe(windows());
        EXPECT_GE(opened->content.width(), 200) << describe(windows());
        EXPECT_GE(opened->content.height(), 100) << describe(windows());
        save(opened->frame, QString::fromLatin1(f.name));
        xvfb::closeTopWindow(server_.display(), opened->id);
    }
    EXPECT_TRUE(run_->running()) << where();
}


// Ben's shared screen, closed by its title bar as soon as it opens, comes
// back from the header's sharing button at the size of his screen (800 x 450
// and the toolbar) with the whole picture, no black band beside it. A viewer
// shown before it had that size was taken in by the window manager at its
// first frame (a third of the screen), and the fitted mode kept it there.
TEST_F(NewUserXvfb, TheSharedScreenClosedByItsTitleBarComesBackAtItsSize) {
    std::optional<xvfb::TopWindow> viewer = bensSharedScreen();
    ASSERT_TRUE(viewer.has_value()) << titles().join(", ").toStdString() << "; " << where();
    ASSERT_EQ(closeViewerAndClickSharing(*viewer), "");
    std::optional<xvfb::TopWindow> back;
    const QSize wanted(800, 450 + 40);
    const bool sized = waitUntil(
        [&] {
            back = window(QStringLiteral("(operated by Ben)"));
            return back && back->content.size() == wanted;
        },
        30s);
    ASSERT_TRUE(back.has_value()) << "the sharing button did not bring the viewer back" << describe(windows());
    EXPECT_TRUE(sized) << "the viewer came back at " << back->content.width() << " x " << back->content.height()
                       << describe(windows());
    // Raised, it comes to show its toolbar over the whole picture.
    QImage shot;
    const auto toolbarAt = [&](int x) { return qGray(shot.pixel(x, 20)) >= 180; };
    waitUntil(
        [&] {
            back = window(QStringLiteral("(operated by Ben)"));
            if (!back) return false;
            xvfb::activate(server_.display(), back->id);
            shot = xvfb::grabScreen(server_.display()).copy(back->content);
            return toolbarAt(shot.width() / 4) && toolbarAt(shot.width() / 2) && toolbarAt(shot.width() * 3 / 4) &&
                   blackBelowToolbar(shot) * 100 < (long long)shot.width() * (shot.height() - 40);
        },
        30s, 500ms);
    ASSERT_TRUE(back.has_value());
    save(back->frame, QStringLiteral("shared-screen-back"));
    for (const int x : {shot.width() / 4, shot.width() / 2, shot.width() * 3 / 4})
        EXPECT_TRUE(toolbarAt(x)) << "no toolbar above the picture at x " << x;
    const long long black = blackBelowToolbar(shot);
    EXPECT_LT(black * 100, (long long)shot.width() * (shot.height() - 40))
        << black << " black pixels beside or in the picture";
    EXPECT_TRUE(run_->running()) << where();
}

// Ben's shared screen follows every size the user gives its window: dragged
// smaller by its corner, maximised and given back its size by the window
// manager, shrunk again, closed and brought back by the sharing button. Each
// time the tool bar stands at the top and his whole picture, in its shape,
// fills the space below it. (The viewer resized itself to its first aspect
// ratio behind the window manager's back: the window's content then lay
// shifted in its frame, a maximised viewer did not come back, and a shrunk one
// showed grey.)
TEST_F(NewUserXvfb, TheSharedScreenFollowsEverySizeTheUserGivesIt) {
    std::optional<xvfb::TopWindow> viewer = bensSharedScreen();
    ASSERT_TRUE(viewer.has_value()) << titles().join(", ").toStdString() << "; " << where();
    std::string fault = waitForViewer(viewer, [](const QRect&) { return true; }, QStringLiteral("viewer-start"));
    ASSERT_EQ(fault, "") << "as it opened" << describe(windows());
    const QSize start = viewer->content.size();

    // Drags the viewer's lower right corner by `by` and waits for a size that
    // `wanted` takes. A window the room opens just then (a notice, a
    // request to speak) may lie over the corner and take the drag: the
    // user drags again while the size has not changed.
    const auto dragCorner = [&](QPoint by, const std::function<bool(const QRect&)>& wanted, const QString& shot) {
        std::string fault = "no viewer";
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The window manager gives a restored window its border back a
            // moment after its size: the corner to drag is the border's.
            if (!waitUntil(
                    [&] {
                        viewer = window(QStringLiteral("(operated by Ben)"));
                        return viewer && viewer->frame.right() > viewer->content.right() &&
                               viewer->frame.bottom() > viewer->content.bottom();
                    },
                    30s))
                return std::string("no viewer with a border") + describe(windows());
            const QSize before = viewer->content.size();
            xvfb::activate(server_.display(), viewer->id);
            const QPoint corner = viewer->frame.bottomRight();
            if (!uncover(corner, viewer->id)) return "the viewer's corner stays covered" + describe(windows());
            if (!xvfb::drag(server_.display(), corner, corner - by)) return std::string("no drag");
            fault = waitForViewer(viewer, wanted, shot);
            if (fault.empty() || !viewer || viewer->content.size() != before) break;
        }
        return fault;
    };

    // Smaller, by its lower right corner.
    fault = dragCorner(
        QPoint(300, 170), [&](const QRect& r) { return r.width() < start.width() - 100; },
        QStringLiteral("viewer-smaller"));
    EXPECT_EQ(fault, "") << "dragged smaller" << describe(windows());
    ASSERT_TRUE(viewer.has_value());
    const QSize smaller = viewer->content.size();

    // Maximised: the screen's width.
    ASSERT_TRUE(setMaximised(server_.display(), viewer->id, true));
    fault = waitForViewer(
        viewer, [&](const QRect& r) { return r.width() >= kScreenWidth - 4; }, QStringLiteral("viewer-maximised"));
    EXPECT_EQ(fault, "") << "maximised" << describe(windows());
    ASSERT_TRUE(viewer.has_value());
    // Fitting its picture to the maximised window, the viewer leaves it maximised.
    EXPECT_TRUE(waitUntil([&] { return isMaximised(server_.display(), viewer->id); }, 30s))
        << "the window manager no longer holds the viewer maximised" << describe(windows());
    // Back at the size it had.
    ASSERT_TRUE(setMaximised(server_.display(), viewer->id, false));
    fault = waitForViewer(
        viewer,
        [&](const QRect& r) {
            return std::abs(r.width() - smaller.width()) <= 2 && std::abs(r.height() - smaller.height()) <= 2;
        },
        QStringLiteral("viewer-restored"));
    EXPECT_EQ(fault, "") << "maximised and restored" << describe(windows());
    ASSERT_TRUE(viewer.has_value());

    // Smaller still.
    fault = dragCorner(
        QPoint(80, 60), [&](const QRect& r) { return r.width() < smaller.width() - 40; },
        QStringLiteral("viewer-smallest"));
    EXPECT_EQ(fault, "") << "shrunk again" << describe(windows());
    ASSERT_TRUE(viewer.has_value());

    // Closed by its title bar, it comes back from the header's sharing button.
    ASSERT_EQ(closeViewerAndClickSharing(*viewer), "");
    fault = waitForViewer(viewer, [](const QRect&) { return true; }, QStringLiteral("viewer-back"));
    EXPECT_EQ(fault, "") << "brought back" << describe(windows());
    EXPECT_TRUE(run_->running()) << where();
}

// The same user on a machine where no sound server runs: the program cannot
// open its sound devices and says so in an alert that stays.
class NewUserWithoutSoundXvfb : public NewUserXvfb {
protected:
    std::vector<std::string> moreEnv() const override {
        return {"PULSE_SERVER=unix:" + home_.toStdString() + "/no-sound-server"};
    }
};

// How much of an alert's content, as the screen shows it, is text (dark
// pixels) and how much is its light background. A window never drawn shows
// black, or what lay beneath it.
struct Ink {
    int text = 0;
    int light = 0;
    int total = 0;
    bool mostlyBackground() const { return light * 10 >= total * 7; }
};
Ink inkIn(const QImage& shot, const QRect& area) {
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            const int most = std::max({qRed(p), qGreen(p), qBlue(p)});
            ink.text += most < 110 ? 1 : 0;
            ink.light += std::min({qRed(p), qGreen(p), qBlue(p)}) >= 220 ? 1 : 0;
            ++ink.total;
        }
    return ink;
}

// The room's request to speak (Aiko asks 15 s after the guest comes in) is a
// small alert centred on the screen, over the sound alert that is centred as
// well. Both are read from the screen itself: the request shows its message
// and, at its lower right, its two buttons on its light background; the
// sound alert, brought to the front, shows its message with its bottom
// margin clear (nothing of it runs past its edge).
TEST_F(NewUserWithoutSoundXvfb, TheRequestToSpeakAndTheSoundAlertAreDrawnWholeOneOverTheOther) {
    ASSERT_TRUE(waitUntil([&] { return clientLog().contains("Login process end."); }, 200s)) << where();
    // The two alerts carry the program's name as their title; the sound
    // alert's message takes more lines.
    std::optional<xvfb::TopWindow> request, sound;
    const auto find = [&] {
        request.reset();
        sound.reset();
        for (const xvfb::TopWindow& w : windows()) {
            if (w.title != QStringLiteral("Quorix") ||
                std::abs(w.content.width() - AlertWindow::kContentWidth) > 1)
                continue;
            if (!request || w.content.height() < request->content.height()) request = w;
            if (!sound || w.content.height() > sound->content.height()) sound = w;
        }
        return request && sound && request->id != sound->id;
    };
    ASSERT_TRUE(waitUntil(find, 120s)) << "no request to speak beside the sound alert" << describe(windows())
                                       << "; " << where();
    EXPECT_TRUE(sound->content.contains(request->content.center())) << describe(windows());

    // The request closes itself after 10 s: it is read while it is there.
    const QRect r(QPoint(0, 0), request->content.size());
    const QRect message(r.left() + 20, r.top() + 8, r.width() - 40, r.height() / 2 - 8);
    const QRect buttons(r.right() - r.width() / 2 + 20, r.bottom() - 28, r.width() / 2 - 24, 24);
    const QRect emptyCorner(r.left() + 4, r.bottom() - 28, r.width() / 2 - 24, 24);
    Ink all, inMessage, inButtons, inCorner;
    QImage shot;
    const bool drawn = waitUntil(
        [&] {
            shot = xvfb::grabScreen(server_.display()).copy(request->content);
            if (shot.isNull()) return false;
            all = inkIn(shot, r);
            inMessage = inkIn(shot, message);
            inButtons = inkIn(shot, buttons);
            inCorner = inkIn(shot, emptyCorner);
            return all.mostlyBackground() && inMessage.text >= 40 && inButtons.text >= 40 && inCorner.text == 0;
        },
        8s, 200ms);
    shot.save(QString::fromStdString(build_) + "/new-user-request-to-speak.png");
    EXPECT_TRUE(drawn) << "the request shows " << all.light << " background pixels of " << all.total << ", "
                       << inMessage.text << " of text, " << inButtons.text << " in its buttons and "
                       << inCorner.text << " at its lower left; see new-user-request-to-speak.png";

    ASSERT_TRUE(xvfb::activate(server_.display(), sound->id));
    const QRect s(QPoint(0, 0), sound->content.size());
    Ink soundAll, soundText, bottomMargin;
    const bool whole = waitUntil(
        [&] {
            shot = xvfb::grabScreen(server_.display()).copy(sound->content);
            if (shot.isNull()) return false;
            soundAll = inkIn(shot, s);
            soundText = inkIn(shot, s.adjusted(10, 10, -10, -24));
            bottomMargin = inkIn(shot, QRect(s.left() + 4, s.bottom() - 20, s.width() - 8, 20));
            return soundAll.mostlyBackground() && soundText.text >= 100 && bottomMargin.text == 0;
        },
        30s, 200ms);
    shot.save(QString::fromStdString(build_) + "/new-user-sound-alert.png");
    EXPECT_TRUE(whole) << "the sound alert shows " << soundAll.light << " background pixels of " << soundAll.total
                       << ", " << soundText.text << " of text and " << bottomMargin.text
                       << " in its bottom margin; see new-user-sound-alert.png";
    EXPECT_TRUE(run_->running()) << where();
}

}  // namespace
