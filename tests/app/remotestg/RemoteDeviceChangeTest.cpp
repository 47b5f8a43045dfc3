// Another participant asks for a change of this machine's audio devices: the
// login's own audio manager (on sound hardware in memory) and the program's
// remote-settings manager apply it, and the answer lists only what was really
// changed, so a device that fails to open or that this machine does not
// offer is answered as not changed.
#include <gtest/gtest.h>

#include "app/media/FakeAudioHardware.h"
#include "app/session/FeatureTestSupport.h"
#include "media/AudioDeviceManager.h"
#include "platform/Dispatch.h"
#include "remotestg/RemoteStgManager.h"
#include "session/FreeMessageCodes.h"
#include "session/LoginAudio.h"

namespace login_test {
namespace {

class RemoteDeviceChangeTest : public LoginTestBase {
protected:
    RemoteDeviceChangeTest() {
        hardware = std::make_shared<FakeAudioHardware>();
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
        LoginManagerFeatures f;
        f.audioManager = &LoginAudio::make;
        f.remoteStgManager = &RemoteStgManager::make;
        login = std::make_unique<LoginManager>(f, [this](QuorixInterface*) { return &bridge; });
        login->audioManager()->setup(0, {{"MODE_OPUS", "Y"}});
        login->audioManager()->start();
        dispatcher->runPending();
    }
    ~RemoteDeviceChangeTest() override {
        login.reset();
        dispatcher->runPending();
        AudioDeviceManager::sharedInstance().terminate();
        AudioDeviceManager::sharedInstance().setHardware(nullptr);
    }
    // Bob's change request as it arrives, and the answer he is sent.
    std::vector<std::string> ask(const QString& text) {
        bridge.clearCommands();
        login->OnRecvFreeMessageData(FREEMSG_REMOTE_STG_CHANGE_REQ, "bob", 1, text);
        dispatcher->runPending();
        return bridge.commands("freeData");
    }
    static std::vector<std::string> answer(int result, const std::string& text) {
        return {"freeData " + std::to_string(FREEMSG_REMOTE_STG_CHANGE_RES) + " bob " + std::to_string(result) +
                " " + text};
    }

    ScopedManualDispatcher dispatcher;
    std::shared_ptr<FakeAudioHardware> hardware;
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

}  // namespace
}  // namespace login_test
