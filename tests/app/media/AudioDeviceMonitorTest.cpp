/*
 * Checks that AudioDeviceMonitor, once started, compares device lists, default devices, volumes
 * and sampling rates at each period and calls its listener once per change. Time moves only when a
 * test advances the manual dispatcher, so each expectation can be placed before or after a tick.
 * The server fixture runs against a live PulseAudio test server and loads or unloads null sinks
 * through the shared PulseAudioConnection. The other fixture installs a FakeAudioHardware in the
 * shared AudioDeviceManager and edits its fields between ticks. RecordingListener keeps every
 * callback argument so a test can count reports and read their order.
 */
#include <gtest/gtest.h>

#include "FakeAudioHardware.h"
#include "PulseAudioTestEnvironment.h"
#include "fixtures/app/AppTestSupport.h"
#include "media/AudioDeviceManager.h"
#include "media/AudioDeviceMonitor.h"
#include "platform/AudioUnit.h"
#include "platform/Dispatch.h"
#include "platform/PulseAudioConnection.h"

#include <atomic>
#include <thread>

namespace {

// All tests here share the one AudioDeviceManager instance, so each fixture resets it before a
// test starts to keep devices or hardware from an earlier test out of the next.
AudioDeviceManager& audioDeviceMonitorManager() {
    return AudioDeviceManager::sharedInstance();
}

// Appends each callback's argument to its own record, so an empty record means that kind of change
// was never reported and a repeated report shows up as a repeated entry.
struct RecordingListener : AudioDeviceMonitorListener {
    std::vector<QStringList> inputLists, outputLists;
    QStringList defaultInputs, defaultOutputs;
    std::vector<float> micVolumes, speakerVolumes;
    std::vector<int> inputRates, outputRates;
    void onSystemInputDeviceListChanged(const QStringList& l) override { inputLists.push_back(l); }
    void onSystemOutputDeviceListChanged(const QStringList& l) override { outputLists.push_back(l); }
    void onDefaultInputDeviceChanged(const QString& u) override { defaultInputs << u; }
    void onDefaultOutputDeviceChanged(const QString& u) override { defaultOutputs << u; }
    void onSystemMicVolumeChanged(float v) override { micVolumes.push_back(v); }
    void onSystemSpeakerVolumeChanged(float v) override { speakerVolumes.push_back(v); }
    void onInputSamplingRateChanged(int r) override { inputRates.push_back(r); }
    void onOutputSamplingRateChanged(int r) override { outputRates.push_back(r); }
};

}  // namespace

class AudioDeviceMonitorServerTest : public ::testing::Test {
protected:
    // The server assertion fails the test when no PulseAudio test server is available; dropping
    // any fake hardware another fixture installed and terminating the shared manager come before
    // the monitor is made.
    void SetUp() override {
        ensureQtApplication();
        ASSERT_NE(PulseAudioTestServer::get(), nullptr);
        audioDeviceMonitorManager().setHardware(nullptr);
        audioDeviceMonitorManager().terminate();
    }
    // Loads a one-channel 48000 Hz null sink with the given name and returns its module index for
    // a later unloadModule; a failed load is recorded as a test failure and yields index 0.
    std::uint32_t loadSink(const QString& name) {
        auto index = PulseAudioConnection::shared().loadModule(
            "module-null-sink", QStringLiteral("sink_name=%1 rate=48000 channels=1").arg(name));
        EXPECT_TRUE(index.has_value());
        return index.value_or(0);
    }
    // Holds the manual dispatcher for the fixture's life, so monitor periods pass only through
    // advance calls.
    ScopedManualDispatcher dispatcher_;
};

TEST_F(AudioDeviceMonitorServerTest, ASinkLoadedOrUnloadedIsReportedAtTheNextTick) {
    RecordingListener listener;
    AudioDeviceMonitor monitor;
    monitor.setListener(&listener);
    monitor.startMonitor(true, true, true, true);

    // The sink is loaded after startMonitor, so its list differs from the one the monitor started
    // with.
    const std::uint32_t module = loadSink("quorix_test_extra");
    // 999 ms then 1 ms pins the period: nothing is reported before one full second, and the report
    // comes at exactly 1000 ms.
    dispatcher_->advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(listener.outputLists.empty()) << "no tick before the period";
    dispatcher_->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(listener.outputLists.size(), 1u);
    EXPECT_EQ(listener.outputLists[0], (QStringList{PulseAudioTestServer::kOutput, "quorix_test_extra"}));
    EXPECT_TRUE(listener.inputLists.empty()) << "a sink's monitor is no input";

    ASSERT_TRUE(PulseAudioConnection::shared().unloadModule(module));
    // After the unload the next tick reports the list back to the server's own output alone.
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    ASSERT_EQ(listener.outputLists.size(), 2u);
    EXPECT_EQ(listener.outputLists[1], QStringList{PulseAudioTestServer::kOutput});
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    EXPECT_EQ(listener.outputLists.size(), 2u) << "an unchanged list is not reported again";
    monitor.setListener(nullptr);
}

TEST_F(AudioDeviceMonitorServerTest, ADeviceSwappedForAnotherWithinOneTickIsReported) {
    const std::uint32_t first = loadSink("quorix_headset_a");
    RecordingListener listener;
    AudioDeviceMonitor monitor;
    monitor.setListener(&listener);
    monitor.startMonitor(true, true, true, true);

    // Unload and load happen inside one period, so the list has the same number of entries before
    // and after; the report can only come from comparing names, not counts.
    ASSERT_TRUE(PulseAudioConnection::shared().unloadModule(first));
    const std::uint32_t second = loadSink("quorix_headset_b");
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    ASSERT_EQ(listener.outputLists.size(), 1u);
    EXPECT_TRUE(listener.outputLists[0].contains("quorix_headset_b"));
    EXPECT_FALSE(listener.outputLists[0].contains("quorix_headset_a"));
    PulseAudioConnection::shared().unloadModule(second);
    monitor.setListener(nullptr);
}

class AudioDeviceMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One USB microphone and two outputs, all at 48000 Hz; only mic and spk get a volume
        // entry.
        hardware_ = std::make_shared<FakeAudioHardware>();
        hardware_->inputs = {FakeAudioHardware::device("mic", "Mic", AudioTransport::USB, 48000)};
        hardware_->outputs = {FakeAudioHardware::device("spk", "Speaker", AudioTransport::USB, 48000),
                              FakeAudioHardware::device("hdmi", "Screen", AudioTransport::HDMI, 48000)};
        hardware_->defaultInput = "mic";
        hardware_->defaultOutput = "spk";
        hardware_->volumes = {{"mic", 0.5f}, {"spk", 0.25f}};
        audioDeviceMonitorManager().setHardware(hardware_);
        audioDeviceMonitorManager().terminate();
    }
    // Reverses SetUp so the next fixture finds no fake hardware installed in the shared manager.
    void TearDown() override {
        audioDeviceMonitorManager().terminate();
        audioDeviceMonitorManager().setHardware(nullptr);
    }
    std::shared_ptr<FakeAudioHardware> hardware_;
    ScopedManualDispatcher dispatcher_;
};

TEST_F(AudioDeviceMonitorTest, DefaultDeviceAndVolumeChangesAreReportedOncePerChange) {
    // Capture is opened on mic and playback on spk at 48000 before the monitor starts; the volume
    // and rate expectations below read changes of these devices.
    AudioUnit capture(*hardware_, AudioHardware::CaptureCallback([](const std::uint8_t*, std::size_t) {}));
    AudioUnit playback(*hardware_, AudioHardware::RenderCallback([](std::uint8_t*, std::size_t) {}));
    ASSERT_EQ(audioDeviceMonitorManager().setInputDevice(capture, "mic", 48000), 0);
    ASSERT_EQ(audioDeviceMonitorManager().setOutputDevice(playback, "spk", 48000), 0);
    RecordingListener listener;
    AudioDeviceMonitor monitor;
    monitor.setListener(&listener);
    monitor.startMonitor(true, true, true, true);

    // Tick one sees hdmi as default and mic at 0.75; tick two sees no default output, which is not
    // reported; tick three sees mic at 0.8 and spk without a volume entry, of which only the mic
    // change is reported.
    hardware_->defaultOutput = "hdmi";
    hardware_->volumes["mic"] = 0.75f;
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    hardware_->defaultOutput.reset();  // a moment without a default changes nothing
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    hardware_->volumes["mic"] = 0.8f;
    hardware_->volumes.remove("spk");  // no volume control: nothing to report
    dispatcher_->advance(AudioDeviceMonitor::kInterval);

    EXPECT_EQ(listener.defaultOutputs, QStringList{"hdmi"});
    EXPECT_TRUE(listener.defaultInputs.isEmpty());
    EXPECT_EQ(listener.micVolumes, (std::vector<float>{0.75f, 0.8f}));
    EXPECT_TRUE(listener.speakerVolumes.empty());
    EXPECT_TRUE(listener.inputLists.empty());

    // Only the input's nominal rate changes, so one input-rate report of 16000 is expected and no
    // output-rate report.
    hardware_->inputs[0].nominalRate = 16000;
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    EXPECT_EQ(listener.inputRates, std::vector<int>{16000});
    EXPECT_TRUE(listener.outputRates.empty());
    monitor.setListener(nullptr);
}

TEST_F(AudioDeviceMonitorTest, WithoutAListenerOrAfterStopNothingIsChecked) {
    RecordingListener listener;
    AudioDeviceMonitor monitor;
    // No listener is set yet, so the output removed before the first tick leads to no report,
    // while the monitor still counts as running.
    monitor.startMonitor(true, true, true, true);
    hardware_->outputs.pop_back();
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    EXPECT_TRUE(monitor.isRunning());

    monitor.setListener(&listener);
    // The listener is set only after the output change and just before stopping, so three more
    // periods bring no report; the mic volume then reads -1.
    monitor.stopMonitor();
    dispatcher_->advance(AudioDeviceMonitor::kInterval * 3);
    EXPECT_TRUE(listener.outputLists.empty());
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.systemInputVol, -1.0f);
    monitor.setListener(nullptr);
}

TEST_F(AudioDeviceMonitorTest, AMonitorDestroyedWithATickPendingIsNotTouched) {
    RecordingListener listener;
    {
        AudioDeviceMonitor monitor;
        monitor.setListener(&listener);
        monitor.startMonitor(true, false, false, false);
    }
    hardware_->outputs.pop_back();
    dispatcher_->advance(AudioDeviceMonitor::kInterval);
    EXPECT_TRUE(listener.outputLists.empty());
}

TEST_F(AudioDeviceMonitorTest, StoppingFromAnotherThreadWaitsForARunningReport) {
    // A report counts as late when it finishes after stopMonitor has returned; expecting none
    // requires stopMonitor to wait for a report in progress and no report to start afterwards.
    struct SlowListener : AudioDeviceMonitorListener {
        std::atomic<bool> stopped{false};
        std::atomic<int> reports{0};
        std::atomic<int> late{0};
        void onSystemOutputDeviceListChanged(const QStringList&) override {
            reports.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (stopped.load()) late.fetch_add(1);
        }
    } listener;
    AudioDeviceMonitor monitor;
    monitor.setListener(&listener);
    monitor.startMonitor(true, false, false, false);
    // The stopper waits for three reports and then stops the monitor from its own thread while the
    // main thread keeps ticking.
    std::thread stopper([&] {
        while (listener.reports.load() < 3) std::this_thread::yield();
        monitor.stopMonitor();
        listener.stopped.store(true);
    });
    for (int i = 0; i < 400 && !listener.stopped.load(); ++i) {
        // Odd i gives one output and even i two, so from i = 1 on every period has a change to
        // report; the 400-iteration bound ends the loop should the stopper never set stopped.
        hardware_->outputs.resize(i % 2 ? 1 : 2, FakeAudioHardware::device("x", "X", AudioTransport::USB, 48000));
        dispatcher_->advance(AudioDeviceMonitor::kInterval);
    }
    stopper.join();
    EXPECT_GE(listener.reports.load(), 3);
    EXPECT_EQ(listener.late.load(), 0);
    EXPECT_FALSE(monitor.isRunning());
}
