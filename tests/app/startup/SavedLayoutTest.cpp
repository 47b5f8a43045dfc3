// The running program's windows and the saved layouts: an arrangement of the
// conference, list, text-box and document windows captured in one conference
// and chosen for start-up places those windows at the next start; windows a
// layout does not hold, and rooms that do not use layouts, open at their own
// places. The plain list window's own place and size follow the room's size.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QDir>
#include <QPointer>
#include <cstdio>
#include <sstream>

#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/docshare/DocShareWindowTestSupport.h"
#include "conference/FeatureWindowPlacement.h"
#include "conference/MVHeaderView.h"
#include "app/ui/UiTestSupport.h"
#include "docshare/DocShareManager.h"
#include "fixtures/app/XvfbSupport.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "services/DataSaveManager.h"
#include "startup/ClientFeatureWindows.h"
#include "startup/ClientFeatures.h"

namespace login_test {
namespace {

using Config = std::vector<std::pair<std::string, std::string>>;

QRectF frameOf(QWidget* window) {
    auto* w = qobject_cast<Window*>(window);
    return w ? w->frame() : QRectF();
}

class SavedLayout : public ConferenceWindowTest<ClientFeatureWindows> {
protected:
    SavedLayout() { start(); }

    // A new start of the program: a new conference window and feature windows.
    void start() {
        LoginManagerFeatures features = ClientFeatures::make();
        features.docShareManager = &DocShareManager::make;
        // A kernel version, as the program reports the system it runs on.
        openWindow(features, [](StartViewController::Services& s) { s.osVersion = [] { return QString("6.8.0"); }; });
        windows->setController(controller.get());
        windows->docShareWindows().setWebPageViewFactory([] { return std::make_unique<FakeWebPageView>(); });
    }
    void restart() {
        closeWindow();
        UserDefaults::resetStandard();  // read back from the file
        start();
    }

    // The list window opens at the login (USERLISTMODE); the text box and
    // the document window from the conference window.
    void openTheFeatureWindows() {
        controller->onClickFunctionMenu(HEADER_TAG_TEXT_BOX);
        controller->launchDocShareWindow(true);
        dispatcher->runPending();
        ASSERT_NE(windows->listWindow(), nullptr);
        ASSERT_NE(windows->textBoxWindow(), nullptr);
        ASSERT_NE(windows->docShareWindow(), nullptr);
    }

    // The current arrangement stored as the only layout of normal rooms and
    // chosen for start-up, as the settings window's layout section writes it.
    void saveTheArrangement(const QString& title) {
        const SaveLayoutInfo layout = controller->getSaveLayoutInfo(title);
        const QString suffix = login().myInfo()->userId();
        DataSaveManager::saveLayouts(0, suffix, {layout}, 1);
    }

    Window* conferenceWindow() const { return controller->window(); }
};

const Config kSavingRoom{{"CATEGORY", "0"}, {"MAXPARTICIPANT", "6"}, {"USERLISTMODE", "Y"},
                         {"DOCSHAREMODE", "Y"}, {"MODE_SAVE_LAYOUT", "Y"}};

// Frames in bottom-up screen coordinates, apart from each other's defaults.
const QRectF kMain(20, 150, 700, 372), kList(590, 250, 190, 300), kTextBox(10, 10, 465, 300),
    kDocument(100, 40, 680, 480);

TEST_F(SavedLayout, TheStartUpLayoutPlacesAllFourWindowsAtTheNextStart) {
    logInWith(kSavingRoom);
    ASSERT_NO_FATAL_FAILURE(openTheFeatureWindows());
    conferenceWindow()->setFrame(kMain);
    qobject_cast<Window*>(windows->listWindow())->setFrame(kList);
    qobject_cast<Window*>(windows->textBoxWindow())->setFrame(kTextBox);
    qobject_cast<Window*>(windows->docShareWindow())->setFrame(kDocument);
    saveTheArrangement("Desk");

    restart();
    logInWith(kSavingRoom);
    ASSERT_NO_FATAL_FAILURE(openTheFeatureWindows());
    EXPECT_EQ(conferenceWindow()->frame(), kMain);
    EXPECT_EQ(frameOf(windows->listWindow()), kList);
    EXPECT_EQ(frameOf(windows->textBoxWindow()), kTextBox);
    EXPECT_EQ(frameOf(windows->docShareWindow()), kDocument);

    // A window the user closed and opens again takes the frame it closed
    // with, not the layout's.
    const QRectF moved(400, 260, 200, 280);
    auto* list = qobject_cast<Window*>(windows->listWindow());
    list->setFrame(moved);
    list->closeWindow();
    dispatcher->runPending();
    controller->onClickFunctionMenu(HEADER_TAG_USER_LIST);
    dispatcher->runPending();
    EXPECT_EQ(frameOf(windows->listWindow()), moved);
}

TEST_F(SavedLayout, WindowsTheLayoutDoesNotHoldOpenAtTheirOwnPlaces) {
    // Captured while only the conference window was open.
    logInWith({{"CATEGORY", "0"}, {"MAXPARTICIPANT", "6"}, {"MODE_SAVE_LAYOUT", "Y"}});
    conferenceWindow()->setFrame(kMain);
    saveTheArrangement("Only the room");
    const struct {
        const char* what;
        Config room;
        QRectF main;
    } cases[] = {
        {"the layout without the other windows", kSavingRoom, kMain},
        {"a room that does not use layouts",
         {{"CATEGORY", "0"}, {"MAXPARTICIPANT", "6"}, {"USERLISTMODE", "Y"}, {"DOCSHAREMODE", "Y"}},
         QRectF()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        logInWith(c.room);
        ASSERT_NO_FATAL_FAILURE(openTheFeatureWindows());
        if (!c.main.isNull()) {
            EXPECT_EQ(conferenceWindow()->frame(), c.main);
        }
        const double screenHeight = Window::screenHeight();
        const QRectF main = conferenceWindow()->frame();
        // The list beside the conference view at the top of the screen, its
        // title bar's height below the top.
        EXPECT_EQ(frameOf(windows->listWindow()), QRectF(main.width(), screenHeight - 28 - 224, 200, 224));
        // The text box below the conference window, the document window at
        // the top of the screen (both kept on it).
        EXPECT_EQ(frameOf(windows->textBoxWindow()),
                  FeatureWindowPlacement::textBoxRect({}, {}, screenHeight, screenHeight - main.y()));
        // (The document window moves its title bar onto the screen: the
        // desktop's frame may shift it by that much.)
        const QRectF document =
            FeatureWindowPlacement::docShareRect({}, {}, QRectF(0, 0, main.width(), 0), screenHeight);
        const QRectF shown = frameOf(windows->docShareWindow());
        EXPECT_EQ(shown.size(), document.size());
        EXPECT_NEAR(shown.x(), document.x(), 28);
        EXPECT_NEAR(shown.y(), document.y(), 28);
    }
}

// The plain list window of a room without a saved layout: 200 wide beside
// the conference view at the top of the screen with its title bar on it, its
// height by the room's size, under its own title.
TEST_F(SavedLayout, TheListWindowsPlaceSizeAndTitleFollowTheRoom) {
    const struct {
        const char* maxParticipants;
        double height;
    } cases[] = {{"2", 224}, {"10", 224}, {"15", 324}, {"11", 424}, {"30", 424}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxParticipants);
        restart();
        logInWith({{"CATEGORY", "0"}, {"MAXPARTICIPANT", c.maxParticipants}});
        ASSERT_EQ(windows->listWindow(), nullptr) << "opened only on request without USERLISTMODE";
        controller->onClickFunctionMenu(HEADER_TAG_USER_LIST);
        dispatcher->runPending();
        auto* list = qobject_cast<Window*>(windows->listWindow());
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        const double viewWidth = conferenceWindow()->frame().width();
        EXPECT_EQ(list->frame(), QRectF(viewWidth, Window::screenHeight() - 28 - c.height, 200, c.height));
        EXPECT_EQ(list->windowTitle(), LocalizedString("dfMAINVIEW_SELECT_LIST1"));
        EXPECT_FALSE(list->frame().intersects(conferenceWindow()->frame()));
    }
}


// ---- On a real X server with a window manager ----
//
// The window manager decides where a window really stands: the layout is
// captured from windows it placed and must bring them back to the same
// places on the screen. The X side runs in a child process (the test
// program's own Qt application draws offscreen).

// The top-left corner of a window's contents on the X screen, as the server
// has it (the window manager's frame around it not counted).
QPoint onScreen(QWidget* window) {
    QPoint at(-1, -1);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (c == nullptr || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return at;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), screen->root, 0, 0), nullptr);
    if (r != nullptr) at = QPoint(r->dst_x, r->dst_y);
    std::free(r);
    xcb_disconnect(c);
    return at;
}

// The top edge on the X screen of the window manager's frame around a
// window (its title bar's top), counted from the screen's top.
int frameTopOnScreen(QWidget* window) {
    int top = -1000;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (c == nullptr || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return top;
    }
    xcb_window_t w = xcb_window_t(window->winId());
    for (int depth = 0; depth < 10; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (tree == nullptr) break;
        const bool topLevel = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (topLevel) {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            if (g != nullptr) top = g->y;
            std::free(g);
            break;
        }
        w = parent;
    }
    xcb_disconnect(c);
    return top;
}

// A conference window of the program in the child, driven like the offscreen
// fixture above.
struct XvfbRun : SavedLayout {
    void TestBody() override {}
    using SavedLayout::closeWindow;
    using SavedLayout::logInWith;
    using SavedLayout::openTheFeatureWindows;
    using SavedLayout::restart;
    using SavedLayout::saveTheArrangement;

    std::vector<QWidget*> fourWindows() {
        return {conferenceWindow(), windows->listWindow(), windows->textBoxWindow(), windows->docShareWindow()};
    }
    // Until the window manager has shown every window and left them still.
    void settle() {
        processEventsUntil(
            [&] {
                for (QWidget* w : fourWindows())
                    if (w == nullptr || !w->isVisible()) return false;
                return true;
            },
            20000);
        std::string last;
        for (int i = 0; i < 40; ++i) {
            dispatcher->runPending();
            processEventsFor(150);
            const std::string now = where();
            if (now == last) break;
            last = now;
        }
    }
    // "x,y,w,h@X,Y" per window: its frame and its contents' place on the screen.
    std::string where() {
        std::ostringstream out;
        for (QWidget* w : fourWindows()) {
            const QRectF f = frameOf(w);
            const QPoint at = w ? onScreen(w) : QPoint(-1, -1);
            out << f.x() << ',' << f.y() << ',' << f.width() << ',' << f.height() << '@' << at.x() << ','
                << at.y() << ' ';
        }
        return out.str();
    }
};

const QRectF kXMain(40, 200, 700, 372), kXList(900, 300, 190, 300), kXTextBox(40, 20, 465, 150),
    kXDocument(500, 60, 680, 480);

// The child: reports where the list window opened, arranges the windows, saves the layout, starts again and
// reports both arrangements, then waits for the parent's word.
[[noreturn]] void layoutChild(const QString& display, int reportFd, int waitFd) {
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::string report;
    {
        XvfbRun run;
        run.logInWith(kSavingRoom);
        run.openTheFeatureWindows();
        run.settle();
        report += "LISTTOP " + std::to_string(frameTopOnScreen(run.fourWindows()[1])) + "\n";
        const QRectF frames[] = {kXMain, kXList, kXTextBox, kXDocument};
        const std::vector<QWidget*> four = run.fourWindows();
        for (size_t i = 0; i < four.size(); ++i)
            if (auto* w = qobject_cast<Window*>(four[i])) w->setFrame(frames[i]);
        run.settle();
        report += "SAVED " + run.where() + "\n";
        run.saveTheArrangement("Desk");
        run.restart();
        run.logInWith(kSavingRoom);
        run.openTheFeatureWindows();
        run.settle();
        report += "RESTORED " + run.where() + "\n";
        if (::write(reportFd, report.data(), report.size()) < 0) ::_exit(3);
        ::close(reportFd);
        char c;
        while (::read(waitFd, &c, 1) < 0) {
        }
        run.closeWindow();
    }
    ::_exit(0);
}

TEST(SavedLayoutXvfb, TheWindowsComeBackToTheirPlacesOnTheScreen) {
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs a process without a Qt application";
    xvfb::Server server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const std::string display = server.display().toStdString();
    xvfb::ProcessGroup wm({"openbox"}, {"DISPLAY=" + display},
                          QStringLiteral(QUORIX_TEST_BINARY_DIR "/openbox-saved-layout.log").toStdString());
    ASSERT_TRUE(xvfb::windowManagerUp(server.display())) << "openbox did not start";

    xvfb::ReportingChild child(
        [&](int reportFd, int waitFd) { layoutChild(server.display(), reportFd, waitFd); });
    ASSERT_TRUE(child.started());
    const std::string text = child.read();
    const QImage screen = xvfb::grabScreen(server.display());
    child.release();

    const QString dir = QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots");
    QDir().mkpath(dir);
    screen.save(dir + "/saved-layout-restored.png");

    std::string saved, restored;
    int listTop = -1000;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("LISTTOP ", 0) == 0) listTop = std::stoi(line.substr(8));
        if (line.rfind("SAVED ", 0) == 0) saved = line.substr(6);
        if (line.rfind("RESTORED ", 0) == 0) restored = line.substr(9);
    }
    ASSERT_FALSE(saved.empty()) << text;
    // The list window opened by itself at the top of the screen with its
    // title bar (and close button) on the screen.
    EXPECT_GE(listTop, 0);
    RecordProperty("arrangement", saved);
    EXPECT_EQ(restored, saved) << "each window: frame@place on the screen";
    // The windows stood where they were put (the screen's height is 800, the
    // places on it counted from the top).
    std::ostringstream put;
    for (const QRectF& f : {kXMain, kXList, kXTextBox, kXDocument})
        put << f.x() << ',' << f.y() << ',' << f.width() << ',' << f.height() << '@' << f.x() << ','
            << 800 - f.y() - f.height() << ' ';
    EXPECT_EQ(saved, put.str());
}

}  // namespace
}  // namespace login_test
