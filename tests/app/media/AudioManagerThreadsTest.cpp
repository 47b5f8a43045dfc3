// The audio manager on two threads: a reconnect sets the sound up again on
// the login's queue while the main thread applies the user's device and
// echo-cancel changes. The two take turns in the manager; the
// ThreadSanitizer run checks that they never meet.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeAudioHardware.h"
#include "fixtures/app/AppTestSupport.h"
#include "media/AudioDeviceManager.h"
#include "media/AudioManager.h"
#include "platform/Dispatch.h"

namespace {

// Accepts and ignores every capture callback, giving the manager a sink for recorded audio that
// the test never inspects.
void discard(const std::uint8_t*, int, int, void*, double) {}

TEST(AudioManagerThreads, ASetUpOnTheLoginQueueAndDeviceChangesOnTheMainThreadTakeTurns) {
    ensureQtApplication();
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    auto hardware = std::make_shared<FakeAudioHardware>();
    hardware->inputs = {FakeAudioHardware::device("builtin-mic", "Built-in Microphone", AudioTransport::BuiltIn, 48000),
                        FakeAudioHardware::device("usb-mic", "USB Headset", AudioTransport::USB, 48000)};
    hardware->outputs = {FakeAudioHardware::device("builtin-spk", "Built-in Speaker", AudioTransport::BuiltIn, 48000),
                         FakeAudioHardware::device("usb-spk", "USB Headset", AudioTransport::USB, 48000)};
    hardware->defaultInput = "builtin-mic";
    hardware->defaultOutput = "builtin-spk";
    // The shared device manager outlives this test. It is pointed at the fake hardware and
    // terminated before use, and both steps are undone after the manager goes out of scope.
    AudioDeviceManager::sharedInstance().setHardware(hardware);
    AudioDeviceManager::sharedInstance().terminate();
    {
        AudioManager manager(discard, nullptr);
        const QVariantMap config{{"MODE_OPUS", "Y"}};
        // The first setup and start happen before the second thread exists, so the device calls
        // below act on a running manager from their first step.
        manager.setup(0, config);
        manager.start();
        std::atomic<bool> done{false};
        // Fifteen setup and start rounds stand in for reconnects arriving on the login's queue.
        std::thread loginQueue([&] {
            for (int i = 0; i < 15; ++i) {
                manager.setup(0, config);
                manager.start();
            }
            done.store(true);
        });
        const AudioDeviceInfo usb{"usb-mic", "USB Headset", AUDIO_DEVICE_TYPE_USB, 0};
        const AudioDeviceInfo builtin{"builtin-spk", "Built-in Speaker", AUDIO_DEVICE_TYPE_BUILTIN, 0};
        // Changes are made until the other thread finishes, cycling through four kinds by `i % 4`.
        // The mic is set to the system device only when `i % 8` is zero (i=0, 8, …) and to
        // "usb-mic" otherwise (i=4). Echo mode 0 is chosen when `i` is divisible by 3 (i=3), and 1
        // otherwise (i=7).
        for (int i = 0; !done.load(); ++i) {
            switch (i % 4) {
                case 0: manager.setMicDevice(i % 8 ? QStringLiteral("usb-mic") : kSystemAudioDeviceUid); break;
                case 1: manager.setSpeakerDeviceWithName(QStringLiteral("USB Headset")); break;
                case 2: manager.changeAudioSettings(usb, builtin, i % 3 == 0 ? 0 : 1, 4, 0); break;
                case 3: manager.setEchoCancelMode(i % 3 == 0 ? 0 : 1, 4); break;
            }
            // Each round checks that a snapshot never shows an empty input list while the other
            // thread is rebuilding the sound.
            EXPECT_FALSE(manager.audioInfoSnapshot().inputDevices.empty());
        }
        loginQueue.join();
        // One last start after the join is followed by checks that the manager ends with a running
        // recorder, a player, and an open capture on the fake hardware.
        manager.start();
        ASSERT_NE(manager.audioRecorder(), nullptr);
        ASSERT_NE(manager.audioPlayer(), nullptr);
        EXPECT_EQ(manager.audioRecorder()->status(), AudioRecorder::kRunning);
        EXPECT_NE(hardware->capture(), nullptr);
    }
    AudioDeviceManager::sharedInstance().terminate();
    AudioDeviceManager::sharedInstance().setHardware(nullptr);
}

}  // namespace
