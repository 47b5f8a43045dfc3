/*
 * Exercises AudioManager through setup, start, device and echo-cancel choices, device changes and
 * resets, mostly against a FakeAudioHardware installed in the shared AudioDeviceManager and at the
 * end against a live PulseAudio test server. The manager is built with Captured as its capture
 * callback target, View as its view interface and Delegate as its delegate, while Observer records
 * what an AudioDeviceNotificatorDispatcher passes on from the shared notificator. Time moves only
 * through the manual dispatcher; tick advances one monitor period and drains pending work so a
 * device change is both seen and acted on. Saved settings go through DataSaveManager under a
 * temporary home.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "FakeAudioHardware.h"
#include "PulseAudioTestEnvironment.h"
#include "fixtures/app/AppTestSupport.h"
#include "media/AudioDeviceManager.h"
#include "media/AudioDeviceNotificator.h"
#include "media/AudioDeviceNotificatorDispatcher.h"
#include "media/AudioManager.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/PulseAudioConnection.h"
#include "services/DataSaveManager.h"

namespace {

// Shorthand for the one AudioDeviceManager all tests share; each test terminates it and swaps its
// hardware so no device state carries over.
AudioDeviceManager& devices() { return AudioDeviceManager::sharedInstance(); }

// Target of the capture callback, passed as the user pointer; the count and last rate are atomic
// because the tests poll them while waiting for a delivery, and every delivery is expected with
// gain 1.0.
struct Captured {
    std::atomic<int> chunks{0};
    std::atomic<int> rate{0};
    static void callback(const std::uint8_t*, int, int sampleRate, void* user, double gain) {
        auto* self = static_cast<Captured*>(user);
        EXPECT_EQ(gain, 1.0);
        self->rate.store(sampleRate);
        self->chunks.fetch_add(1);
    }
};

// Records every error and system-device-change notice with its kind; after microphone events the
// tests expect kind 0.
struct View : AudioManagerViewInterface {
    std::vector<std::pair<int, std::int64_t>> errors;
    std::vector<std::pair<int, QString>> changes;
    void showDeviceConnectionError(int kind, std::int64_t code) override { errors.emplace_back(kind, code); }
    void showChangeSystemDevice(int kind, const QString& name) override { changes.emplace_back(kind, name); }
};

// Only speaker sampling-rate changes are recorded; both sample-buffer callbacks are ignored.
struct Delegate : AudioManagerDelegate {
    std::vector<int> rates;
    void onChangeSpeakerSamplingRate(int rate) override { rates.push_back(rate); }
    void onAudioPlayerSampleBuffer(const QByteArray&, double, std::int64_t) override {}
    void onAudioRecoderSampleBuffer(const QByteArray&, double, std::int64_t) override {}
};

// Keeps each posted list with the index that comes with it; the tests read that index as the
// position of the current selection, 0 being the system entry.
struct Observer : AudioDeviceNotificatorDispatcherDelegate {
    std::vector<std::pair<AudioDeviceInfoList, int>> inputLists, outputLists;
    std::vector<AudioDeviceInfo> currentInputs;
    std::vector<std::int64_t> modes;
    void didChangeInputDeviceList(AudioDeviceNotificatorDispatcher*, const AudioDeviceInfoList& l, int i) override {
        inputLists.emplace_back(l, i);
    }
    void didChangeOutputDeviceList(AudioDeviceNotificatorDispatcher*, const AudioDeviceInfoList& l, int i) override {
        outputLists.emplace_back(l, i);
    }
    void didChangeCurrentInputDevice(AudioDeviceNotificatorDispatcher*, const AudioDeviceInfo& d) override {
        currentInputs.push_back(d);
    }
    void didChangeEchoCancelMode(AudioDeviceNotificatorDispatcher*, std::int64_t m) override { modes.push_back(m); }
};

}  // namespace

class AudioManagerTest : public ::testing::Test {
protected:
    // One built-in and one USB device in each direction, all at 48000 Hz and full volume, with the
    // built-in ones as defaults; the fake is installed and the shared manager terminated before
    // AudioManager is made.
    void SetUp() override {
        ensureQtApplication();
        hardware_ = std::make_shared<FakeAudioHardware>();
        hardware_->inputs = {FakeAudioHardware::device("builtin-mic", "Built-in Microphone", AudioTransport::BuiltIn, 48000),
                             FakeAudioHardware::device("usb-mic", "USB Headset", AudioTransport::USB, 48000)};
        hardware_->outputs = {FakeAudioHardware::device("builtin-spk", "Built-in Speaker", AudioTransport::BuiltIn, 48000),
                              FakeAudioHardware::device("usb-spk", "USB Headset", AudioTransport::USB, 48000)};
        hardware_->defaultInput = "builtin-mic";
        hardware_->defaultOutput = "builtin-spk";
        hardware_->volumes = {{"builtin-mic", 1.0f}, {"usb-mic", 1.0f}, {"builtin-spk", 1.0f}, {"usb-spk", 1.0f}};
        devices().setHardware(hardware_);
        devices().terminate();
        manager_ = std::make_unique<AudioManager>(Captured::callback, &captured_);
        manager_->setViewInterface(&view_);
        manager_->setDelegate(&delegate_);
        dispatcherObserver_.setDelegate(&observer_);
    }
    // Undoes SetUp in reverse: the observer stops first, then the manager goes, and only then is
    // the shared device manager terminated and the fake removed.
    void TearDown() override {
        dispatcherObserver_.setDelegate(nullptr);
        manager_.reset();
        devices().terminate();
        devices().setHardware(nullptr);
    }
    // The default configuration turns on MODE_OPUS, which with code 0 gives a 48000 Hz room, as
    // the first row of the rate table below shows.
    void setup(const QVariantMap& config = {{"MODE_OPUS", "Y"}}) { manager_->setup(0, config); }
    // One monitor period, then the posted work, so a change the monitor finds is already acted on
    // when the test checks.
    void tick() {
        dispatcher_->advance(AudioDeviceMonitor::kInterval);
        dispatcher_->runPending();
    }
    // How a case of the echo-cancel tables finds the conference.
    struct EchoStart {
        bool filter;  // the server offers its echo filter
        bool microphone;
        std::int64_t saved;  // before the conference (which starts with echo cancelling anyway)
        std::optional<std::int64_t> before;  // a switch that works first
        QString refuse;                      // a capture stream that does not start from then on
    };
    // The running capture stream, "" for none.
    std::string captureUid() const {
        FakeAudioHardware::Stream* capture = hardware_->capture();
        // A stream opened through the server's echo filter carries an ec: prefix before the device
        // uid, as in ec:builtin-mic.
        return capture ? capture->uid.toStdString() : std::string();
    }
    // A conference started afresh as `start` says, on `inputs` when it has a microphone.
    void startEchoCase(const EchoStart& start, const std::vector<AudioHardwareDevice>& inputs) {
        // Reset and terminate so no stream or filter from an earlier case stays open, and clear
        // refused uids so setup and start succeed for every case.
        manager_->reset();
        devices().terminate();
        hardware_->refuseStart.clear();
        hardware_->offerEchoCancel = start.filter;
        hardware_->inputs = start.microphone ? inputs : std::vector<AudioHardwareDevice>{};
        DataSaveManager::saveAudioEchoCancelMode(start.saved);
        setup();
        manager_->start();
        // The optional first switch is made and its announcement drained before modes is cleared,
        // so only the switch under test is counted; the refused uid is added last so only that
        // switch meets it.
        if (start.before) manager_->setEchoCancelMode(*start.before, 4);
        dispatcher_->runPending();
        observer_.modes.clear();
        if (!start.refuse.isEmpty()) hardware_->refuseStart << start.refuse;
    }

    TemporaryHome home_;
    ScopedManualDispatcher dispatcher_;
    std::shared_ptr<FakeAudioHardware> hardware_;
    Captured captured_;
    View view_;
    Delegate delegate_;
    Observer observer_;
    // Observes the shared notificator for the fixture's life; its delegate is set in SetUp and
    // cleared first in TearDown.
    AudioDeviceNotificatorDispatcher dispatcherObserver_{&AudioDeviceNotificator::sharedNotificator()};
    // Declared last, so member destruction also removes the manager before captured_, view_ and
    // delegate_, to which it holds pointers.
    std::unique_ptr<AudioManager> manager_;
};

// Opus rows keep 48000 unless MODE_OPUS_SAMPLING_RATE is 12000, while 44100 is not taken; the
// other rows take the rate from the code: 0 gives 8000, 1 gives 11025, 3 gives 22050, 7 gives
// 32000, and -1 gives 8000.
TEST_F(AudioManagerTest, RoomRateComesFromTheCodecAndTheRoomConfiguration) {
    struct Case {
        QVariantMap config;
        int code;
        int rate;
    } cases[] = {
        {{{"MODE_OPUS", "Y"}}, 0, 48000},
        {{{"MODE_OPUS", "Y"}, {"MODE_OPUS_SAMPLING_RATE", "44100"}}, 0, 48000},
        {{{"MODE_OPUS", "Y"}, {"MODE_OPUS_SAMPLING_RATE", "12000"}}, 0, 12000},
        {{{"MODE_OPUS", "N"}}, 3, 22050},
        {{}, 0, 8000},
        {{}, 1, 11025},
        {{}, 7, 32000},
        {{}, -1, 8000},  // a negative code is not read before the table
    };
    for (const Case& c : cases) {
        manager_->setup(c.code, c.config);
        EXPECT_EQ(manager_->roomSampleRate, c.rate) << c.code;
        EXPECT_EQ(manager_->inputSampleRate.load(), c.rate);
        // For 48000 the chunk is 48000 * 2 / 50 = 1920 bytes; for 11025 it is 441 plus the one
        // byte the formula adds for that rate alone, 442.
        EXPECT_EQ(manager_->audioPlayer()->chunkBytes(), std::uint32_t(c.rate * 2 / 50 + (c.rate == 11025)));
    }
}

TEST_F(AudioManagerTest, FreshInstallationFollowsTheSystemDevicesAtVolume065) {
    // With nothing saved, both directions follow the system entry at 0.65, and that volume is
    // written to the default devices in the fake hardware.
    setup();
    AudioInfo& info = manager_->audioInfo();
    EXPECT_FLOAT_EQ(info.inputVolume, 0.65f);
    EXPECT_FLOAT_EQ(info.outputVolume, 0.65f);
    EXPECT_EQ(info.currentInputDeviceUid, kSystemAudioDeviceUid);
    EXPECT_EQ(info.currentOutputDeviceUid, kSystemAudioDeviceUid);
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("builtin-mic"));
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("builtin-spk"));
    EXPECT_FLOAT_EQ(hardware_->volumes["builtin-mic"], 0.65f);
    EXPECT_FLOAT_EQ(hardware_->volumes["builtin-spk"], 0.65f);
    EXPECT_EQ(delegate_.rates, std::vector<int>{48000});
    EXPECT_TRUE(manager_->deviceMonitor().isRunning());

    manager_->start();
    EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kRunning);
    EXPECT_EQ(manager_->audioPlayer()->status(), AudioPlayer::kRunning);
    EXPECT_FLOAT_EQ(manager_->systemDefOutputVolume, 0.65f);
    // A buffer of 5760 zero bytes goes through the capture stream; the loop waits up to 6000 × 5
    // ms = 30 s for the callback to be reached.
    std::vector<std::uint8_t> cycle(5760, 0);
    hardware_->capture()->capture(cycle.data(), cycle.size());
    for (int i = 0; i < 6000 && captured_.chunks.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(captured_.chunks.load(), 1);
    EXPECT_EQ(captured_.rate.load(), 48000);

    // A speaker volume change is written to the device in use and saved under the output
    // direction, which loadAudioVolume(true) reads back.
    manager_->setSpeakerVolume(0.4f);
    EXPECT_FLOAT_EQ(hardware_->volumes["builtin-spk"], 0.4f);
    EXPECT_FLOAT_EQ(DataSaveManager::loadAudioVolume(true), 0.4f);
    manager_->stop();
    EXPECT_FLOAT_EQ(hardware_->volumes["builtin-spk"], 0.65f) << "the volume found at start is restored";
}

TEST_F(AudioManagerTest, SavedDevicesMissingAtStartFallBackToAnotherDevice) {
    // The saved uids name devices the fake lacks, so setup falls back to the built-in ones, while
    // the saved microphone volume of 0.3 still reaches builtin-mic.
    DataSaveManager::saveAudioDevice(false, "gone-mic");
    DataSaveManager::saveAudioDevice(true, "gone-spk");
    DataSaveManager::saveAudioVolume(false, 0.3f);
    setup();
    ASSERT_NE(manager_->audioRecorder(), nullptr);
    // After setup and before start the recorder is set up but not yet running.
    EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kSetUp);
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("builtin-mic"));
    EXPECT_EQ(manager_->audioInfo().currentInputDeviceUid, QString("builtin-mic"));
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("builtin-spk"));
    EXPECT_FLOAT_EQ(hardware_->volumes["builtin-mic"], 0.3f);

    // Nothing to open at all: the conference goes on without a microphone.
    manager_->reset();
    // With no inputs and no default, nothing can be opened; the recorder stays not set up and the
    // player still starts.
    hardware_->inputs.clear();
    hardware_->defaultInput.reset();
    setup();
    EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kNotSetUp);
    EXPECT_FALSE(manager_->audioInfo().currentInputDeviceUid.has_value());
    ASSERT_EQ(manager_->audioInfo().inputDevices.size(), 1);
    EXPECT_EQ(manager_->audioInfo().inputDevices[0].errorCode, AUDIO_DEVICE_ERROR_INIT)
        << "the system entry could not be opened: the check after the login tells the user";
    manager_->start();
    EXPECT_EQ(manager_->audioPlayer()->status(), AudioPlayer::kRunning);
}

TEST_F(AudioManagerTest, EchoCancelModeAtSetUpFollowsTheRoomAndTheDevice) {
    struct Case {
        const char* name;
        QVariantMap config;
        std::int64_t saved;
        std::int64_t shown;
        std::int64_t recorder;
    } cases[] = {
        {"default", {}, -1, 1, 1},
        {"saved mode ignored without aec-off", {}, 0, 1, 1},
        {"aec-off, saved 1", {{"MODE_DEFAULT_AEC_OFF", "Y"}}, 1, 1, 0},
        {"aec-off, saved 0", {{"MODE_DEFAULT_AEC_OFF", "Y"}}, 0, 0, 0},
        {"aec-off device", {{"DEFAULT_AEC_OFF_DEVICE", "BUILTIN"}}, -1, 0, 0},
        {"aec-off device not in use", {{"DEFAULT_AEC_OFF_DEVICE", "usb"}}, -1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A temporary home per case keeps a mode saved in one row out of the next, and setup runs
        // again on the same manager.
        TemporaryHome home;
        if (c.saved >= 0) DataSaveManager::saveAudioEchoCancelMode(c.saved);
        // A saved mode counts only with MODE_DEFAULT_AEC_OFF, and then the recorder starts with
        // mode 0 in both rows while the shown mode follows the saved one; DEFAULT_AEC_OFF_DEVICE
        // turns echo cancelling off only when it names the type of the microphone in use, BuiltIn
        // here.
        manager_->setup(0, c.config);
        EXPECT_EQ(manager_->audioInfo().echoCancelMode, c.shown);
        EXPECT_EQ(manager_->audioRecorder()->mode(), c.recorder);
    }
}

TEST_F(AudioManagerTest, ChoosingDevicesSavesTheChoiceAndReportsFailures) {
    setup();
    ASSERT_TRUE(manager_->setMicDevice("usb-mic"));
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("usb-mic"));
    EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kRunning);
    EXPECT_EQ(DataSaveManager::loadAudioDevice(false), QString("usb-mic"));
    // The current-input notice is posted, so it reaches the observer only after the pending work
    // runs.
    dispatcher_->runPending();
    ASSERT_EQ(observer_.currentInputs.size(), 1u);
    EXPECT_EQ(observer_.currentInputs[0].deviceName, QString("USB Headset"));

    // The device is set up but refuses to run again.
    hardware_->refuseStart << "builtin-mic";
    EXPECT_FALSE(manager_->setMicDevice("builtin-mic"));
    EXPECT_EQ(view_.errors, (std::vector<std::pair<int, std::int64_t>>{{0, AUDIO_SETUP_ERR_START}}));
    // The device check the window runs on that report finds the device that failed.
    EXPECT_EQ(manager_->audioInfo().inputDevices[1].deviceUid, QString("builtin-mic"));
    EXPECT_EQ(manager_->audioInfo().inputDevices[1].errorCode, AUDIO_DEVICE_ERROR_INIT);
    EXPECT_EQ(DataSaveManager::loadAudioDevice(false), QString("usb-mic"));
    hardware_->refuseStart.clear();

    // With nothing refused, the system entry runs capture on the default device and is itself what
    // gets saved.
    ASSERT_TRUE(manager_->setMicDevice(kSystemAudioDeviceUid));
    EXPECT_EQ(manager_->audioInfo().currentInputDeviceUid, kSystemAudioDeviceUid);
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("builtin-mic"));
    EXPECT_EQ(DataSaveManager::loadAudioDevice(false), kSystemAudioDeviceUid);

    ASSERT_TRUE(manager_->setSpeakerDevice("usb-spk"));
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("usb-spk"));
    EXPECT_EQ(manager_->audioPlayer()->status(), AudioPlayer::kRunning);
    EXPECT_FALSE(manager_->setSpeakerDevice("gone-spk"));
    EXPECT_EQ(view_.errors.size(), 1u) << "a speaker failure is not shown";
}

TEST_F(AudioManagerTest, ChoosingByNameLeavesTheCurrentDeviceAloneAndMarksAFailure) {
    setup();
    ASSERT_TRUE(manager_->setMicDevice("usb-mic"));
    // created counts the streams the fake has opened; the same count afterwards means that
    // choosing by name the device already in use opened nothing.
    const int created = hardware_->created;
    EXPECT_TRUE(manager_->setMicDeviceWithName("USB Headset"));
    EXPECT_EQ(hardware_->created, created) << "nothing reopened";
    EXPECT_FALSE(manager_->setMicDeviceWithName("No Such Microphone"));

    // With builtin-mic refused, the name-based switch marks that device with the rate error in the
    // list and shows the same code for kind 0.
    hardware_->refuseStart << "builtin-mic";
    // The recorder cannot restart on the built-in microphone.
    EXPECT_FALSE(manager_->setMicDeviceWithName("Built-in Microphone"));
    const AudioDeviceInfoList& list = manager_->audioInfo().inputDevices;
    auto it = std::find_if(list.begin(), list.end(), [](const auto& d) { return d.deviceUid == "builtin-mic"; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->errorCode, AUDIO_DEVICE_ERROR_RATE);
    ASSERT_FALSE(view_.errors.empty());
    EXPECT_EQ(view_.errors.back(), (std::pair<int, std::int64_t>{0, AUDIO_DEVICE_ERROR_RATE}));
    // The name is shared by usb-mic and usb-spk; the speaker call picks the output of that name.
    EXPECT_TRUE(manager_->setSpeakerDeviceWithName("USB Headset"));
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("usb-spk"));
}

TEST_F(AudioManagerTest, DeviceListsStartWithTheSystemEntryAndLeaveOutUnusableKinds) {
    // Added: an input of unknown transport, a Bluetooth input at 16000 Hz and a built-in input
    // reusing the uid builtin-spk; the four-entry list keeps only the Bluetooth one, with the rate
    // error.
    hardware_->inputs.push_back(FakeAudioHardware::device("odd", "Odd", AudioTransport::Unknown, 48000));
    hardware_->inputs.push_back(FakeAudioHardware::device("bt", "Phone Headset", AudioTransport::Bluetooth, 16000));
    hardware_->inputs.push_back(FakeAudioHardware::device("builtin-spk", "Combo", AudioTransport::BuiltIn, 48000));
    setup();
    const AudioDeviceInfoList& list = manager_->audioInfo().inputDevices;
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].deviceUid, kSystemAudioDeviceUid);
    EXPECT_EQ(list[0].deviceType, AUDIO_DEVICE_TYPE_SYSTEM);
    EXPECT_EQ(list[0].deviceName, LocalizedString("dfSETTINGS_AUDIO_DEVICE_USE_SYSTEM"));
    EXPECT_EQ(list[1], (AudioDeviceInfo{"builtin-mic", "Built-in Microphone", AUDIO_DEVICE_TYPE_BUILTIN, 0}));
    EXPECT_EQ(list[2], (AudioDeviceInfo{"usb-mic", "USB Headset", AUDIO_DEVICE_TYPE_USB, 0}));
    EXPECT_EQ(list[3], (AudioDeviceInfo{"bt", "Phone Headset", AUDIO_DEVICE_TYPE_BLUETOOTH, AUDIO_DEVICE_ERROR_RATE}));
    // getDeviceNameList(true) gives three names for this four-entry list.
    EXPECT_EQ(manager_->audioInfo().getDeviceNameList(true).size(), 3);
}

TEST_F(AudioManagerTest, ASelectedDeviceThatVanishesOrIsSwappedMovesCaptureToTheSystemDefault) {
    struct Case {
        const char* name;
        bool swap;  // replaced by another device, the count unchanged
    } cases[] = {{"unplugged", false}, {"swapped", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp and TearDown are called by hand so each case starts from a fresh fake and manager;
        // the fixture's own TearDown runs once more after the last case.
        SetUp();
        setup();
        manager_->start();
        ASSERT_TRUE(manager_->setMicDevice("usb-mic"));
        dispatcher_->runPending();
        observer_.inputLists.clear();

        hardware_->inputs.pop_back();
        // In the swapped case the count of inputs stays two, so the change is found by uid, not by
        // count.
        if (c.swap) hardware_->inputs.push_back(FakeAudioHardware::device("usb-mic-2", "Other Headset", AudioTransport::USB, 48000));
        tick();
        ASSERT_EQ(observer_.inputLists.size(), 1u);
        // Index 0 is the system entry, which capture now follows on builtin-mic.
        EXPECT_EQ(observer_.inputLists[0].second, 0);
        EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("builtin-mic"));
        EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kRunning);
        EXPECT_EQ(manager_->audioInfo().currentInputDeviceUid, kSystemAudioDeviceUid);
        TearDown();
    }
}

TEST_F(AudioManagerTest, ListQueriesTheServerDoesNotAnswerAreNoUnplug) {
    setup();
    manager_->start();
    ASSERT_TRUE(manager_->setMicDevice("usb-mic"));
    ASSERT_TRUE(manager_->setSpeakerDevice("usb-spk"));
    dispatcher_->runPending();
    observer_.inputLists.clear();
    observer_.outputLists.clear();

    // While list queries fail, two ticks must not be read as both chosen devices having been
    // unplugged: no list is posted and both streams stay on usb.
    hardware_->listsFail = true;
    tick();
    tick();
    EXPECT_TRUE(observer_.inputLists.empty());
    EXPECT_TRUE(observer_.outputLists.empty());
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("usb-mic"));
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("usb-spk"));
    EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kRunning);
    EXPECT_EQ(manager_->audioPlayer()->status(), AudioPlayer::kRunning);

    // Once the server answers again, a real unplug is still seen.
    hardware_->listsFail = false;
    // With queries answered again, the missing usb-mic is a real unplug and capture moves to the
    // default.
    hardware_->inputs.pop_back();
    tick();
    ASSERT_EQ(observer_.inputLists.size(), 1u);
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("builtin-mic"));
}

TEST_F(AudioManagerTest, AnAddedDeviceIsListedWithTheCurrentSelection) {
    setup();
    ASSERT_TRUE(manager_->setSpeakerDevice("usb-spk"));
    // hdmi is put before the existing outputs, so the posted list is the system entry, hdmi,
    // builtin-spk and usb-spk, and the selection index moves to 3.
    hardware_->outputs.insert(hardware_->outputs.begin(),
                              FakeAudioHardware::device("hdmi", "Screen", AudioTransport::HDMI, 48000));
    tick();
    ASSERT_EQ(observer_.outputLists.size(), 1u);
    EXPECT_EQ(observer_.outputLists[0].first.size(), 4);
    EXPECT_EQ(observer_.outputLists[0].second, 3) << "usb-spk after the system entry, hdmi and builtin";
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("usb-spk"));
}

TEST_F(AudioManagerTest, ANewSystemDefaultIsFollowedOnlyWhileTheSystemEntryIsChosen) {
    setup();
    manager_->start();
    // While the system entry is chosen for input, a new default moves capture to it and shows kind
    // 0 with that device's name.
    hardware_->defaultInput = "usb-mic";
    tick();
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("usb-mic"));
    EXPECT_EQ(view_.changes, (std::vector<std::pair<int, QString>>{{0, "USB Headset"}}));

    // Once usb-spk is chosen by uid, later default-output changes neither move playback nor add a
    // notice.
    ASSERT_TRUE(manager_->setSpeakerDevice("usb-spk"));
    hardware_->defaultOutput = "usb-spk";
    tick();
    hardware_->defaultOutput = "builtin-spk";
    tick();
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("usb-spk")) << "a chosen device stays";
    EXPECT_EQ(view_.changes.size(), 1u);
}

TEST_F(AudioManagerTest, EchoCancelChangesSwitchTheRecorderAndAreSaved) {
    setup();
    manager_->start();
    // Mode 0 with level 4 switches the running recorder, saves both values and posts the new mode.
    manager_->setEchoCancelMode(0, 4);
    EXPECT_EQ(manager_->audioRecorder()->mode(), 0);
    EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kRunning);
    EXPECT_EQ(manager_->audioInfo().echoCancelMode, 0);
    EXPECT_EQ(DataSaveManager::loadAudioEchoCancelMode(), 0);
    EXPECT_EQ(DataSaveManager::loadAudioEchoCancelLevel(), 4);
    dispatcher_->runPending();
    EXPECT_EQ(observer_.modes, std::vector<std::int64_t>{0});

    const int created = hardware_->created;
    // Same mode, new level: the level is kept without reopening any stream.
    manager_->setEchoCancelMode(0, 2);
    EXPECT_EQ(hardware_->created, created) << "an unchanged mode reopens nothing";
    EXPECT_EQ(manager_->audioInfo().echoCancelLevel, 2);

    AudioDeviceInfo usb{"usb-mic", "USB Headset", AUDIO_DEVICE_TYPE_USB, 0};
    // Passes usb as input, no output, mode 1 and level 4; mode and microphone are applied
    // together, while the microphone, unlike one chosen with setMicDevice, is not saved.
    manager_->changeAudioSettings(usb, std::nullopt, 1, 4, 0);
    EXPECT_EQ(manager_->audioRecorder()->mode(), 1);
    EXPECT_EQ(manager_->audioRecorder()->currentDeviceUid(), QString("usb-mic"));
    EXPECT_EQ(manager_->audioInfo().currentInputDeviceUid, QString("usb-mic"));
    EXPECT_EQ(DataSaveManager::loadAudioDevice(false), std::nullopt) << "the settings window's choice is not saved";
    EXPECT_EQ(manager_->audioRecorder()->status(), AudioRecorder::kRunning);
}

// The echo-cancel mode is what the recorder really does: a mode it cannot
// take is neither kept, saved nor announced, and capture goes on in the old
// one. Without a microphone open the mode is only a choice for the next one,
// and a switch follows the mode in use, not a saved choice the room ignored.
TEST_F(AudioManagerTest, AnEchoCancelModeTheRecorderCannotTakeIsNotKept) {
    struct Case {
        const char* what;
        EchoStart start;
        std::int64_t to;
        std::int64_t mode;    // afterwards, in use and saved
        std::string capture;  // the running capture stream afterwards
    };
    // Row one refuses ec:builtin-mic after a switch to 0, so going back to 1 fails and plain
    // capture goes on in mode 0; row two refuses builtin-mic, so no capture runs and mode 1 stays;
    // row five ignores the saved 0, so the switch to 0 is a real change.
    const Case cases[] = {
        {"the filter's capture does not start", {true, true, 1, 0, "ec:builtin-mic"}, 1, 0, "builtin-mic"},
        {"the microphone does not start again", {false, true, 1, std::nullopt, "builtin-mic"}, 0, 1, ""},
        {"the filter starts", {true, true, 1, 0, ""}, 1, 1, "ec:builtin-mic"},
        {"no microphone open", {false, false, 1, std::nullopt, ""}, 0, 0, ""},
        {"saved off, in use on", {false, true, 0, std::nullopt, ""}, 0, 0, "builtin-mic"},
    };
    // The fixture's inputs are kept so each case can restore them, or leave them out when the case
    // has no microphone.
    const auto inputs = hardware_->inputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startEchoCase(c.start, inputs);

        manager_->setEchoCancelMode(c.to, 4);
        dispatcher_->runPending();
        EXPECT_EQ(manager_->audioInfo().echoCancelMode, c.mode);
        EXPECT_EQ(DataSaveManager::loadAudioEchoCancelMode(), c.mode);
        // The mode is announced only when it became the one asked for; a refused switch announces
        // nothing.
        EXPECT_EQ(observer_.modes,
                  c.mode == c.to ? std::vector<std::int64_t>{c.to} : std::vector<std::int64_t>{});
        EXPECT_EQ(captureUid(), c.capture);
    }
}

// The settings window's choice of mode and microphone holds only when the
// capture takes it: otherwise capture goes on in the old mode on the
// microphone in use, and the old mode is what stays saved (the window saved
// its choice before handing it on). Nothing is shown, and the microphone is
// the window's to save.
TEST_F(AudioManagerTest, ASettingsWindowChoiceTheRecorderCannotTakeIsNotKept) {
    const AudioDeviceInfo usb{"usb-mic", "USB Headset", AUDIO_DEVICE_TYPE_USB, 0};
    struct Case {
        const char* what;
        EchoStart start;
        std::optional<AudioDeviceInfo> input;
        std::int64_t to;
        std::int64_t mode;    // afterwards, in use and saved
        std::string capture;  // the running capture stream afterwards
        QString inputUid;     // the microphone in use afterwards
    };
    // Row two asks for usb-mic while its filter stream is refused, row three while usb-mic itself
    // is refused; both keep capture on builtin-mic with the system entry, and only row four, where
    // the filter starts on usb-mic, takes the window's microphone.
    const Case cases[] = {
        {"the filter's capture does not start",
         {true, true, 1, 0, "ec:builtin-mic"},
         std::nullopt,
         1,
         0,
         "builtin-mic",
         kSystemAudioDeviceUid},
        {"nor on a new microphone with the filter",
         {true, true, 1, 0, "ec:usb-mic"},
         usb,
         1,
         0,
         "builtin-mic",
         kSystemAudioDeviceUid},
        {"a new microphone that does not start",
         {false, true, 1, std::nullopt, "usb-mic"},
         usb,
         1,
         1,
         "builtin-mic",
         kSystemAudioDeviceUid},
        {"the filter starts on a new microphone", {true, true, 1, 0, ""}, usb, 1, 1, "ec:usb-mic", "usb-mic"},
        {"no microphone open", {false, false, 1, std::nullopt, ""}, std::nullopt, 0, 0, "", ""},
    };
    const auto inputs = hardware_->inputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startEchoCase(c.start, inputs);

        // The window saves its choice before it hands it on.
        DataSaveManager::saveAudioEchoCancelMode(c.to);
        // Passes the case's input, no output, the case's mode and level 100.
        manager_->changeAudioSettings(c.input, std::nullopt, c.to, 100, 0);
        dispatcher_->runPending();
        EXPECT_EQ(manager_->audioInfo().echoCancelMode, c.mode);
        EXPECT_EQ(DataSaveManager::loadAudioEchoCancelMode(), c.mode);
        EXPECT_EQ(captureUid(), c.capture);
        EXPECT_EQ(manager_->audioInfo().currentInputDeviceUid.value_or(QString()), c.inputUid);
        EXPECT_TRUE(observer_.modes.empty());
        EXPECT_TRUE(view_.errors.empty());
        // The manager does not save the window's microphone in any row.
        EXPECT_EQ(DataSaveManager::loadAudioDevice(false), std::nullopt);
    }
}

TEST_F(AudioManagerTest, MixedAudioKeepsFlowingWhileThePlayerIsRebuiltOrReleased) {
    setup();
    manager_->start();
    std::atomic<bool> done{false};
    // A second thread calls playAudio without pause while the main thread switches the speaker 20
    // times and then resets the manager; afterwards no player is left.
    std::thread mix([&] {
        std::vector<std::uint8_t> pcm(1000, 1);
        while (!done.load()) manager_->playAudio(40, pcm.data(), int(pcm.size()));
    });
    for (int i = 0; i < 20; ++i) manager_->setSpeakerDevice(i % 2 ? "usb-spk" : "builtin-spk");
    manager_->reset();
    done.store(true);
    mix.join();
    EXPECT_EQ(manager_->audioPlayer(), nullptr);
}

TEST_F(AudioManagerTest, WithTheServersEchoFilterPlaybackFeedsTheFiltersSinkUntilEchoCancellingIsOff) {
    // offerEchoCancel makes the fake provide the server's echo filter; capture and playback both
    // run through ec: streams while the player still reports the plain speaker.
    hardware_->offerEchoCancel = true;
    setup();
    manager_->start();
    ASSERT_NE(hardware_->capture(), nullptr);
    ASSERT_NE(hardware_->playback(), nullptr);
    EXPECT_EQ(hardware_->capture()->uid, QString("ec:builtin-mic"));
    EXPECT_EQ(hardware_->playback()->uid, QString("ec:builtin-spk")) << "the filter hears what is played";
    EXPECT_TRUE(hardware_->playback()->running);
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("builtin-spk"));

    // Turning echo cancelling off leaves no filter and moves both streams back to the plain
    // devices, with playback still running.
    manager_->setEchoCancelMode(0, 4);
    EXPECT_EQ(hardware_->echoCancels, 0);
    EXPECT_EQ(hardware_->capture()->uid, QString("builtin-mic"));
    EXPECT_EQ(hardware_->playback()->uid, QString("builtin-spk"));
    EXPECT_TRUE(hardware_->playback()->running);
}

TEST_F(AudioManagerTest, TheServersEchoFilterCancelsTheSpeakerInUse) {
    hardware_->offerEchoCancel = true;
    DataSaveManager::saveAudioDevice(true, "usb-spk");  // not the system's default
    setup();
    manager_->start();
    // After each step, playback must run through the filter of the given speaker, capture through
    // the built-in microphone's filter, and exactly one filter must exist for that speaker.
    auto expectFilterOn = [&](const QString& speaker) {
        ASSERT_NE(hardware_->playback(), nullptr);
        EXPECT_EQ(hardware_->playback()->uid, "ec:" + speaker) << "what is played passes the filter";
        EXPECT_TRUE(hardware_->playback()->running);
        EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), speaker);
        ASSERT_NE(hardware_->capture(), nullptr);
        EXPECT_EQ(hardware_->capture()->uid, QString("ec:builtin-mic"));
        EXPECT_EQ(hardware_->echoCancels, 1) << "the filter for the speaker left is removed";
        EXPECT_EQ(devices().echoCancelOutput(), speaker);
    };
    {
        SCOPED_TRACE("saved speaker at the start");
        expectFilterOn("usb-spk");
    }
    const AudioDeviceInfo builtin{"builtin-spk", "Built-in Speaker", AUDIO_DEVICE_TYPE_BUILTIN, 0};
    struct Step {
        const char* name;
        std::function<void()> change;
        const char* speaker;
    } steps[] = {
        {"settings window", [&] { manager_->changeAudioSettings(std::nullopt, builtin, 1, 100, 0); }, "builtin-spk"},
        {"chosen by uid", [&] { ASSERT_TRUE(manager_->setSpeakerDevice("usb-spk")); }, "usb-spk"},
        {"system entry", [&] { ASSERT_TRUE(manager_->setSpeakerDevice(kSystemAudioDeviceUid)); }, "builtin-spk"},
        {"new system default",
         [&] {
             hardware_->defaultOutput = "usb-spk";
             tick();
         },
         "usb-spk"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        expectFilterOn(step.speaker);
    }
}

TEST_F(AudioManagerTest, RecordingCopiesGoOnThroughEveryDeviceChange) {
    setup();
    manager_->start();
    // Recording copies are turned on once; after every change below both the recorder and the
    // player must still accept startRecording.
    manager_->startRecording(true);
    const AudioDeviceInfo usbMic{"usb-mic", "USB Headset", AUDIO_DEVICE_TYPE_USB, 0};
    const AudioDeviceInfo usbSpk{"usb-spk", "USB Headset", AUDIO_DEVICE_TYPE_USB, 0};
    struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"microphone", [&] { manager_->setMicDevice("builtin-mic"); }},
        {"speaker", [&] { manager_->setSpeakerDevice("builtin-spk"); }},
        {"echo cancelling", [&] { manager_->setEchoCancelMode(0, 4); }},
        {"settings window", [&] { manager_->changeAudioSettings(usbMic, usbSpk, 1, 100, 0); }},
        {"device unplugged",
         [&] {
             // Both USB devices go, which the window chose in the step before; the next tick moves
             // capture and playback to the built-in defaults.
             hardware_->outputs.pop_back();
             hardware_->inputs.pop_back();
             tick();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_TRUE(manager_->audioRecorder()->startRecording());
        EXPECT_TRUE(manager_->audioPlayer()->startRecording());
    }
    EXPECT_EQ(manager_->audioPlayer()->currentDeviceUid(), QString("builtin-spk")) << "the unplug was followed";

    manager_->startRecording(false);
    // After recording ends, a mode switch rebuilds the recorder without copies.
    manager_->setEchoCancelMode(1, 4);
    EXPECT_FALSE(manager_->audioRecorder()->startRecording()) << "no copies once recording ended";
    EXPECT_FALSE(manager_->audioPlayer()->startRecording());
}

TEST_F(AudioManagerTest, StreamsTheServerEndedAreOpenedAgainOnTheSameChoice) {
    setup();
    manager_->start();
    manager_->startRecording(true);
    ASSERT_TRUE(manager_->setSpeakerDevice("usb-spk"));
    // The server goes away: its streams end, and it answers nothing for a while.
    for (FakeAudioHardware::Stream* stream : hardware_->streams) stream->running = false;
    hardware_->listsFail = true;
    const int created = hardware_->created;
    tick();
    tick();
    EXPECT_EQ(hardware_->created, created) << "nothing is opened while the server does not answer";

    hardware_->listsFail = false;
    // When queries succeed again, the next tick reopens capture on the system default and playback
    // on usb-spk, the choice made before, with recording copies still on.
    tick();
    ASSERT_NE(hardware_->capture(), nullptr);
    EXPECT_EQ(hardware_->capture()->uid, QString("builtin-mic"));
    ASSERT_NE(hardware_->playback(), nullptr);
    EXPECT_EQ(hardware_->playback()->uid, QString("usb-spk")) << "the chosen speaker, not the default";
    EXPECT_TRUE(hardware_->playback()->running);
    EXPECT_EQ(manager_->audioInfo().currentOutputDeviceUid, QString("usb-spk"));
    EXPECT_EQ(manager_->audioInfo().currentInputDeviceUid, kSystemAudioDeviceUid);
    EXPECT_TRUE(manager_->audioRecorder()->startRecording());
    EXPECT_TRUE(manager_->audioPlayer()->startRecording());
    EXPECT_TRUE(view_.errors.empty()) << "a restart is no device failure";

    const int reopened = hardware_->created;
    tick();
    EXPECT_EQ(hardware_->created, reopened) << "running streams are left alone";
}

TEST(AudioManagerServerTest, ARestartedServerGetsCaptureAndPlaybackBackAndKeepsItsOwnModules) {
    ensureQtApplication();
    PulseAudioTestServer* server = PulseAudioTestServer::get();
    ASSERT_NE(server, nullptr);
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    // No fake is installed here, so the manager works on the test server found above.
    devices().setHardware(nullptr);
    devices().terminate();
    Captured captured;
    AudioManager manager(Captured::callback, &captured);
    manager.setup(0, {{"MODE_OPUS", "Y"}});
    manager.start();
    manager.startRecording(true);
    ASSERT_TRUE(manager.audioRecorder()->usesServerEchoCancel());
    ASSERT_TRUE(manager.audioRecorder()->isCapturing());

    // After the restart the loop ticks every 50 ms for up to 60 s until both capture and playback
    // run again.
    ASSERT_TRUE(server->restart());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           !(manager.audioRecorder()->isCapturing() && manager.audioPlayer()->isPlaying())) {
        dispatcher->advance(AudioDeviceMonitor::kInterval);
        dispatcher->runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(manager.audioRecorder()->isCapturing());
    EXPECT_TRUE(manager.audioPlayer()->isPlaying());
    EXPECT_TRUE(manager.audioRecorder()->usesServerEchoCancel()) << "the filter is made on the new server";
    EXPECT_TRUE(manager.audioRecorder()->startRecording());
    EXPECT_TRUE(manager.audioPlayer()->startRecording());
    // The microphone (the new server's pipe input) is heard.
    const int before = captured.chunks.load();
    {
        // PipeWriter writes into the server's pipe input; the loop waits up to 800 × 25 ms = 20 s
        // for a chunk newer than the count taken before.
        PulseAudioTestServer::PipeWriter microphone(server->pipePath(), 1000, 0.5);
        ASSERT_TRUE(microphone.opened());
        for (int i = 0; i < 800 && captured.chunks.load() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_GT(captured.chunks.load(), before) << "captured audio flows again";

    manager.reset();
    // Only what this process loaded went: the server's own devices stay.
    const auto outputs = devices().getOutputDevices();
    const auto inputs = devices().getInputDevices();
    EXPECT_TRUE(outputs.contains(PulseAudioTestServer::kOutput)) << outputs.join(' ').toStdString();
    EXPECT_TRUE(inputs.contains(PulseAudioTestServer::kPipeInput)) << inputs.join(' ').toStdString();
    EXPECT_TRUE(inputs.contains(PulseAudioTestServer::kNullInput)) << inputs.join(' ').toStdString();
    devices().terminate();
}

TEST(AudioManagerServerTest, UnloadingTheSelectedDeviceMovesToTheDefaultAndPostsTheList) {
    ensureQtApplication();
    ASSERT_NE(PulseAudioTestServer::get(), nullptr);
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    devices().setHardware(nullptr);
    devices().terminate();
    Observer observer;
    AudioDeviceNotificatorDispatcher observing(&AudioDeviceNotificator::sharedNotificator());
    observing.setDelegate(&observer);
    Captured captured;
    AudioManager manager(Captured::callback, &captured);
    manager.setup(0, {{"MODE_OPUS", "Y"}});
    manager.start();
    EXPECT_TRUE(manager.audioRecorder()->usesServerEchoCancel());

    // Each case loads a one-channel 48000 Hz null sink or source, lets one tick list it, selects
    // it, then unloads it; the next tick must post one list with index 0 and move back to the
    // server's own device.
    struct Case {
        bool output;
        const char* module;
        const char* name;
        const char* fallback;
    } cases[] = {
        {true, "module-null-sink", "quorix_test_headset_out", PulseAudioTestServer::kOutput},
        {false, "module-null-source", "quorix_test_headset_in", PulseAudioTestServer::kPipeInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = PulseAudioConnection::shared().loadModule(
            c.module, QStringLiteral("%1_name=%2 rate=48000 channels=1").arg(c.output ? "sink" : "source", c.name));
        ASSERT_TRUE(module.has_value());
        dispatcher->advance(AudioDeviceMonitor::kInterval);
        dispatcher->runPending();
        ASSERT_TRUE(c.output ? manager.setSpeakerDevice(c.name) : manager.setMicDevice(c.name));
        auto current = [&] {
            return c.output ? manager.audioPlayer()->currentDeviceUid() : manager.audioRecorder()->currentDeviceUid();
        };
        EXPECT_EQ(current(), QString(c.name));
        observer.inputLists.clear();
        observer.outputLists.clear();

        ASSERT_TRUE(PulseAudioConnection::shared().unloadModule(*module));
        dispatcher->advance(AudioDeviceMonitor::kInterval);
        dispatcher->runPending();
        const auto& lists = c.output ? observer.outputLists : observer.inputLists;
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].second, 0);
        // fallback is the server's own device of that direction, which the system entry leads to.
        EXPECT_EQ(current(), QString(c.fallback));
        EXPECT_EQ(c.output ? manager.audioInfo().currentOutputDeviceUid : manager.audioInfo().currentInputDeviceUid,
                  kSystemAudioDeviceUid);
    }
    EXPECT_EQ(manager.audioRecorder()->status(), AudioRecorder::kRunning);
    EXPECT_EQ(manager.audioPlayer()->status(), AudioPlayer::kRunning);
    observing.setDelegate(nullptr);
    manager.reset();
    devices().terminate();
}
