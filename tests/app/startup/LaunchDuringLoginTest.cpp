// A launch link that comes while a login or a reconnect is on its way, in the
// running program against the loopback web service, conference server and
// relay: the attempt under way ends where it is, one login follows into the
// link's room, and nothing of the first room is left (no window, no line, no
// slot of a many-meeting room held at the relay).
//
// The attempt is held where the core is already in the first room: the web
// service keeps the completion notice waiting until the test lets it go.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/MVFooterView.h"
#include "conference/MVHeaderView.h"
#include "conference/StartViewController.h"
#include "control/VpexProtocol.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/NotificationCenter.h"
#include "services/WebAccess.h"
#include "startup/QuorixApplication.h"

namespace login_test {
namespace {

using quorix::test::ConfServerFixture;
using quorix::test::ConfServerScript;
using quorix::test::RelayFixture;

PrivateSessionBus& launchSessionBus() {
    static PrivateSessionBus bus;
    return bus;
}

ConfServerScript launchScript(const RelayFixture& relay) {
    ConfServerScript s;
    for (int i = 0; i < 5; ++i) s.relays[i] = {relay.addr(), relay.port(i)};
    s.owner = "chair";
    return s;
}

enum class During { Login, Reconnect };

struct LaunchCase {
    const char* name;
    During during;
    const char* secondRoom;  // room id of the second link: "8" is the first room again
};

class LaunchDuringLogin : public LoginTestBase, public ::testing::WithParamInterface<LaunchCase> {
protected:
    LaunchDuringLogin() {
        EXPECT_TRUE(launchSessionBus().started());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const std::string server = "127.0.0.1:" + std::to_string(conf.port());
        // Room 8 is a many-meeting room with messages; room 9 a plain room.
        const std::string roomA = WebServiceFixture::commonParamXml({{"SERVERIP", server},
                                                                     {"CATEGORY", "2"},
                                                                     {"OWNER", "chair"},
                                                                     {"MAXPARTICIPANT", "50"},
                                                                     {"CLASSNAME", "Room A"},
                                                                     {"SEND_MESSAGE", "Y"},
                                                                     {"OPTION_STR", R"({"roomlist_max":"8"})"}});
        const std::string roomB = WebServiceFixture::commonParamXml({{"SERVERIP", server},
                                                                     {"CATEGORY", "0"},
                                                                     {"OWNER", "chair"},
                                                                     {"MAXPARTICIPANT", "8"},
                                                                     {"CLASSNAME", "Room B"},
                                                                     {"OPTION_STR", R"({"roomlist_max":"8"})"}});
        web.server.setHandler(WebServiceFixture::kCommonParamPath, [roomA, roomB](const WebRequest& r) {
            return WebReply::xml(r.queryValue("rid") == "9" ? roomB : roomA);
        });
        web.server.setHandler(WebServiceFixture::kNoticePath, [this](const WebRequest& r) {
            if (r.queryValue("mode") != "notifycompleted") return WebReply::text("RESULT=0");
            std::unique_lock lock(holdMutex_);
            if (holding_) {
                ++held_;
                released_.wait(lock, [this] { return !holding_; });
            }
            return WebReply::text("RESULT=0");
        });
    }
    ~LaunchDuringLogin() override {
        release();
        WebAccess::setTimeOuts(timeOuts_);
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void hold() {
        std::lock_guard lock(holdMutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard lock(holdMutex_);
        holding_ = false;
        released_.notify_all();
    }
    int held() {
        std::lock_guard lock(holdMutex_);
        return held_;
    }

    QString link(const QString& roomId) const {
        return LaunchLink({"Quorix", "me", "secret", "Me", "7", roomId, web.address(), "", "", "", "key=tok"});
    }
    static void postLink(const QString& link) {
        NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, {{"object", link}});
    }

    QString logText() const { return programLog(QDir::homePath() + "/.local/share"); }
    static QStringList visibleWindows() {
        QStringList names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) names << w->objectName();
        return names;
    }
    // Many-meeting commands of one kind the program sent to the relay (the
    // command is the record's first 16-bit field, little-endian).
    size_t manyMtgCommands(uint16_t command) const {
        size_t n = 0;
        for (const auto& m : relay.messages(VPEX_MANY_MTG_CMD))
            if (m.body.size() >= 2 && (m.body[0] | m.body[1] << 8) == command) ++n;
        return n;
    }
    static constexpr uint16_t kManyMtgStopSend = 4;

    QTemporaryDir runtime;
    RoomWebService web;
    RelayFixture relay;
    ConfServerFixture conf{launchScript(relay)};

private:
    // A held request that the attempt does not give up waits until it is let
    // go, not only until the request's time-out.
    const WebAccess::TimeOuts timeOuts_ = WebAccess::setTimeOuts({10s, 120s});
    std::mutex holdMutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int held_ = 0;
};

TEST_P(LaunchDuringLogin, OneLoginFollowsIntoTheLinksRoomWithNothingOfTheFirst) {
    const LaunchCase& c = GetParam();
    const QString secondRoom = QString::fromLatin1(c.secondRoom);
    const QString expectedRoom = secondRoom == u"9" ? QStringLiteral("Room B") : QStringLiteral("Room A");
    {
        if (c.during == During::Login) hold();
        QuorixApplication app({"quorix", link("8")});
        app.start();
        StartViewController* svc = app.controller();
        LoginManager* login = svc->loginManager();

        if (c.during == During::Reconnect) {
            // In the many-meeting room, sending, with a line in the text box and
            // the message window open.
            ASSERT_TRUE(processEventsUntil(
                [&] { return login->status() == LOGIN_STATUS_LOGGED_IN && svc->footerView(); }, 60000))
                << logText().toStdString();
            // The room lets this participant send (as the relay tells a sender).
            login->OnManyMtgStart(0, 0, "me", "Me");
            ASSERT_TRUE(login->isMicOn());
            login->OnTextBoxData("ann", "Ann", "hello", "{}");
            login->OnMessage("ann", "Ann", "a word");
            ASSERT_TRUE(processEventsUntil([&] { return visibleWindows().contains("textBoxWindow"); }, 20000));
            svc->onClickFunctionMenu(HEADER_TAG_MESSAGE);
            ASSERT_TRUE(processEventsUntil([&] { return visibleWindows().contains("messageWindow"); }, 20000));
            // The server drops the connection; the reconnect's core login gets in.
            hold();
            conf.closeClient();
        }
        // The attempt under way has its core in the first room and waits for the notice.
        ASSERT_TRUE(processEventsUntil([&] { return held() == 1; }, 60000)) << logText().toStdString();
        ASSERT_EQ(login->status(), c.during == During::Login ? LOGIN_STATUS_LOGGING_IN : LOGIN_STATUS_RECONNECTING);

        const qsizetype started = logText().count("Login process start(");
        postLink(link(secondRoom));
        // The attempt under way ends at once: the link's login starts while the
        // notice that attempt waited for is still held (an attempt that waited
        // for its answer would let the next login start only once it is let go).
        const bool startedAtOnce =
            processEventsUntil([&] { return logText().count("Login process start(") > started; }, 60000);
        release();
        ASSERT_TRUE(startedAtOnce) << logText().toStdString();

        ASSERT_TRUE(processEventsUntil(
            [&] {
                return login->status() == LOGIN_STATUS_LOGGED_IN && svc->footerView() &&
                       svc->footerView()->findChild<QLabel*>("footerLabel")->text().startsWith(expectedRoom) &&
                       logText().count("Login process end.") >= (c.during == During::Login ? 1 : 2);
            },
            60000))
            << logText().toStdString();
        // Whatever was still on its way has arrived by the time the next room answers.
        ASSERT_TRUE(processEventsUntil([&] { return !login->isLoginQueueBusy(); }, 20000));
        processEventsUntil([] { return false; }, 200);

        // One login into the new room: the attempt given up never finished.
        EXPECT_EQ(logText().count("Login process end."), c.during == During::Login ? 1 : 2)
            << logText().toStdString();
        EXPECT_EQ(login->roomId(), secondRoom);
        // No window and no line of the first room.
        const QStringList open = visibleWindows();
        for (const char* name : {"textBoxWindow", "messageWindow"}) EXPECT_FALSE(open.contains(name)) << name;
        // (The first room again has its own speak button.)
        if (secondRoom == u"9") {
            EXPECT_FALSE(open.contains("speakerBtnWindow"));
        }
        EXPECT_EQ(login->textBoxDataArry().size(), 0u);
        EXPECT_EQ(login->messageDataArry().size(), 0u);
        // The slot the participant held in the many-meeting room is given back.
        EXPECT_EQ(manyMtgCommands(kManyMtgStopSend), c.during == During::Reconnect ? 1u : 0u);

        login->logout(false);
        app.willTerminate();
    }
    EXPECT_TRUE(relay.waitIdle(20000));
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchDuringLogin,
                         ::testing::Values(LaunchCase{"ALinkDuringTheLogin", During::Login, "9"},
                                           LaunchCase{"TheSameLinkAgainDuringTheLogin", During::Login, "8"},
                                           LaunchCase{"ALinkDuringTheReconnect", During::Reconnect, "9"}),
                         [](const ::testing::TestParamInfo<LaunchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace login_test
