// The user menu and the room's settings in the running program, logged in to
// the loopback conference server and relay: the chair's display-control items
// on the own tile (every participant) or on a participant's row arrive at the
// server as free messages with the display-control text; a room's default
// blur reaches the program's own camera.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/MainViewController.h"
#include "conference/PopupUserMenu.h"
#include "conference/StartViewController.h"
#include "control/ConfMessages.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "media/CameraCapture.h"
#include "platform/UserDefaults.h"
#include "session/FreeMessageCodes.h"
#include "startup/QuorixApplication.h"
#include "tiles/CameraView.h"

namespace login_test {
namespace {

using quorix::test::ConfServerFixture;
using quorix::test::ConfServerScript;
using quorix::test::RelayFixture;

// The session bus of the whole program (the process keeps its first connection).
PrivateSessionBus& programRoomSessionBus() {
    static PrivateSessionBus bus;
    return bus;
}

ConfServerScript programRoomScript(const RelayFixture& relay) {
    ConfServerScript s;
    for (int i = 0; i < 5; ++i) s.relays[i] = {relay.addr(), relay.port(i)};
    s.owner = "user-1";
    s.users.push_back(quorix::test::MakeUser("ann", "Ann", "S0", 2, true, true));
    return s;
}

class ProgramRoom : public LoginTestBase {
protected:
    ProgramRoom() {
        EXPECT_TRUE(programRoomSessionBus().started());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        setRoom({{"MODE_DISPCONTROL", "Y"}});
    }
    void setRoom(const std::vector<std::pair<std::string, std::string>>& modes) {
        std::vector<std::pair<std::string, std::string>> config = {
            {"SERVERIP", "127.0.0.1:" + std::to_string(conf.port())},
            {"CATEGORY", "0"},
            {"OWNER", "user-1"},
            {"MAXPARTICIPANT", "8"},
            {"CLASSNAME", "Room A"},
            {"OPTION_STR", R"({"roomlist_max":"8"})"}};
        config.insert(config.end(), modes.begin(), modes.end());
        web.setConfig(config);
    }
    ~ProgramRoom() override { qunsetenv("XDG_RUNTIME_DIR"); }

    // The display-control requests the server received from the program, in order.
    std::vector<quorix::test::ConfMessage> requests() const {
        std::vector<quorix::test::ConfMessage> out;
        for (const auto& m : conf.messages(CONF_SEND_FREE_MESSAGE_REP, "user-1")) {
            CONF_FREEMSG f;
            if (ParseConfFreeMsg(m.body.data(), m.body.size(), f) && f.code == FREEMSG_DISPCONTROL_REQ)
                out.push_back(m);
        }
        return out;
    }
    bool waitRequests(size_t n) {
        return processEventsUntil([&] { return requests().size() >= n; }, 30000);
    }
    static CONF_FREEMSG parsed(const quorix::test::ConfMessage& m) {
        CONF_FREEMSG f;
        ParseConfFreeMsg(m.body.data(), m.body.size(), f);
        return f;
    }
    static void choose(Menu* menu, int tag) {
        auto* user = dynamic_cast<PopupUserMenu*>(menu);
        ASSERT_NE(user, nullptr);
        MenuItem* item = user->findItem(tag);
        ASSERT_NE(item, nullptr) << tag;
        ASSERT_TRUE(user->validateMenuItem(item)) << tag;
        item->trigger();
        delete menu;
    }

    QTemporaryDir runtime;
    RoomWebService web;
    RelayFixture relay;
    ConfServerFixture conf{programRoomScript(relay)};
};

TEST_F(ProgramRoom, TheChairsChoicesReachTheServerAsRequests) {
    {
        QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
        app.start();
        StartViewController* c = app.controller();
        ASSERT_TRUE(processEventsUntil([&] { return c->headerView() != nullptr; }, 40000));
        ASSERT_EQ(c->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
        ASSERT_TRUE(c->loginManager()->isOwner());
        ASSERT_TRUE(
            processEventsUntil([&] { return c->loginManager()->getUserInfo("ann") != nullptr; }, 30000));
        auto* area = dynamic_cast<MainViewController*>(c->videoArea());
        ASSERT_NE(area, nullptr);

        // The own tile: every participant is asked to show the main screen.
        choose(area->makePopupVideoMenu(area->myVideo()->speaker()), USER_MENU_DISPCONTROL_VIDEO);
        ASSERT_TRUE(waitRequests(1));
        // Ann's row of the participant list: her own video, then the chair's.
        const UserInfoRef ann = c->loginManager()->getUserInfo("ann");
        choose(c->makePopupClientMenu(ann), USER_MENU_DISPCONTROL_USER_VIDEO);
        choose(c->makePopupClientMenu(ann), USER_MENU_DISPCONTROL_OWNER_VIDEO);
        ASSERT_TRUE(waitRequests(3));

        const std::vector<quorix::test::ConfMessage> sent = requests();
        const struct {
            const char* addressee;
            const char* text;
        } expected[] = {
            {"", "#TYPE=1\n#ACTIVE=MAIN\n"},
            {"ann", "#TYPE=0\n#ACTIVE=MAIN\n#DETAIL=ann\n"},
            {"ann", "#TYPE=0\n#ACTIVE=MAIN\n#DETAIL=user-1\n"},
        };
        for (size_t i = 0; i < 3; ++i) {
            const CONF_FREEMSG f = parsed(sent[i]);
            EXPECT_EQ(f.userId, expected[i].addressee) << i;
            EXPECT_EQ(f.text, expected[i].text) << i;
            EXPECT_EQ(f.value, 1) << i;
        }
        c->loginManager()->logout(false);
        app.willTerminate();
    }
    EXPECT_TRUE(relay.waitIdle(10000));
}

// A room that switches blur on by default: the program's own camera (the
// bridge's capture object, which the own tile shows) separates the person
// from the start.
TEST_F(ProgramRoom, TheRoomsDefaultBlurReachesTheProgramsCamera) {
    setRoom({{"MODE_BG_BLUR", "Y"}, {"MODE_BG_BLUR_DEFAULT_ON", "Y"}});
    {
        QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
        app.start();
        StartViewController* c = app.controller();
        ASSERT_TRUE(processEventsUntil([&] { return c->headerView() != nullptr; }, 40000));
        ASSERT_EQ(c->loginManager()->status(), LOGIN_STATUS_LOGGED_IN);
        ASSERT_NE(c->ownCameraView(), nullptr);
        auto* camera = dynamic_cast<CameraCapture*>(c->ownCameraView()->capture());
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(camera->isNeedPersonSegment());
        EXPECT_FALSE(camera->isBlurCustom());
        EXPECT_EQ(UserDefaults::standard().integerForKey("KeyCameraBgMode"), 1);
        c->loginManager()->logout(false);
        app.willTerminate();
        // The camera object stays for the next login: no blur is left for the next test.
        camera->setBgMode(CAMERA_BG_MODE_NONE, QImage());
    }
    EXPECT_TRUE(relay.waitIdle(10000));
}

}  // namespace
}  // namespace login_test
