// The demo room's webinar in the running program itself: QuorixApplication
// on a private X display with openbox, its real windows read from the window
// tree and from grabs of the screen.
//
// As an attendee (quorix_demo_room --webinar-attendee): the scripted owner
// holds the floor, grants it on the raised hand and takes it back, writes in
// the text box, shares its screen in the sharing layout, stops, and pauses
// the webinar by giving up its floor; its picture moves again when it takes
// the floor back.
//
// As the owner (quorix_demo_room --webinar): the start layout comes back from
// the server like every layout sent to all, opens the owner's sharing menu,
// and the owner's share stays stoppable across layout switches.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/ui/UiTestSupport.h"
#include "appshare/APShareDummyViewController.h"
#include "chat/ChatBubbleList.h"
#include "chat/TextBoxViewController.h"
#include "conference/MVHeaderView.h"
#include "conference/MainViewController.h"
#include "conference/SpeakerBtnImageView.h"
#include "conference/StartViewController.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/XvfbSupport.h"
#include "platform/Localization.h"
#include "platform/Menu.h"
#include "platform/XTestEventTap.h"
#include "services/LogFileManager.h"
#include "startup/QuorixApplication.h"
#include "tiles/VideoInfo.h"
#include "tiles/VideoView.h"

namespace {

constexpr int kAttendeeWait = 150000;  // a state of the owner's round comes back every 50 s

// Whether the X server shows the window (mapped, and its parents too).
bool viewable(const QString& display, WId window) {
    xcb_connection_t* c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool shown = false;
    if (c != nullptr && !xcb_connection_has_error(c)) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
        shown = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
    }
    if (c != nullptr) xcb_disconnect(c);
    return shown;
}

// The demo room's shared square (magenta) in a rectangle of the screen.
int magentaIn(const QImage& screen, const QRect& rect) {
    int n = 0;
    const QRect r = rect.intersected(screen.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = screen.pixel(x, y);
            n += qRed(p) >= 200 && qGreen(p) <= 80 && qBlue(p) >= 200 ? 1 : 0;
        }
    return n;
}

QRect globalRect(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Pixels in colour in a rectangle of the screen: a participant's picture is
// in colour, a tile without one shows the name on black.
int colourfulIn(const QImage& screen, const QRect& rect) {
    int n = 0;
    const QRect r = rect.intersected(screen.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb p = screen.pixel(x, y);
            n += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >= 50 ? 1 : 0;
        }
    return n;
}

// Watches one participant's tile on the screen, a grab at a time: it moves
// when two grabs in a row show a picture in colour and differ in it.
class TileOnScreen {
public:
    TileOnScreen(QString display, StartViewController* c, QString userId)
        : display_(std::move(display)), c_(c), userId_(std::move(userId)) {}
    bool moves() {
        if (clock_.isValid() && clock_.elapsed() < 200) return false;  // a grab reads the whole screen
        clock_.start();
        VideoView* view = tile();
        if (view == nullptr) {
            last_ = QImage();
            return false;
        }
        c_->window()->raise();
        const QRect r = globalRect(view);
        QImage now = xvfb::grabScreen(display_).copy(r);
        const int samples = std::max(1, (r.width() / 2) * (r.height() / 2));
        const bool picture = colourfulIn(now, now.rect()) * 5 >= samples;
        const bool moved = picture && !last_.isNull() && last_.size() == now.size() && last_ != now;
        last_ = picture ? std::move(now) : QImage();
        return moved;
    }

private:
    VideoView* tile() const {
        auto* area = dynamic_cast<MainViewController*>(c_->videoArea());
        if (area == nullptr) return nullptr;
        for (VideoInfo* t : area->videoList())
            if (t != nullptr && t->speaker() && t->speaker()->userId() == userId_ && t->video() != nullptr &&
                t->video()->isVisible())
                return t->video();
        return nullptr;
    }
    const QString display_;
    StartViewController* const c_;
    const QString userId_;
    QElapsedTimer clock_;
    QImage last_;
};

// The demo room as a webinar (its option names the guest's role and the
// start layout) and the private display the program runs on.
class WebinarXvfb : public ::testing::Test {
protected:
    explicit WebinarXvfb(std::string roomOption) : roomOption_(std::move(roomOption)) {}
    void SetUp() override {
        if (QCoreApplication::instance() != nullptr)
            GTEST_SKIP() << "needs a process without a Qt application";
        if (!QFile::exists(QString::fromStdString(room_))) GTEST_SKIP() << "built without the demo room";
        ASSERT_FALSE(server_.display().isEmpty()) << "Xvfb did not start";
        const std::string display = server_.display().toStdString();
        wm_ = std::make_unique<xvfb::ProcessGroup>(
            std::vector<std::string>{"openbox"}, std::vector<std::string>{"DISPLAY=" + display},
            std::string(QUORIX_TEST_BINARY_DIR "/openbox-webinar.log"));
        qputenv("DISPLAY", server_.display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        // No session bus: libdbus would else look for one through the X display.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime_.path() + "/no-bus").toUtf8());
        // As the program starts itself: the web engine of document sharing
        // shares the drawing contexts, and runs without its sandbox as root.
        if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        ensureQtApplication();
        room_process_ = std::make_unique<quorix::test::ClientProcess>(room_, std::vector<std::string>{roomOption_});
        // The room writes its link once its participants are in, which on a
        // loaded machine takes minutes; the wait ends as well when the room does.
        link_ = room_process_->waitLine("quorix://", 600000);
        ASSERT_FALSE(link_.empty()) << "the demo room gave no link";
    }
    void TearDown() override {
        if (room_process_ && room_process_->running()) {
            ::kill(room_process_->pid(), SIGTERM);
            room_process_->finish(60000);
        }
    }
    QImage screen(const QString& name) const {
        const QImage shot = xvfb::grabScreen(server_.display());
        shot.save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots/%1.png").arg(name));
        return shot;
    }

    const std::string roomOption_;
    const std::string room_ = QUORIX_TEST_BINARY_DIR "/tools/demo-room/quorix_demo_room";
    xvfb::Server server_;
    std::unique_ptr<xvfb::ProcessGroup> wm_;
    // Starts the program on the room's link; its conference window once it
    // has entered the webinar, nullptr when it did not (bounded).
    StartViewController* enterRoom(QuorixApplication& app) {
        QDir().mkpath(QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots"));
        if (app.handOffToRunningInstance() != URLEventReceiver::HandOff::NoInstance) return nullptr;
        app.start();
        StartViewController* c = app.controller();
        const bool in = processEventsUntil(
            [&] { return c->headerView() != nullptr && c->loginManager()->status() == LOGIN_STATUS_LOGGED_IN; },
            120000);
        return in && c->loginManager()->isWebinar() ? c : nullptr;
    }

    TemporaryHome home_;
    QTemporaryDir runtime_;
    std::unique_ptr<quorix::test::ClientProcess> room_process_;
    std::string link_;
};

class WebinarAttendeeXvfb : public WebinarXvfb {
protected:
    WebinarAttendeeXvfb() : WebinarXvfb("--webinar-attendee=1:-1:1") {}
};

TEST_F(WebinarAttendeeXvfb, TheHandTheFloorTheTextBoxAndTheSharedScreenFollowTheScriptedOwner) {
    QuorixApplication app({"quorix", QString::fromStdString(link_)});
    StartViewController* c = enterRoom(app);
    ASSERT_NE(c, nullptr) << "the program did not enter the webinar";
    ASSERT_FALSE(c->loginManager()->isOwner());
    const auto headerButton = [&](const char* name) {
        return c->headerView() ? c->headerView()->findChild<QPushButton*>(QString::fromLatin1(name))
                               : nullptr;
    };
    const auto devicesEnabled = [&] {
        int enabled = 0;
        for (const char* name : {"headerMicButton", "headerSpeakerButton", "headerCameraButton"})
            if (QPushButton* b = headerButton(name)) enabled += b->isEnabled() ? 1 : 0;
        return enabled;
    };
    const auto handShown = [&] {
        SpeakerBtnWindowController* hand = c->speakerBtnWindowController();
        return hand != nullptr && hand->window() != nullptr && hand->window()->isVisible() &&
               viewable(server_.display(), hand->window()->winId());
    };

    // The owner's picture moves in its tile.
    TileOnScreen aiko(server_.display(), c, QStringLiteral("aiko"));
    EXPECT_TRUE(processEventsUntil([&] { return aiko.moves(); }, kAttendeeWait)) << "Aiko's picture does not move";

    // The owner holds the floor: the hand shows on the screen, the list and
    // the device buttons can be used.
    ASSERT_TRUE(processEventsUntil([&] { return handShown() && devicesEnabled() == 3; }, kAttendeeWait))
        << "hand " << handShown() << ", " << devicesEnabled() << " device buttons enabled";
    ASSERT_NE(headerButton("headerButton1002"), nullptr);
    EXPECT_TRUE(headerButton("headerButton1002")->isEnabled());
    EXPECT_FALSE(c->getSpeakerBtnStatusForWebinar()) << "the hand starts down";

    // Raising the hand (a real click at its window) reaches the owner, who grants the floor.
    XTestEventTap tap(server_.display());
    ASSERT_TRUE(tap.isValid());
    Window* handWindow = c->speakerBtnWindowController()->window();
    const QPoint at = handWindow->mapToGlobal(handWindow->rect().center());
    tap.moveMouse(at, false);
    processEventsUntil([] { return false; }, 300);
    tap.mouseButton(EventTap::MouseButton::Left, true, at, 1);
    tap.mouseButton(EventTap::MouseButton::Left, false, at, 1);
    ASSERT_TRUE(processEventsUntil([&] { return c->loginManager()->isSpeaker(); }, 60000))
        << "the owner did not grant the floor";
    EXPECT_TRUE(processEventsUntil([&] { return c->getSpeakerBtnStatusForWebinar(); }, 10000))
        << "the hand is not raised while the floor is held";
    screen(QStringLiteral("webinar-attendee-floor"));
    // The owner takes it back: the hand goes down.
    EXPECT_TRUE(processEventsUntil(
        [&] { return !c->loginManager()->isSpeaker() && !c->getSpeakerBtnStatusForWebinar(); }, 60000))
        << "the floor stays with the attendee";

    // The layout with the text box: the owner's lines in the bottom pane.
    const auto bottomPane = [&]() -> View* {
        auto* area = dynamic_cast<MainViewController*>(c->videoArea());
        return area != nullptr ? area->bottomViewForWebinar() : nullptr;
    };
    const auto ownerLines = [&] {
        View* pane = bottomPane();
        auto* box = pane != nullptr ? pane->findChild<TextBoxViewController*>() : nullptr;
        if (box == nullptr || !box->isVisible() || box->chatArea() == nullptr) return 0;
        int n = 0;
        for (const ChatBubbleItem& item : box->chatArea()->items())
            n += item.message.startsWith(QStringLiteral("Hello from Aiko")) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(processEventsUntil([&] { return ownerLines() >= 2; }, kAttendeeWait))
        << "no text box pane with the owner's lines";
    c->window()->raise();
    screen(QStringLiteral("webinar-attendee-text-box"));
    EXPECT_TRUE(globalRect(c->window()).contains(globalRect(bottomPane())));

    // The sharing layout: the owner's shared screen in the right pane.
    const auto rightPane = [&]() -> View* {
        auto* area = dynamic_cast<MainViewController*>(c->videoArea());
        return area != nullptr ? area->rightViewForWebinar() : nullptr;
    };
    int magenta = 0;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            View* pane = rightPane();
            if (pane == nullptr || pane->findChild<QWidget*>(QStringLiteral("APShareDummyView")) != nullptr)
                return false;
            c->window()->raise();
            magenta = magentaIn(xvfb::grabScreen(server_.display()), globalRect(pane));
            return magenta >= 400;
        },
        kAttendeeWait))
        << "no shared screen in the sharing pane (" << magenta << " magenta pixels)";
    screen(QStringLiteral("webinar-attendee-shared-screen"));

    // The share stops: the placeholder takes the pane.
    QLabel* status = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            View* pane = rightPane();
            QWidget* dummy =
                pane != nullptr ? pane->findChild<QWidget*>(QStringLiteral("APShareDummyView")) : nullptr;
            status = dummy != nullptr && dummy->isVisible() ? dummy->findChild<QLabel*>() : nullptr;
            return status != nullptr;
        },
        kAttendeeWait))
        << "no placeholder after the share stopped";
    EXPECT_EQ(status->text(), LocalizedString("dfWEBINAR_AP_STATUS_STOP"));
    // The pane shows the placeholder once the window has drawn it, which a
    // loaded machine can take a while to do: the owner's picture must go.
    magenta = -1;
    EXPECT_TRUE(processEventsUntil(
        [&] {
            c->window()->raise();
            magenta = magentaIn(xvfb::grabScreen(server_.display()), globalRect(rightPane()));
            return magenta == 0;
        },
        kAttendeeWait))
        << "the shared screen stays in the pane after the share stopped (" << magenta << " magenta pixels)";
    screen(QStringLiteral("webinar-attendee-placeholder"));

    // The owner pauses: the hand goes, the device and list buttons are disabled;
    // it comes back with the owner's floor.
    EXPECT_TRUE(processEventsUntil([&] { return !handShown() && devicesEnabled() == 0; }, kAttendeeWait))
        << "the pause leaves the hand or the device buttons";
    EXPECT_FALSE(headerButton("headerButton1002")->isEnabled());
    EXPECT_TRUE(processEventsUntil([&] { return handShown() && devicesEnabled() == 3; }, kAttendeeWait))
        << "the hand does not come back with the owner's floor";
    // Her picture comes back with her floor, and moves.
    EXPECT_TRUE(processEventsUntil([&] { return aiko.moves(); }, kAttendeeWait))
        << "Aiko's picture does not move after her pause";
    screen(QStringLiteral("webinar-attendee-owner-back"));

    c->loginManager()->logout(false);
    app.willTerminate();
}

class WebinarOwnerXvfb : public WebinarXvfb {
protected:
    // The guest owns the webinar; its start layout: the video grid left, the
    // shared screen right.
    WebinarOwnerXvfb() : WebinarXvfb("--webinar=1:2:0") {}
};

TEST_F(WebinarOwnerXvfb, TheStartLayoutOpensTheSharingMenuAndLayoutSwitchesKeepTheShareStoppable) {
    QuorixApplication app({"quorix", QString::fromStdString(link_)});
    StartViewController* c = enterRoom(app);
    ASSERT_NE(c, nullptr) << "the program did not enter the webinar";
    ASSERT_TRUE(c->loginManager()->isOwner());
    LoginManager* login = c->loginManager();
    // The owner's sharing menu, shown on the screen.
    const auto menuWindow = [&]() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("APShareMenuWindow") && w->isVisible() && !w->isMinimized() &&
                viewable(server_.display(), w->winId()))
                return w;
        return nullptr;
    };
    const auto menuButton = [&](const char* name) -> QPushButton* {
        QWidget* w = menuWindow();
        return w != nullptr ? w->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    };
    const auto area = [&] { return dynamic_cast<MainViewController*>(c->videoArea()); };
    // The sharing pane's placeholder and its status line, when the pane shows one.
    const auto placeholderText = [&](View* pane) -> std::optional<QString> {
        QWidget* dummy =
            pane != nullptr ? pane->findChild<QWidget*>(QStringLiteral("APShareDummyView")) : nullptr;
        QLabel* label = dummy != nullptr && dummy->isVisible() ? dummy->findChild<QLabel*>() : nullptr;
        return label != nullptr ? std::optional<QString>(label->text()) : std::nullopt;
    };
    const QString started = LocalizedString("dfWEBINAR_AP_STATUS_START");
    const QString stopped = LocalizedString("dfWEBINAR_AP_STATUS_STOP");
    // The layouts that came back from the server, as the program's log tells.
    const auto layoutsBack = [] {
        QFile file(LogFileManager::getLogFilePath(QStringLiteral("log")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("[Webinar]Recv sync(")) : 0;
    };

    // The start layout, sent to all at entry, comes back to the owner: the
    // sharing pane shows the placeholder and the owner's sharing menu opens.
    ASSERT_TRUE(processEventsUntil(
        [&] { return menuWindow() != nullptr && area() != nullptr && placeholderText(area()->rightViewForWebinar()); },
        60000))
        << "the start layout did not open the owner's sharing menu beside the placeholder (" << layoutsBack()
        << " layouts came back; sharing menu " << (menuWindow() ? "shown" : "none") << "; right pane "
        << (area() && area()->rightViewForWebinar() ? "there" : "none") << ")";
    const auto holdsGrid = [&](View* pane) {
        return pane != nullptr && area()->getWebinarVideoView() != nullptr &&
               pane->isAncestorOf(area()->getWebinarVideoView()) && area()->getWebinarVideoView()->isVisible();
    };
    EXPECT_TRUE(holdsGrid(area()->leftViewForWebinar()));
    screen(QStringLiteral("webinar-owner-start-layout"));
    // The participant who comes after the owner is told the layout too (and
    // so is the owner): that copy comes back before the owner's own choices.
    ASSERT_TRUE(processEventsUntil(
        [&] { return login->userListInfo()->getUserInfo(QStringLiteral("ben")) != nullptr && layoutsBack() >= 2; },
        60000))
        << layoutsBack() << " layouts came back";
    int back = layoutsBack();

    // The owner shares the desktop: the placeholder says so.
    QWidget* menu = menuWindow();
    menu->findChild<QRadioButton*>(QStringLiteral("apshare_menu_radio_desktop"))->setChecked(true);
    menu->findChild<QPushButton*>(QStringLiteral("apshare_menu_button_start"))->click();
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return login->apShareStatus() == AS_STATUS_SHARING &&
                   placeholderText(area()->rightViewForWebinar()) == started;
        },
        60000))
        << "the owner's share did not start (status " << login->apShareStatus() << ")";
    screen(QStringLiteral("webinar-owner-sharing"));

    // Layout switches from the header's layout menus, as the owner makes them.
    const auto choose = [&](int button, int item) {
        auto* b = c->headerView()->findChild<QPushButton*>(QStringLiteral("headerButton%1").arg(button));
        ASSERT_NE(b, nullptr) << "no layout button " << button;
        b->click();
        QMenu* layouts = nullptr;
        ASSERT_TRUE(processEventsUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QStringLiteral("webinarLayoutMenu") && w->isVisible())
                        layouts = qobject_cast<QMenu*>(w);
                return layouts != nullptr;
            },
            10000))
            << "layout button " << button << " opened no menu";
        MenuItem* chosen = nullptr;
        for (QAction* a : layouts->actions())
            if (auto* i = dynamic_cast<MenuItem*>(a); i != nullptr && i->tag() == item) chosen = i;
        ASSERT_NE(chosen, nullptr) << "layout menu " << button << " has no item " << item;
        chosen->trigger();
        layouts->close();
        // The choice is sent to all and comes back; the copy is applied as well.
        ASSERT_TRUE(processEventsUntil([&] { return layoutsBack() > back; }, 30000))
            << "the layout of item " << item << " did not come back";
        back = layoutsBack();
        processEventsUntil([] { return false; }, 300);
    };
    const auto layoutIs = [&](bool flag, int mode) {
        return c->getConvertFromStrWinSyncToModeForWebinar() == std::optional<std::pair<bool, int>>({flag, mode});
    };

    // The running share's menu stays on the screen (openbox has no task bar
    // that would show a minimised one), its Stop enabled: the owner sees
    // that the share runs and can end it in one click.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            QPushButton* b = menuButton("apshare_menu_button_stop");
            return b != nullptr && b->isEnabled();
        },
        30000))
        << "no sharing menu with an enabled Stop on the screen while the share runs";

    // Sharing left, the video grid right: the share goes on, its menu's Stop enabled.
    choose(HEADER_TAG_WEBINAR_LAYOUT_2, 9);
    ASSERT_TRUE(processEventsUntil(
        [&] { return layoutIs(true, 7) && placeholderText(area()->leftViewForWebinar()) == started; }, 30000))
        << "the sharing pane did not move to the left";
    EXPECT_EQ(login->apShareStatus(), AS_STATUS_SHARING);
    QPushButton* stop = menuButton("apshare_menu_button_stop");
    ASSERT_NE(stop, nullptr) << "the sharing menu went";
    EXPECT_TRUE(stop->isEnabled());

    // The video grid alone keeps the running share's menu on the screen;
    // back in a sharing layout the share can still be stopped from it.
    choose(HEADER_TAG_WEBINAR_LAYOUT_1, 0);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return layoutIs(false, 1) && holdsGrid(area()->leftViewForWebinar()) &&
                   area()->rightViewForWebinar() == nullptr;
        },
        30000))
        << "the video grid alone did not take the window";
    EXPECT_NE(menuButton("apshare_menu_button_stop"), nullptr) << "the running share's menu went";
    choose(HEADER_TAG_WEBINAR_LAYOUT_2, 8);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return layoutIs(false, 7) && placeholderText(area()->rightViewForWebinar()).has_value() &&
                   menuButton("apshare_menu_button_stop") != nullptr;
        },
        30000))
        << "no sharing menu in the sharing layout";
    ASSERT_EQ(login->apShareStatus(), AS_STATUS_SHARING) << "the layout switches ended the share";
    stop = menuButton("apshare_menu_button_stop");
    EXPECT_TRUE(stop->isEnabled()) << "the running share cannot be stopped";
    EXPECT_FALSE(menuButton("apshare_menu_button_start")->isEnabled());
    c->window()->raise();
    screen(QStringLiteral("webinar-owner-share-after-switches"));
    stop->click();
    EXPECT_TRUE(processEventsUntil(
        [&] {
            return login->apShareStatus() == AS_STATUS_NONE &&
                   placeholderText(area()->rightViewForWebinar()) == stopped;
        },
        60000))
        << "the share did not stop (status " << login->apShareStatus() << ")";
    screen(QStringLiteral("webinar-owner-share-stopped"));

    login->logout(false);
    app.willTerminate();
}

}  // namespace
