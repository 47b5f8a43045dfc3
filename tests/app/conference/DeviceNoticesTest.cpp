// The conference window hears the audio devices and the saved settings: it is
// the audio manager's view interface (a device that cannot be opened brings
// the device alert, a new system device a notice) and it follows the
// speak-button box of the settings window. The login's own audio manager
// runs on sound hardware in memory.

#include <gtest/gtest.h>

#include <QLabel>
#include <chrono>
#include <thread>

#include "app/media/FakeAudioHardware.h"
#include "app/session/FeatureTestSupport.h"
#include "conference/StartViewController.h"
#include "fixtures/app/FeatureStandIns.h"
#include "media/AudioDeviceManager.h"
#include "platform/Localization.h"
#include "services/SettingNotificator.h"
#include "session/LoginAudio.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"
#include "ui/InfoAlertWindow.h"

namespace login_test {
namespace {

// Each test gets fake hardware with two inputs (built-in and USB, both 48000 Hz) and one built-in
// output. It also gets a controller whose login manager builds its audio through LoginAudio::make
// and answers every interface request with the fixture's bridge.
class DeviceNoticesTest : public LoginTestBase {
protected:
    DeviceNoticesTest() {
        hardware = std::make_shared<FakeAudioHardware>();
        hardware->inputs = {FakeAudioHardware::device("builtin-mic", "Built-in Microphone", AudioTransport::BuiltIn, 48000),
                            FakeAudioHardware::device("usb-mic", "USB Headset", AudioTransport::USB, 48000)};
        hardware->outputs = {FakeAudioHardware::device("builtin-spk", "Built-in Speaker", AudioTransport::BuiltIn, 48000)};
        hardware->defaultInput = "builtin-mic";
        hardware->defaultOutput = "builtin-spk";
        // The device manager is one shared instance, so it is given this test's hardware and
        // terminated before the controller is built on it.
        AudioDeviceManager::sharedInstance().setHardware(hardware);
        AudioDeviceManager::sharedInstance().terminate();
        StartViewController::Services s;
        s.makeLoginManager = [this] {
            LoginManagerFeatures f;
            f.audioManager = &LoginAudio::make;
            return std::make_unique<LoginManager>(f, [this](QuorixInterface*) { return &bridge; });
        };
        s.windows = std::make_unique<quorix::test::StandInFeatureWindows>();
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        controller = std::make_unique<StartViewController>(std::move(s));
        controller->viewDidLoad();
        // The audio manager is taken from the login manager only after viewDidLoad has run.
        audio = controller->loginManager()->audioManager();
    }
    // The controller goes first, then its alerts are hidden and the work they queued is run. Last,
    // the shared manager is terminated and loses the fake hardware so the next test does not see
    // it.
    ~DeviceNoticesTest() override {
        controller.reset();
        CommonAlert::sharedInstance().hideAllAlert();
        dispatcher->runPending();
        AudioDeviceManager::sharedInstance().terminate();
        AudioDeviceManager::sharedInstance().setHardware(nullptr);
    }
    // One second of the device monitor.
    void tick() {
        // Moving the clock by exactly one monitor interval and running what is due gives one poll
        // of the fake devices per call.
        dispatcher->advance(AudioDeviceMonitor::kInterval);
        dispatcher->runPending();
    }
    // Returns null when no open alert window carries the device-error identifier.
    static AlertWindow* deviceAlert() {
        for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
            if (w->alertIdentifier() == QLatin1String("alert_id_audio_dev_init_err")) return w;
        return nullptr;
    }
    // The text of the information card shown, empty before one shows.
    QString noticeText() {
        // Up to 500 rounds of 10 ms, about five seconds, because the card can come through the Qt
        // event loop as well as the dispatcher.
        for (int i = 0; i < 500; ++i) {
            dispatcher->runPending();
            QCoreApplication::processEvents();
            const auto& cards = CommonAlert::sharedInstance().infoAlertArry();
            if (!cards.isEmpty()) return cards.first().window->alertMessage()->text();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // Members are destroyed in reverse order, so the dispatcher, declared first, outlives the
    // controller and bridge.
    ScopedManualDispatcher dispatcher;
    std::shared_ptr<FakeAudioHardware> hardware;
    CommandBridge bridge;
    std::unique_ptr<StartViewController> controller;
    LoginAudioManager* audio = nullptr;
};

TEST_F(DeviceNoticesTest, ANewSystemMicrophoneIsToldAndOneThatCannotStartBringsTheDeviceAlert) {
    // Audio is set up and started first, so the monitor is watching before the default input
    // moves.
    audio->setup(0, {{"MODE_OPUS", "Y"}});
    audio->start();

    hardware->defaultInput = "usb-mic";
    tick();
    // The notice names the device's display name, not its identifier.
    EXPECT_EQ(noticeText(), LocalizedFormat("dfAUDIO_SYSTEM_INPUT_DEVICE_CHANGED", QStringLiteral("USB Headset")));
    EXPECT_EQ(deviceAlert(), nullptr);

    // The headset is unplugged and the microphone left refuses to start.
    hardware->refuseStart << "builtin-mic";
    hardware->inputs.pop_back();
    hardware->defaultInput = "builtin-mic";
    tick();
    AlertWindow* alert = deviceAlert();
    ASSERT_NE(alert, nullptr) << "no device alert";
    // The expected text puts the failing microphone's name in the third argument, with the other
    // lists empty.
    EXPECT_EQ(alert->messageView()->text(),
              *StartViewController::audioDeviceErrorMessage({}, {}, {"Built-in Microphone"}, {}));
}

TEST_F(DeviceNoticesTest, TheSpeakBoxOfTheSettingsWindowShowsAndClosesTheSpeakButton) {
    // The settings notice is delivered through the dispatcher, so pending work is run before the
    // speak-button window is checked.
    SettingNotificator::sharedNotificator().requestChangeDispSpeakerBtnNotification(true);
    dispatcher->runPending();
    ASSERT_NE(controller->speakerBtnWindowController(), nullptr);
    EXPECT_TRUE(controller->speakerBtnWindowController()->window()->isVisible());
    SettingNotificator::sharedNotificator().requestChangeDispSpeakerBtnNotification(false);
    dispatcher->runPending();
    // Turning the box off leaves no speak-button window controller at all, not just a hidden one.
    EXPECT_EQ(controller->speakerBtnWindowController(), nullptr);
}

}  // namespace
}  // namespace login_test
