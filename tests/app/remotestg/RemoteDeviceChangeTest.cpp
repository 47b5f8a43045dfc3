// Another participant asks for a change of this machine's audio devices: the
// login's own audio manager (on sound hardware in memory) and the program's
// remote-settings manager apply it, and the answer lists only what was really
// changed, so a device that fails to open or that this machine does not
// offer is answered as not changed, and a change of which nothing was
// applied is refused. An echo cancelling the user chose in the settings
// window and the capture could not take leaves no false state behind for a
// later remote switch. The chair switches the microphone of a logged-in
// login in a many-meeting room: the answer follows the relay's outcome.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "RemoteStgTestSupport.h"
#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/media/FakeAudioHardware.h"
#include "app/session/FeatureTestSupport.h"
#include "conference/StartViewController.h"
#include "media/AudioDeviceManager.h"
#include "media/AudioDeviceMonitor.h"
#include "platform/Dispatch.h"
#include "remotestg/RemoteStgManager.h"
#include "services/DataSaveManager.h"
#include "session/FreeMessageCodes.h"
#include "session/LoginAudio.h"
#include "settings/SettingWindowController.h"
#include "startup/ClientFeatureWindows.h"

namespace login_test {
namespace {

// Sound hardware in memory for the login's audio manager, while it lives.
struct InMemorySound {
    InMemorySound() {
        hardware->inputs = {
            FakeAudioHardware::device("builtin-mic", "Built-in Microphone", AudioTransport::BuiltIn, 48000),
            FakeAudioHardware::device("usb-mic", "USB Headset", AudioTransport::USB, 48000)};
        hardware->outputs = {
            FakeAudioHardware::device("builtin-spk", "Built-in Speaker", AudioTransport::BuiltIn, 48000),
            FakeAudioHardware::device("hdmi-spk", "HDMI Output", AudioTransport::BuiltIn, 48000)};
        hardware->defaultInput = "builtin-mic";
        hardware->defaultOutput = "builtin-spk";
        AudioDeviceManager::sharedInstance().setHardware(hardware);
        AudioDeviceManager::sharedInstance().terminate();
    }
    ~InMemorySound() {
        AudioDeviceManager::sharedInstance().terminate();
        AudioDeviceManager::sharedInstance().setHardware(nullptr);
    }
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
};

// A login with its own audio manager and remote-settings manager.
LoginManagerFeatures audioAndRemoteSettings() {
    LoginManagerFeatures f;
    f.audioManager = &LoginAudio::make;
    f.remoteStgManager = &RemoteStgManager::make;
    return f;
}

// The login's audio as a room sets it up and starts it.
void startAudio(LoginManager& login, ScopedManualDispatcher& main) {
    login.audioManager()->setup(0, {{"MODE_OPUS", "Y"}});
    login.audioManager()->start();
    main->runPending();
}

// Bob's change request as it arrives, and the answer he is sent.
std::vector<std::string> askAsBob(LoginManager& login, CommandBridge& bridge, ScopedManualDispatcher& main,
                                  const QString& text) {
    bridge.clearCommands();
    login.OnRecvFreeMessageData(FREEMSG_REMOTE_STG_CHANGE_REQ, "bob", 1, text);
    main->runPending();
    return bridge.commands("freeData");
}
std::vector<std::string> answer(int result, const std::string& text) {
    return {"freeData " + std::to_string(FREEMSG_REMOTE_STG_CHANGE_RES) + " bob " + std::to_string(result) +
            " " + text};
}

class RemoteDeviceChangeTest : public LoginTestBase {
protected:
    RemoteDeviceChangeTest() {
        login = std::make_unique<LoginManager>(audioAndRemoteSettings(),
                                               [this](QuorixInterface*) { return &bridge; });
        startAudio(*login, dispatcher);
    }
    ~RemoteDeviceChangeTest() override {
        login.reset();
        dispatcher->runPending();
    }
    std::vector<std::string> ask(const QString& text) { return askAsBob(*login, bridge, dispatcher, text); }

    InMemorySound sound;
    std::shared_ptr<FakeAudioHardware> hardware = sound.hardware;
    ScopedManualDispatcher dispatcher;
    CommandBridge bridge;
    std::unique_ptr<LoginManager> login;
};

TEST_F(RemoteDeviceChangeTest, TheRequesterIsAnsweredWithTheDevicesReallyChanged) {
    struct Case {
        const char* what;
        const char* request;
        std::vector<std::string> answer;
        const char* microphone;  // the microphone in use afterwards
        const char* speaker;
    };
    const Case cases[] = {
        {"both open", "#TYPE=0\n#MICDEV=USB Headset\n#SPKDEV=HDMI Output\n",
         answer(0, "#TYPE=0\n#MICDEV=USB Headset\n#SPKDEV=HDMI Output\n"), "USB Headset", "HDMI Output"},
        {"the microphone fails to open", "#TYPE=0\n#MICDEV=Built-in Microphone\n#SPKDEV=Built-in Speaker\n",
         answer(0, "#TYPE=0\n#SPKDEV=Built-in Speaker\n"), "USB Headset", "Built-in Speaker"},
        {"a speaker this machine does not offer", "#TYPE=0\n#SPKDEV=Bluetooth Phones\n", answer(-1, ""),
         "USB Headset", "Built-in Speaker"},
    };
    hardware->refuseStart << "builtin-mic";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.request), c.answer);
        EXPECT_EQ(login->getCurrentMicDevice(), std::optional<QString>(c.microphone));
        EXPECT_EQ(login->getCurrentSpkDevice(), std::optional<QString>(c.speaker));
    }
}

// The answer says what the echo canceller really does: a switch on that the
// sound server's filter cannot take is refused, and capture goes on without it.
TEST_F(RemoteDeviceChangeTest, TheRequesterIsAnsweredWithTheEchoCancellingReallyInUse) {
    hardware->offerEchoCancel = true;  // from the recorder's next set-up on
    struct Case {
        const char* what;
        bool filterStarts;
        const char* request;
        std::vector<std::string> answer;
        bool echo;
        const char* capture;  // the running capture stream afterwards
    };
    const Case cases[] = {
        {"switched off", true, "#TYPE=0\n#ECHO=0\n", answer(0, "#TYPE=0\n#ECHO=0\n"), false, "builtin-mic"},
        {"the filter's capture does not start", false, "#TYPE=0\n#ECHO=1\n", answer(-1, ""), false,
         "builtin-mic"},
        {"beside a speaker change", false, "#TYPE=0\n#ECHO=1\n#SPKDEV=HDMI Output\n",
         answer(0, "#TYPE=0\n#SPKDEV=HDMI Output\n"), false, "builtin-mic"},
        {"the filter starts", true, "#TYPE=0\n#ECHO=1\n", answer(0, "#TYPE=0\n#ECHO=1\n"), true,
         "ec:builtin-mic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hardware->refuseStart.clear();
        if (!c.filterStarts) hardware->refuseStart << "ec:builtin-mic";
        EXPECT_EQ(ask(c.request), c.answer);
        EXPECT_EQ(login->getCurrentEchoOnOff(), c.echo);
        ASSERT_NE(hardware->capture(), nullptr);
        EXPECT_EQ(hardware->capture()->uid.toStdString(), c.capture);
    }
}

// The user is asked first, and the microphone asked for is unplugged
// meanwhile: nothing is applied, so the change is refused.
TEST_F(RemoteDeviceChangeTest, ADeviceUnpluggedWhileTheUserIsAskedIsARefusal) {
    auto* manager = dynamic_cast<RemoteStgManager*>(login->remoteStgManager());
    ASSERT_NE(manager, nullptr);
    remotestg_test::RecordingView view;
    manager->setViewInterface(&view);
    manager->setOptions({{"MODE_REMOTESTG_USER_MESSAGE_BOX", "1"}});
    EXPECT_TRUE(ask("#TYPE=0\n#MICDEV=USB Headset\n").empty());
    ASSERT_TRUE(view.confirmOpen);
    hardware->inputs.pop_back();  // the USB headset
    dispatcher->advance(AudioDeviceMonitor::kInterval);
    dispatcher->runPending();
    ASSERT_FALSE(login->getAllMicDevice().value_or(QStringList()).contains("USB Headset"));
    bridge.clearCommands();
    view.answer(true);
    dispatcher->runPending();
    EXPECT_EQ(bridge.commands("freeData"), answer(-1, ""));
    manager->setViewInterface(nullptr);
}

// The program's conference window with its feature windows over the login:
// the Preferences item opens the settings window whose choices reach the
// login's audio manager.
class PreferencesTest : public ConferenceWindowTest<ClientFeatureWindows, CommandBridge> {
protected:
    PreferencesTest() {
        openWindow(audioAndRemoteSettings());
        windows->setController(controller.get());
        startAudio(login(), dispatcher);
    }
    ~PreferencesTest() override { closeWindow(); }  // while the sound hardware is there
    // The echo cancelling chosen in the settings window (0 off, 1 on) and OK.
    void chooseEchoCancelling(int mode) {
        windows->launchSettingWindow();
        SettingWindowController* settings = windows->settingWindowController();
        ASSERT_NE(settings, nullptr);
        auto* list = settings->window()->findChild<QComboBox*>(QStringLiteral("echoCancellationList"));
        ASSERT_NE(list, nullptr);
        const int index = list->findData(mode);
        ASSERT_GE(index, 0);
        list->setCurrentIndex(index);
        emit list->activated(index);
        settings->window()->findChild<QPushButton*>(QStringLiteral("buttonOk"))->click();
        dispatcher->runPending();
    }
    std::vector<std::string> ask(const QString& text) { return askAsBob(login(), bridge, dispatcher, text); }
    std::string capture() const {
        FakeAudioHardware::Stream* stream = hardware->capture();
        return stream ? stream->uid.toStdString() : std::string();
    }

    InMemorySound sound;
    std::shared_ptr<FakeAudioHardware> hardware = sound.hardware;
};

// Echo cancelling switched on in the settings window, and the sound
// server's filter does not start: capture goes on without it, the mode off
// stays saved and in use, so a remote switch on afterwards is really tried
// (refused while the filter still fails, done once it starts).
TEST_F(PreferencesTest, AnEchoCancellingTheCaptureCannotTakeLeavesTheOldModeForARemoteSwitch) {
    hardware->offerEchoCancel = true;  // from the recorder's next set-up on
    chooseEchoCancelling(0);
    ASSERT_EQ(capture(), "builtin-mic");
    ASSERT_EQ(DataSaveManager::loadAudioEchoCancelMode(), 0);

    hardware->refuseStart << "ec:builtin-mic";
    chooseEchoCancelling(1);
    EXPECT_EQ(DataSaveManager::loadAudioEchoCancelMode(), 0);
    EXPECT_FALSE(login().getCurrentEchoOnOff());
    EXPECT_EQ(capture(), "builtin-mic");

    EXPECT_EQ(ask("#TYPE=0\n#ECHO=1\n"), answer(-1, ""));
    EXPECT_EQ(capture(), "builtin-mic");
    hardware->refuseStart.clear();
    EXPECT_EQ(ask("#TYPE=0\n#ECHO=1\n"), answer(0, "#TYPE=0\n#ECHO=1\n"));
    EXPECT_EQ(capture(), "ec:builtin-mic");
    EXPECT_EQ(DataSaveManager::loadAudioEchoCancelMode(), 1);
}

// The chair, or a participant the chair lets change settings, switches the
// microphone of a logged-in participant in a many-meeting room: a switch on
// is answered to the requester when the relay has started the speaking (or
// refused it: then nothing was applied), a switch off at once.
class RemoteManyMeetingMicrophoneTest : public LoginTestBase {
protected:
    static LoginManagerFeatures Features() {
        LoginManagerFeatures f;
        f.remoteStgManager = &RemoteStgManager::make;
        return f;
    }
    bool enterManyMeetingRoom() {
        return EnterRoom(web, me, {{"CATEGORY", "2"}, {"MODE_MANY_MTG_SPEAKER", "2"}});
    }
    static std::string answer(const char* to, int result, const std::string& text) {
        return "freeData " + std::to_string(FREEMSG_REMOTE_STG_CHANGE_RES) + " " + to + " " +
               std::to_string(result) + " " + text;
    }
    RoomWebService web;
    Participant me{Features()};
};

TEST_F(RemoteManyMeetingMicrophoneTest, TheRequesterIsAnsweredWithTheSpeakingReallyStarted) {
    ASSERT_TRUE(enterManyMeetingRoom());
    ScopedManualDispatcher main;
    struct Case {
        const char* what;
        const char* requester;
        const char* request;
        std::function<void()> relay;  // the relay's outcome of a start
        std::string answer;
        bool micOn;
    };
    const auto started = [&] { me.manager.OnManyMtgStart(0, 0, "me", "Me"); };
    const Case cases[] = {
        {"started", "owner-id", "#TYPE=0\n#MICONOFF=1\n", started,
         answer("owner-id", 0, "#TYPE=0\n#MICONOFF=1\n#MICONOFF=1\n"), true},
        {"switched off", "owner-id", "#TYPE=0\n#MICONOFF=0\n", nullptr,
         answer("owner-id", 0, "#TYPE=0\n#MICONOFF=0\n"), false},
        {"started for another participant", "bob-id", "#TYPE=0\n#MICONOFF=1\n", started,
         answer("bob-id", 0, "#TYPE=0\n#MICONOFF=1\n#MICONOFF=1\n"), true},
        {"switched off by another participant", "bob-id", "#TYPE=0\n#MICONOFF=0\n", nullptr,
         answer("bob-id", 0, "#TYPE=0\n#MICONOFF=0\n"), false},
        {"the relay refuses", "owner-id", "#TYPE=0\n#MICONOFF=1\n",
         [&] { me.manager.OnManyMtgStartRes(3, 0, "me", "Me"); }, answer("owner-id", -1, ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        me.bridge.clearCommands();
        me.manager.OnRecvFreeMessageData(FREEMSG_REMOTE_STG_CHANGE_REQ, c.requester, 1, c.request);
        main->runPending();
        if (c.relay) {
            EXPECT_TRUE(me.bridge.commands("freeData").empty()) << "answered before the relay's outcome";
            c.relay();
        }
        EXPECT_EQ(me.bridge.commands("freeData"), std::vector<std::string>{c.answer});
        EXPECT_EQ(me.manager.isMicOn(), c.micOn);
    }
    me.manager.logout(false);
}

// The user switches the own microphone on from the own row of a
// remote-settings window: that is answered at once, and the start leaves no
// wait behind, so the chair's next request gets exactly what it asked for.
TEST_F(RemoteManyMeetingMicrophoneTest, AnOwnSwitchOnLeavesTheChairsNextAnswerAsAskedFor) {
    ASSERT_TRUE(enterManyMeetingRoom());
    ScopedManualDispatcher main;
    auto* settings = dynamic_cast<RemoteStgManager*>(me.manager.remoteStgManager());
    ASSERT_NE(settings, nullptr);
    me.bridge.clearCommands();
    settings->sendRemoteStgChangeReq("me", {{"MICONOFF", "1"}});
    main->runPending();
    EXPECT_EQ(me.bridge.commands("many"), std::vector<std::string>{"manyStart me"});
    me.manager.OnManyMtgStart(0, 0, "me", "Me");
    main->runPending();
    EXPECT_TRUE(me.manager.isMicOn());
    EXPECT_FALSE(settings->isManyMtgMicChanging());

    me.manager.OnRecvFreeMessageData(FREEMSG_REMOTE_STG_CHANGE_REQ, "owner-id", 1, "#TYPE=0\n#SPKONOFF=0\n");
    main->runPending();
    EXPECT_EQ(me.bridge.commands("freeData"),
              std::vector<std::string>{answer("owner-id", 0, "#TYPE=0\n#SPKONOFF=0\n")});
    me.manager.logout(false);
}

}  // namespace
}  // namespace login_test
