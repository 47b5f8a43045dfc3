/*
 * Drives the shared audio device manager against a PulseAudio test server: listing devices with
 * their names, kinds and rates, binding capture and playback units, setting volume, leaving
 * echo-cancel filters out, and binding at the rate the server converts a stream to. All these
 * tests use one shared instance, so the fixture clears its hardware and terminates it before each
 * test and terminates it again afterwards. A unit must be bound through setInputDevice,
 * setOutputDevice or bindPreferred before volume calls find a device to act on. Two tests stand
 * apart: one checks the static classification of a device's properties, and the other swaps in
 * fake hardware to check the lines that failures write to the log, then sets the hardware back to
 * null.
 */
#include <gtest/gtest.h>

#include "FakeAudioHardware.h"
#include "PulseAudioTestEnvironment.h"
#include "fixtures/app/AppTestSupport.h"
#include "media/AudioDeviceManager.h"
#include "platform/AudioUnit.h"
#include "platform/PulseAudioConnection.h"
#include "platform/PulseAudioHardware.h"
#include "services/LogFileManager.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Every call in this file reaches the same singleton, so whatever one test leaves bound is still
// there for the next test unless the fixture clears it.
AudioDeviceManager& manager() { return AudioDeviceManager::sharedInstance(); }

class AudioDeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApplication();
        // A null server fails this fatal assertion inside SetUp, so gtest skips the test body and
        // no manager call is made without a server.
        server_ = PulseAudioTestServer::get();
        ASSERT_NE(server_, nullptr) << "the test PulseAudio server did not start";
        // Clearing the hardware and then terminating gives each test an unbound manager; the
        // volume test relies on this when it expects -1 and false before it binds anything.
        manager().setHardware(nullptr);
        manager().terminate();
    }
    // Terminating here as well releases the binding each test leaves, so it does not outlast the
    // test.
    void TearDown() override { manager().terminate(); }

    PulseAudioTestServer* server_ = nullptr;
};

}  // namespace

TEST_F(AudioDeviceManagerTest, ListsTheServersDevicesWithNamesAndKindsButNoMonitors) {
    const QStringList inputs = manager().getInputDevices();
    const QStringList outputs = manager().getOutputDevices();
    EXPECT_TRUE(inputs.contains(PulseAudioTestServer::kPipeInput)) << inputs.join(",").toStdString();
    EXPECT_TRUE(inputs.contains(PulseAudioTestServer::kNullInput));
    EXPECT_EQ(outputs, QStringList{PulseAudioTestServer::kOutput});
    // The server's monitor sources carry names ending in ".monitor"; none of them may appear among
    // the inputs.
    for (const QString& uid : inputs) EXPECT_FALSE(uid.endsWith(".monitor")) << uid.toStdString();
    EXPECT_EQ(manager().inputDeviceList(), inputs);

    EXPECT_EQ(manager().getDeviceName(PulseAudioTestServer::kOutput), QString(PulseAudioTestServer::kOutputName));
    EXPECT_EQ(manager().getDeviceName(PulseAudioTestServer::kPipeInput),
              QString(PulseAudioTestServer::kPipeInputName));
    // An id the server does not know yields an empty optional rather than an empty name.
    EXPECT_FALSE(manager().getDeviceName("no_such_device").has_value());
    // Null devices are virtual: kind 5, as is an id the server does not know.
    EXPECT_EQ(manager().getDeviceType(PulseAudioTestServer::kOutput), 5);
    EXPECT_EQ(manager().getDeviceType("no_such_device"), 5);
    EXPECT_TRUE(manager().isOutputDevice(PulseAudioTestServer::kOutput));
    EXPECT_FALSE(manager().isInputDevice(PulseAudioTestServer::kOutput));
    EXPECT_EQ(manager().getDefOutputDevice(), QString(PulseAudioTestServer::kOutput));
    EXPECT_EQ(manager().getDefInputDevice(), QString(PulseAudioTestServer::kPipeInput));
    // The output runs at 48000; for an unknown device the rate reads as 0.0 instead of failing.
    EXPECT_EQ(manager().getDeviceSampleRate(true, PulseAudioTestServer::kOutput), 48000.0);
    EXPECT_EQ(manager().getDeviceSampleRate(true, "no_such_device"), 0.0);
    EXPECT_EQ(manager().getInputDevicesWithKeyword("TEST_PIPE"), QStringList{PulseAudioTestServer::kPipeInput});
}

TEST_F(AudioDeviceManagerTest, EchoCancelFilterDevicesAreNotListed) {
    const QStringList before = manager().getInputDevices();
    const QStringList outputsBefore = manager().getOutputDevices();
    PulseAudioHardware hardware;
    // This adds new capture and playback devices on the server itself; the source lookup below
    // proves they exist, while the manager's lists must stay exactly as they were before.
    auto pair = hardware.createEchoCancel(PulseAudioTestServer::kPipeInput, PulseAudioTestServer::kOutput);
    ASSERT_TRUE(pair.has_value()) << "the server offers module-echo-cancel";
    EXPECT_TRUE(PulseAudioConnection::shared().source(pair->captureUid).has_value());
    EXPECT_EQ(manager().getInputDevices(), before);
    EXPECT_EQ(manager().getOutputDevices(), outputsBefore);
    // Removing the pair keeps the filter devices from reaching later tests, and the source lookup
    // then confirms it is gone.
    hardware.removeEchoCancel(*pair);
    EXPECT_FALSE(PulseAudioConnection::shared().source(pair->captureUid).has_value());
}

TEST_F(AudioDeviceManagerTest, VolumeSetOnTheBoundDeviceReadsBack) {
    struct Case {
        bool output;
        const char* uid;
    } cases[] = {{false, PulseAudioTestServer::kPipeInput}, {true, PulseAudioTestServer::kOutput}};
    // Each case runs the same sequence once for the pipe input and once for the null output,
    // choosing the getter and setter by direction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        auto get = [&] { return c.output ? manager().getSystemOutputVolume() : manager().getSystemInputVolume(); };
        auto set = [&](float v) {
            return c.output ? manager().setSystemOutputVolume(v) : manager().setSystemInputVolume(v);
        };
        // Before any binding there is no device to act on.
        EXPECT_EQ(get(), -1.0f);
        EXPECT_FALSE(set(0.5f));

        // The callbacks do nothing; the unit is only needed as something to bind, so that the
        // volume calls have a device.
        AudioUnit unit = c.output ? AudioUnit(manager().hardware(), AudioHardware::RenderCallback(
                                                                        [](std::uint8_t*, std::size_t) {}))
                                  : AudioUnit(manager().hardware(), AudioHardware::CaptureCallback(
                                                                        [](const std::uint8_t*, std::size_t) {}));
        int bound = c.output ? manager().setOutputDevice(unit, c.uid, 48000) : manager().setInputDevice(unit, c.uid, 48000);
        // After a successful bind, setting 0.5 and then 1.0 must each read back exactly, which
        // shows that the value written is the one that is read.
        ASSERT_EQ(bound, AudioDeviceManager::kBindOk);
        EXPECT_TRUE(set(0.5f));
        EXPECT_FLOAT_EQ(get(), 0.5f);
        EXPECT_TRUE(set(1.0f));
        EXPECT_FLOAT_EQ(get(), 1.0f);
    }
}

TEST_F(AudioDeviceManagerTest, BindingAnswersItsCodes) {
    AudioUnit capture(manager().hardware(), AudioHardware::CaptureCallback([](const std::uint8_t*, std::size_t) {}));
    AudioUnit playback(manager().hardware(), AudioHardware::RenderCallback([](std::uint8_t*, std::size_t) {}));
    EXPECT_EQ(manager().setInputDevice(capture, "no_such_device", 48000), AudioDeviceManager::kBindUnknownDevice);
    EXPECT_EQ(manager().setOutputDevice(playback, "no_such_device", 48000), AudioDeviceManager::kBindUnknownDevice);
    // An output is also no input.
    EXPECT_EQ(manager().setInputDevice(capture, PulseAudioTestServer::kOutput, 48000),
              AudioDeviceManager::kBindUnknownDevice);
    // None of the three refused binds may leave an input uid behind.
    EXPECT_FALSE(manager().inputDeviceUid().has_value());
    // A rate the server cannot convert a stream to is refused.
    EXPECT_EQ(manager().setOutputDevice(playback, PulseAudioTestServer::kOutput, 4000000),
              AudioDeviceManager::kBindRateUnavailable);
    // 16000 is accepted; both the manager's uid and the unit's own device and rate then reflect
    // the binding.
    EXPECT_EQ(manager().setInputDevice(capture, PulseAudioTestServer::kPipeInput, 16000), AudioDeviceManager::kBindOk);
    EXPECT_EQ(manager().inputDeviceUid(), QString(PulseAudioTestServer::kPipeInput));
    EXPECT_EQ(capture.currentDevice(), QString(PulseAudioTestServer::kPipeInput));
    EXPECT_EQ(capture.rate(), 16000);
}

// The server's own word on a stream: the sample format of our stream on the
// device (`pactl list short sink-inputs` / `source-outputs`), empty when none.
QString serversStreamFormat(bool output, const QString& device) {
    // Runs pactl with a 20-second limit; a run that does not finish yields an empty string, which
    // also makes the whole lookup answer empty.
    auto run = [](const QStringList& args) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), args);
        return pactl.waitForFinished(20000) ? QString::fromUtf8(pactl.readAllStandardOutput()) : QString();
    };
    QString index;
    // First pass: the short list of sinks or sources is tab-separated, and the line whose second
    // field names the device gives its index in the first field.
    for (const QString& line : run({"list", "short", output ? "sinks" : "sources"}).split('\n')) {
        const QStringList f = line.split('\t');
        if (f.size() > 1 && f[1] == device) index = f[0];
    }
    // Second pass: a stream line whose second field is that index belongs to the device, and its
    // fifth field is the sample spec, for example "s16le 1ch 48000Hz".
    for (const QString& line : run({"list", "short", output ? "sink-inputs" : "source-outputs"}).split('\n')) {
        const QStringList f = line.split('\t');
        if (f.size() > 4 && f[1] == index) return f[4];
    }
    return {};
}

// A 44.1 kHz device in a 48 kHz room: the server converts our streams, so the
// device carries the room's rate and is bound at it, which is what the server
// then hands us; nothing is reported as below the room's rate.
TEST_F(AudioDeviceManagerTest, ADeviceBelowTheRoomRateIsBoundAtTheRateTheServerConvertsItsStreamTo) {
    // The stream check depends on the pactl command, so the test is skipped rather than failed
    // when pactl is absent.
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) GTEST_SKIP() << "pactl is not installed";
    struct Case {
        bool output;
        const char* module;
        const char* uid;
    } cases[] = {
        {true, "module-null-sink", "quorix_test_44k_out"},
        {false, "module-null-source", "quorix_test_44k_in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        // Loads a mono null sink or source at 44100 under the case's name; it is unloaded at the
        // end of each loop pass.
        const auto module = PulseAudioConnection::shared().loadModule(
            QString::fromLatin1(c.module),
            QStringLiteral("%1=%2 rate=44100 channels=1").arg(c.output ? "sink_name" : "source_name", c.uid));
        ASSERT_TRUE(module.has_value());
        {
            // The unit lives in this inner block so that it is destroyed before the module beneath
            // it is unloaded.
            AudioUnit unit = c.output ? AudioUnit(manager().hardware(), AudioHardware::RenderCallback(
                                                                            [](std::uint8_t* out, std::size_t n) {
                                                                                // Playback writes silence, so the started stream has
                                                                                // valid data to hand the server.
                                                                                std::memset(out, 0, n);
                                                                            }))
                                      : AudioUnit(manager().hardware(), AudioHardware::CaptureCallback(
                                                                            [](const std::uint8_t*, std::size_t) {}));
            // The device reports 44100, yet 48000 counts as supported and streamRate answers
            // 48000, because the server converts; an unknown device answers 0.
            EXPECT_EQ(manager().getDeviceSampleRate(c.output, c.uid), 44100.0);
            EXPECT_TRUE(manager().isSupportDeviceSampleRate(c.output, c.uid, 48000));
            EXPECT_EQ(manager().hardware().streamRate(c.output, c.uid, 48000), 48000);
            EXPECT_EQ(manager().hardware().streamRate(c.output, "no_such_device", 48000), 0);

            // Binding by uid at the room's 48000 must succeed at 48000, both in the result and on
            // the unit, not at the device's 44100.
            const auto bound = manager().bindPreferred(unit, c.output, std::nullopt, QString::fromLatin1(c.uid),
                                                       48000, std::nullopt);
            ASSERT_TRUE(bound.has_value());
            EXPECT_EQ(bound->rate, 48000.0);
            EXPECT_EQ(unit.rate(), 48000);
            ASSERT_TRUE(unit.start());
            QString format;
            // The stream may take time to appear in pactl's list, so this polls up to 200 times
            // with 50 ms pauses, roughly ten seconds plus pactl's own run time.
            for (int i = 0; i < 200 && format.isEmpty(); ++i) {
                format = serversStreamFormat(c.output, c.uid);
                if (format.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(format.contains(QStringLiteral("48000Hz"))) << format.toStdString();
            unit.stop();
        }
        PulseAudioConnection::shared().unloadModule(*module);
    }
}

// Each row maps bus, class, profile and form factor to a transport: for example, pci with an hdmi
// profile gives HDMI, class "sound" alone gives Unknown, and any other class gives Other.
TEST(PulseAudioHardwareTest, DeviceKindFollowsTheServersProperties) {
    struct Case {
        const char* bus;
        const char* deviceClass;
        const char* profile;
        const char* formFactor;
        AudioTransport expected;
    } cases[] = {
        {"usb", "sound", "analog-input", "", AudioTransport::USB},
        {"bluetooth", "sound", "headset-head-unit", "headset", AudioTransport::Bluetooth},
        {"pci", "sound", "output:hdmi-stereo", "", AudioTransport::HDMI},
        {"pci", "sound", "analog-stereo", "internal", AudioTransport::BuiltIn},
        {"", "sound", "", "internal", AudioTransport::BuiltIn},
        {"", "sound", "", "", AudioTransport::Unknown},
        {"", "abstract", "", "", AudioTransport::Other},
        {"", "", "", "", AudioTransport::Other},
    };
    for (const Case& c : cases) {
        PulseAudioDeviceInfo info;
        info.name = "dev";
        info.bus = c.bus;
        info.deviceClass = c.deviceClass;
        info.profileName = c.profile;
        info.formFactor = c.formFactor;
        EXPECT_EQ(PulseAudioHardware::transportOf(info), c.expected) << c.bus << "/" << c.deviceClass << "/" << c.profile;
    }
    // A "filter" class is not selectable and "sound" is, unless the monitor flag is set, which
    // excludes the device regardless of its class.
    PulseAudioDeviceInfo info;
    info.deviceClass = "filter";
    EXPECT_FALSE(PulseAudioHardware::isSelectable(info));
    info.deviceClass = "sound";
    EXPECT_TRUE(PulseAudioHardware::isSelectable(info));
    info.isMonitor = true;
    EXPECT_FALSE(PulseAudioHardware::isSelectable(info));
}

TEST(AudioDeviceManagerLogTest, FailuresWriteTheirLinesToTheApplicationLog) {
    ensureQtApplication();
    // The temporary home gives the log file a fresh place, and resetting the log manager before
    // and after keeps this log separate from other tests.
    TemporaryHome home;
    LogFileManager::resetForTesting();
    ASSERT_TRUE(LogFileManager::createLogFile());
    // The speaker runs at 48000 and the Bluetooth headset only at 16000, so a 48000 request fails
    // on the headset in both directions.
    auto hardware = std::make_shared<FakeAudioHardware>();
    hardware->outputs = {FakeAudioHardware::device("spk", "Desk Speaker", AudioTransport::USB, 48000),
                         FakeAudioHardware::device("bt", "Headset", AudioTransport::Bluetooth, 16000)};
    hardware->inputs = {FakeAudioHardware::device("bt-in", "Headset", AudioTransport::Bluetooth, 16000)};
    // Terminating after the swap drops any binding made on the previous hardware.
    manager().setHardware(hardware);
    manager().terminate();

    AudioUnit playback(*hardware, AudioHardware::RenderCallback([](std::uint8_t*, std::size_t) {}));
    AudioUnit capture(*hardware, AudioHardware::CaptureCallback([](const std::uint8_t*, std::size_t) {}));
    EXPECT_EQ(manager().setOutputDevice(playback, "gone", 48000), AudioDeviceManager::kBindUnknownDevice);
    // A Bluetooth microphone is refused without asking it to switch; a speaker is asked first.
    EXPECT_EQ(manager().setInputDevice(capture, "bt-in", 48000), AudioDeviceManager::kBindRateUnavailable);
    // An empty request list shows that the microphone was refused without asking it to change
    // rate.
    EXPECT_TRUE(hardware->rateRequests.isEmpty());
    EXPECT_EQ(manager().setOutputDevice(playback, "bt", 48000), AudioDeviceManager::kBindRateUnavailable);
    // The headset's output side is asked exactly once before it is refused.
    EXPECT_EQ(hardware->rateRequests, QStringList{"bt"});
    ASSERT_EQ(manager().setOutputDevice(playback, "spk", 48000), AudioDeviceManager::kBindOk);
    EXPECT_FALSE(manager().setSystemOutputVolume(0.5f));  // the fake speaker has no volume
    EXPECT_EQ(manager().getSystemOutputVolume(), -1.0f);

    // Each failure above must have left its tagged line in the application log, naming the device
    // by id or, for volume, by its display name.
    QFile file(LogFileManager::getLogFilePath("log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains("[Audio Device]Device unknown.")) << log.toStdString();
    EXPECT_TRUE(log.contains("[Audio Device]Unsupported sampling rate(bt-in)."));
    EXPECT_TRUE(log.contains("[Audio Device]Unsupported sampling rate(bt)."));
    EXPECT_TRUE(log.contains("[Audio Device]No volume control for device(Desk Speaker)."));
    LogFileManager::resetForTesting();
    // Terminating and clearing the hardware keeps the fake from reaching any later test.
    manager().terminate();
    manager().setHardware(nullptr);
}
