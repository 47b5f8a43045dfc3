// A many-meeting room whose relay leaves the request to speak unanswered, in
// the running program against the loopback web service, conference server
// and relay: once the time for an answer is over the user is told, the
// controls show the microphone off and the speak button asks again; a start
// notice the relay sends late starts the speech as an answer in time would.
// The main queue runs on a manual clock, so the program's own wait passes
// without the test waiting for it.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/MainViewController.h"
#include "conference/SpeakerBtnWindowController.h"
#include "conference/StartViewController.h"
#include "conference/SystemMenu.h"
#include "control/VpexProtocol.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Localization.h"
#include "startup/QuorixApplication.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"

namespace login_test {
namespace {

using quorix::test::ConfServerFixture;
using quorix::test::ConfServerScript;
using quorix::test::RelayFixture;
using quorix::test::RelayScript;

PrivateSessionBus& speechStartSessionBus() {
    static PrivateSessionBus bus;
    return bus;
}

ConfServerScript speechStartScript(const RelayFixture& relay) {
    ConfServerScript s;
    for (int i = 0; i < 5; ++i) s.relays[i] = {relay.addr(), relay.port(i)};
    s.owner = "chair";
    return s;
}

RelayScript silentOnSpeechStart() {
    RelayScript s;
    s.ignoreManyMtgStart = true;
    return s;
}

// Many-meeting commands (the record's first 16-bit field, little-endian).
constexpr uint16_t kStartReq = 1;
constexpr uint16_t kStartNotice = 3;
constexpr uint16_t kStopSend = 4;

class UnansweredSpeechStart : public LoginTestBase {
protected:
    UnansweredSpeechStart() {
        EXPECT_TRUE(speechStartSessionBus().started());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        web.setConfig({{"SERVERIP", "127.0.0.1:" + std::to_string(conf.port())},
                       {"CATEGORY", "2"},
                       {"OWNER", "chair"},
                       {"MAXPARTICIPANT", "50"},
                       {"MODE_MANY_MTG_SPEAKER", "5"},
                       {"CLASSNAME", "Room A"},
                       {"OPTION_STR", R"({"roomlist_max":"8"})"}});
    }
    ~UnansweredSpeechStart() override {
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // Serves the window system and the main queue until pred holds.
    bool serveUntil(const std::function<bool()>& pred, int ms = 30000) {
        return processEventsUntil(
            [&] {
                dispatcher->waitAndRunPending(std::chrono::milliseconds(10));
                return pred();
            },
            ms);
    }
    // Moves the main queue's clock on and runs what falls due.
    void pass(std::chrono::milliseconds time) {
        dispatcher->advance(time);
        serveUntil([] { return true; });
    }
    size_t sent(uint16_t command) const {
        size_t n = 0;
        for (const auto& m : relay.messages(VPEX_MANY_MTG_CMD))
            if (m.body.size() >= 2 && (m.body[0] | m.body[1] << 8) == command) ++n;
        return n;
    }
    // The relay's start notice for the user, as it sends one to a new speaker.
    bool sendStartNotice() {
        std::vector<uint8_t> record(8 + 96, 0);
        record[0] = kStartNotice;
        record[2] = 96;
        const std::string id = "user-1", name = "User One";
        std::copy(id.begin(), id.end(), record.begin() + 8);
        std::copy(name.begin(), name.end(), record.begin() + 56);
        return relay.sendToClient(id, 1, VPEX_MANY_MTG_CMD, record);
    }
    static InfoAlertWindow* warningWindow(const QString& id) {
        for (InfoAlertWindow* w : CommonAlert::sharedInstance().warningAlertArry())
            if (w->alertIdentifier() == id) return w;
        return nullptr;
    }
    static std::optional<QString> warning(const QString& id) {
        if (InfoAlertWindow* w = warningWindow(id)) return w->alertMessage()->text();
        return std::nullopt;
    }
    static QString screenshotPath(const char* name) {
        const QString dir = QStringLiteral(QUORIX_TEST_BINARY_DIR "/ui-screenshots");
        QDir().mkpath(dir);
        return dir + "/" + name;
    }
    static int darkPixels(const QImage& picture, const QRect& rect) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) n += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
        return n;
    }
    QString logText() const { return programLog(QDir::homePath() + "/.local/share"); }

    QTemporaryDir runtime;
    ScopedManualDispatcher dispatcher;
    RoomWebService web;
    RelayFixture relay{silentOnSpeechStart()};
    ConfServerFixture conf{speechStartScript(relay)};
};

TEST_F(UnansweredSpeechStart, TheUserIsToldAndTheSpeakButtonAsksAgain) {
    const QString noAnswer = QStringLiteral("alert_id_manymtg_speech_no_answer");
    {
        QuorixApplication app({"quorix", LaunchLink(LinkFields(web.address()))});
        app.start();
        StartViewController* c = app.controller();
        LoginManager* login = c->loginManager();
        ASSERT_TRUE(serveUntil(
            [&] {
                return login->status() == LOGIN_STATUS_LOGGED_IN && c->speakerBtnWindowController() &&
                       c->systemMenu() && c->mainViewController();
            },
            60000))
            << logText().toStdString();
        SpeakerBtnWindowController* button = c->speakerBtnWindowController();
        const auto press = [&] { sendClick(button->imageView(), Qt::LeftButton, QPoint(10, 10)); };
        // Every control shows the microphone as the login has it.
        const auto controlsShow = [&](bool on) {
            return login->isMicOn() == on && c->mainViewController()->isMicOn() == on &&
                   button->shownImage() == (on ? "speaker_on" : "speaker_off") &&
                   c->systemMenu()->imageName() == (on ? "statusbar_speaker_on" : "statusbar_speaker_off");
        };

        press();
        ASSERT_TRUE(serveUntil([&] { return sent(kStartReq) == 1; }));
        // Until the time for an answer is over the request stands: the user is
        // told nothing and a press asks nothing more.
        pass(LoginManager::kManyStartAnswerWait - std::chrono::seconds(1));
        EXPECT_FALSE(warning(noAnswer).has_value());
        press();
        pass(std::chrono::milliseconds(999));
        EXPECT_FALSE(warning(noAnswer).has_value());

        // Then the wait ends with a warning, the microphone shown off.
        pass(std::chrono::milliseconds(1));
        EXPECT_TRUE(serveUntil([&] { return warning(noAnswer).has_value(); }))
            << "no word of the unanswered request";
        EXPECT_EQ(warning(noAnswer).value_or("(none)").toStdString(),
                  LocalizedString("dfMANYMTG_ERROR_NO_ANSWER").toStdString());
        // As the user sees it: the whole text is written inside the window.
        if (InfoAlertWindow* shown = warningWindow(noAnswer)) {
            QLabel* text = shown->alertMessage();
            const QImage picture = shown->window()->grab().toImage();
            EXPECT_TRUE(picture.save(screenshotPath("manymtg-speech-no-answer.png")));
            EXPECT_TRUE(text->isVisible());
            EXPECT_LE(text->heightForWidth(text->width()), text->height()) << "the text is cut off";
            const QRect inWindow(text->mapTo(shown->window(), QPoint(0, 0)), text->size());
            EXPECT_TRUE(QRect(QPoint(0, 0), picture.size()).contains(inWindow));
            EXPECT_GT(darkPixels(picture, inWindow), 100) << "the text is not drawn";
        }
        EXPECT_TRUE(controlsShow(false));
        EXPECT_EQ(sent(kStartReq), 1u);
        EXPECT_TRUE(logText().contains("No answer to the speech start request in the large room(15 s)."))
            << logText().toStdString();
        CommonAlert::sharedInstance().hideAllAlert();

        // The next press asks again.
        press();
        EXPECT_TRUE(serveUntil([&] { return sent(kStartReq) == 2; })) << "the speak button stays dead";

        // The relay starts the user late: the speech starts, shown on every
        // control, and the running wait ends without a word.
        ASSERT_TRUE(sendStartNotice());
        ASSERT_TRUE(serveUntil([&] { return controlsShow(true); })) << "the late start is not shown";
        pass(LoginManager::kManyStartAnswerWait);
        EXPECT_FALSE(warning(noAnswer).has_value());
        EXPECT_TRUE(controlsShow(true));

        // And the speak button stops it.
        press();
        EXPECT_TRUE(serveUntil([&] { return sent(kStopSend) == 1 && controlsShow(false); }));

        login->logout(false);
        app.willTerminate();
    }
    EXPECT_TRUE(relay.waitIdle(20000));
}

}  // namespace
}  // namespace login_test
