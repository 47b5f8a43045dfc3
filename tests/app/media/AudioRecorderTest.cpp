/*
 * Exercises AudioRecorder in two settings. One is a live PulseAudio test server, where a pipe
 * source plays a tone, a null source runs at a fixed rate and an echo-cancel filter can be loaded.
 * The other is FakeAudioHardware held in memory. Both fixtures reset the process-wide
 * AudioDeviceManager first: the server one drops any fake hardware, and the memory one installs
 * fresh devices and lists them. In each test, setupRecorder comes before start, and captured audio
 * reaches the test only through ChunkSink, whose callback locks a mutex while the test thread
 * waits for a byte count. throughCodec then codes the capture through Opus or GSM to check the
 * tone survives.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <condition_variable>
#include <mutex>

#include "AudioTestSignal.h"
#include "FakeAudioHardware.h"
#include "PulseAudioTestEnvironment.h"
#include "audio/GSMCodec.h"
#include "audio/OpusCodec.h"
#include "fixtures/app/AppTestSupport.h"
#include "media/AudioDeviceManager.h"
#include "media/AudioRecorder.h"
#include "platform/PulseAudioConnection.h"
#include "services/LogFileManager.h"

namespace {

// Every test goes through this one shared manager, so state set by one test carries into the next
// unless the fixtures reset it.
AudioDeviceManager& audioRecorderManager() {
    return AudioDeviceManager::sharedInstance();
}

// Collects the chunks the recorder delivers.
struct ChunkSink {
    // Guards chunks and bytes, which the recorder's callback writes while the test thread reads
    // them.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<QByteArray> chunks;
    std::size_t bytes = 0;
    // Static so it can be passed as a plain function pointer; the user pointer given to
    // setupRecorder must be the ChunkSink. Each call copies size bytes into a new chunk and wakes
    // any waiter.
    static void callback(const std::uint8_t* pcm, int size, void* user) {
        auto* self = static_cast<ChunkSink*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->chunks.emplace_back(reinterpret_cast<const char*>(pcm), size);
        self->bytes += std::size_t(size);
        self->arrived.notify_all();
    }
    // Returns false on timeout. The predicate form rechecks bytes under the lock, so data that
    // arrived before the wait began, or a spurious wake-up, is handled.
    bool waitForBytes(std::size_t wanted, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, timeout, [&] { return bytes >= wanted; });
    }
};

// Encodes and decodes the PCM as the room's codec would.
QByteArray throughCodec(bool opus, int rate, const QByteArray& pcm) {
    QByteArray decoded;
    if (opus) {
        COpusEncoder encoder(rate);
        COpusDecoder decoder(rate);
        // At 48000 Hz one 20 ms frame is 960 samples, 1920 bytes.
        const int frame = rate / 50;  // 20 ms
        std::vector<unsigned char> packet(COpusEncoder::kMaxPacketBytes);
        std::vector<std::int16_t> out(std::size_t(COpusDecoder::MaxFrameSamples(rate)));
        const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.constData());
        // at counts samples and the bound multiplies by two for bytes, so only whole frames are
        // coded: 19200 bytes at 16000 Hz give 30 frames of 320 samples, and a tail shorter than a
        // frame is dropped.
        for (int at = 0; (at + frame) * 2 <= pcm.size(); at += frame) {
            int bytes = encoder.encode(samples + at, frame, packet.data(), int(packet.size()));
            EXPECT_GT(bytes, 0);
            int n = decoder.decode(packet.data(), bytes, out.data(), int(out.size()));
            // Each packet must decode back to exactly one frame, so the output length matches the
            // input's whole frames.
            EXPECT_EQ(n, frame);
            decoded.append(reinterpret_cast<const char*>(out.data()), n * 2);
        }
    } else {
        GSMCodec codec;
        // GSM codes the whole buffer in one call, with both buffers sized by the codec's own size
        // conversions.
        QByteArray gsm(GSMCodec::CalcGsmSizeFromWaveSize(int(pcm.size())), 0);
        EXPECT_TRUE(codec.Encode(reinterpret_cast<const std::int16_t*>(pcm.constData()), int(pcm.size()),
                                 reinterpret_cast<unsigned char*>(gsm.data())));
        decoded.resize(GSMCodec::CalcWaveSizeFromGsmSize(int(gsm.size())));
        EXPECT_TRUE(codec.Decode(reinterpret_cast<const unsigned char*>(gsm.constData()), int(gsm.size()),
                                 reinterpret_cast<std::int16_t*>(decoded.data())));
    }
    return decoded;
}

class AudioRecorderServerTest : public ::testing::Test {
protected:
    // Needs a Qt application and the shared test server; the hardware is cleared so no fake
    // devices from a memory test remain when the manager is terminated.
    void SetUp() override {
        ensureQtApplication();
        server_ = PulseAudioTestServer::get();
        ASSERT_NE(server_, nullptr);
        audioRecorderManager().setHardware(nullptr);
        audioRecorderManager().terminate();
    }
    PulseAudioTestServer* server_ = nullptr;
};

}  // namespace

TEST_F(AudioRecorderServerTest, AToneOnThePipeIsCapturedInRoomSizedChunksAndKeepsItsPitchThroughTheCodec) {
    // chunkBytes follows from the rate: the Opus cases hold 60 ms (48000 Hz gives 2880 samples,
    // 5760 bytes), the others 200 ms, the interval passed to setupRecorder (8000 Hz gives 1600
    // samples, 3200 bytes).
    struct Case {
        bool opus;
        std::uint32_t rate;
        std::uint32_t chunkBytes;
    } cases[] = {
        {true, 48000, 5760}, {true, 16000, 1920}, {true, 24000, 2880}, {false, 8000, 3200}, {false, 16000, 6400},
    };
    // One writer feeds a 440 Hz tone at half scale into the pipe for all cases, so each recorder
    // joins a stream already playing.
    PulseAudioTestServer::PipeWriter writer(server_->pipePath(), 440.0, 0.5);
    ASSERT_TRUE(writer.opened());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.opus ? "opus " : "pcm ") << c.rate);
        ChunkSink sink;
        AudioRecorder recorder;
        ASSERT_EQ(recorder.setupRecorder(0, c.rate, QString(PulseAudioTestServer::kPipeInput), std::nullopt, false, 200,
                                         ChunkSink::callback, &sink, c.opus),
                  0);
        EXPECT_EQ(recorder.status(), AudioRecorder::kSetUp);
        EXPECT_EQ(recorder.recordSampleRate(), double(c.rate));
        EXPECT_EQ(recorder.currentDeviceUid(), QString(PulseAudioTestServer::kPipeInput));
        ASSERT_EQ(recorder.start(), 0);
        // Bytes in one second of mono 16-bit audio; the wait asks for 1.2 s of it, for instance
        // 38400 bytes at 16000 Hz, within five seconds.
        const std::size_t second = c.rate * 2;
        ASSERT_TRUE(sink.waitForBytes(second * 6 / 5, std::chrono::seconds(5)));
        recorder.stop();
        EXPECT_EQ(recorder.status(), AudioRecorder::kStopped);

        // Holding the lock while reading keeps any callback still in flight from appending during
        // the loop.
        std::lock_guard<std::mutex> lock(sink.mutex);
        QByteArray pcm;
        for (const QByteArray& chunk : sink.chunks) {
            // Every delivered chunk, the last one included, must be exactly the case's chunk
            // length.
            EXPECT_EQ(std::uint32_t(chunk.size()), c.chunkBytes);
            pcm += chunk;
        }
        // Skip the first 300 ms (the stream settling), then code 600 ms.
        QByteArray steady = pcm.mid(qsizetype(second * 3 / 10), qsizetype(second * 6 / 10));
        // At 16000 Hz the steady slice starts at byte 9600 and runs 19200 bytes, 9600 samples.
        auto captured = samplesOf(steady);
        EXPECT_NEAR(toneFrequency(captured, int(c.rate)), 440.0, 4.0);
        // A sine of peak A has RMS A/√2: 0.5 × 32767 / √2 ≈ 11585, within about 1638, a tenth of
        // the tone's peak.
        EXPECT_NEAR(rms(captured), 0.5 * 32767 / std::sqrt(2.0), 0.1 * 32767 * 0.5);
        auto decoded = samplesOf(throughCodec(c.opus, int(c.rate), steady));
        // Drops rate/10 samples, the first 100 ms of decoded output, 1600 samples at 16000 Hz.
        decoded.erase(decoded.begin(), decoded.begin() + std::ptrdiff_t(c.rate / 10));  // codec start-up
        EXPECT_NEAR(toneFrequency(decoded, int(c.rate)), 440.0, 4.0);
        // The codec may lose level but must keep at least half the captured RMS.
        EXPECT_GT(rms(decoded), rms(captured) * 0.5);
    }
}

// The server converts our stream to the device: a rate above the device's is
// what the capture carries (the device's own rate is the fallback only where
// streams run at the device's rate, as the player's tests show).
TEST_F(AudioRecorderServerTest, ARoomRateAboveTheDevicesIsCapturedAtTheRoomsRateTheServerConvertsTo) {
    ChunkSink sink;
    AudioRecorder recorder;
    ASSERT_EQ(recorder.setupRecorder(0, 96000, QString(PulseAudioTestServer::kNullInput), std::nullopt, false, 200,
                                     ChunkSink::callback, &sink, true),
              0);
    // The null source runs at 48000 Hz, yet the recorder keeps the room's 96000.
    EXPECT_EQ(recorder.recordSampleRate(), 96000.0);
    EXPECT_EQ(recorder.deviceSampleRate(), 48000.0);
    // A 60 ms Opus chunk at 96000 Hz is 5760 samples, 11520 bytes; the wait below asks for two
    // such chunks.
    EXPECT_EQ(recorder.chunkBytes(), 11520u);
    ASSERT_EQ(recorder.start(), 0);
    EXPECT_TRUE(sink.waitForBytes(11520 * 2, std::chrono::seconds(5)));
}

TEST_F(AudioRecorderServerTest, EchoCancellingCapturesThroughTheServersFilterUntilReset) {
    ChunkSink sink;
    PulseAudioTestServer::PipeWriter writer(server_->pipePath(), 440.0, 0.3);
    // Counts the server's sources of class filter; a failed source query counts as zero.
    auto filters = [] {
        int n = 0;
        for (const auto& s : PulseAudioConnection::shared().sources().value_or(std::vector<PulseAudioDeviceInfo>{}))
            n += s.deviceClass == "filter";
        return n;
    };
    {
        AudioRecorder recorder;
        // Mode 1 asks for echo cancelling: the server gains one filter, yet currentDeviceUid still
        // reports the pipe input rather than the filter's source.
        ASSERT_EQ(recorder.setupRecorder(1, 16000, QString(PulseAudioTestServer::kPipeInput), std::nullopt, false, 200,
                                         ChunkSink::callback, &sink, true),
                  0);
        EXPECT_TRUE(recorder.usesServerEchoCancel());
        EXPECT_EQ(recorder.mode(), 1);
        EXPECT_EQ(recorder.currentDeviceUid(), QString(PulseAudioTestServer::kPipeInput));
        EXPECT_EQ(filters(), 1);
        ASSERT_EQ(recorder.start(), 0);
        // Five 60 ms Opus chunks at 16000 Hz, 1920 bytes each.
        EXPECT_TRUE(sink.waitForBytes(1920 * 5, std::chrono::seconds(5)));

        // Switching to the plain unit removes the filter and keeps capturing the same device.
        ASSERT_EQ(recorder.changeRecorderMode(0), 0);
        EXPECT_EQ(recorder.status(), AudioRecorder::kRunning);
        EXPECT_FALSE(recorder.usesServerEchoCancel());
        EXPECT_EQ(filters(), 0);
        // Going back to mode 1 while running loads the filter again.
        ASSERT_EQ(recorder.changeRecorderMode(1), 0);
        EXPECT_EQ(filters(), 1);
    }
    // Leaving the scope destroys the recorder, which removes the filter it loaded.
    EXPECT_EQ(filters(), 0);
}

// The recorder's own rules, on hardware in memory.
class AudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three USB inputs at 48000 Hz in this order; only kw-c contains the keyword and b is the
        // default, so each choice rule picks a different uid.
        hardware_ = std::make_shared<FakeAudioHardware>();
        hardware_->inputs = {FakeAudioHardware::device("a", "A", AudioTransport::USB, 48000),
                             FakeAudioHardware::device("b", "B", AudioTransport::USB, 48000),
                             FakeAudioHardware::device("kw-c", "C", AudioTransport::USB, 48000)};
        hardware_->defaultInput = "b";
        audioRecorderManager().setHardware(hardware_);
        audioRecorderManager().terminate();
        // Terminating and then listing makes the manager take its device list from this fake.
        audioRecorderManager().getInputDevices();
    }
    void TearDown() override {
        // Returns the manager to no hardware, the state the server tests expect.
        audioRecorderManager().terminate();
        audioRecorderManager().setHardware(nullptr);
    }
    std::shared_ptr<FakeAudioHardware> hardware_;
};

TEST_F(AudioRecorderTest, DeviceChoiceFollowsKeywordThenGivenThenDefaultThenTheOthers) {
    struct Case {
        std::optional<QString> device;
        std::optional<QString> keyword;
        std::vector<QString> missing;
        QString expected;
    } cases[] = {
        {QString("a"), QString("KW"), {}, "kw-c"},       // the keyword wins
        {QString("a"), QString("nothing"), {}, "a"},     // an unmatched keyword falls back to the device
        {std::nullopt, std::nullopt, {}, "b"},           // no device: the default
        {QString("gone"), std::nullopt, {}, "a"},        // an unknown device: the others in order
        {QString("a"), std::nullopt, {"a"}, "b"},
    };
    // KW picks kw-c, so the match ignores case; an unknown given device falls to the first listed
    // input, a, not to the default b; with a removed, b leads the list and is also the default.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Each case rebuilds the devices and the manager, since an earlier case may have removed
        // an input.
        SetUp();
        for (const QString& m : c.missing) {
            auto& in = hardware_->inputs;
            in.erase(std::remove_if(in.begin(), in.end(), [&](const auto& d) { return d.uid == m; }), in.end());
        }
        ChunkSink sink;
        AudioRecorder recorder;
        EXPECT_EQ(recorder.setupRecorder(0, 48000, c.device, c.keyword, false, 200, ChunkSink::callback, &sink, false),
                  0);
        EXPECT_EQ(recorder.currentDeviceUid(), c.expected);
    }
    // With no inputs the set-up fails with AUDIO_SETUP_ERR_UNIT, so a null callback and user
    // pointer do no harm; the recorder stays not set up and start returns 1.
    hardware_->inputs.clear();
    AudioRecorder recorder;
    EXPECT_EQ(recorder.setupRecorder(0, 48000, QString("a"), std::nullopt, false, 200, nullptr, nullptr, false),
              AUDIO_SETUP_ERR_UNIT);
    EXPECT_EQ(recorder.status(), AudioRecorder::kNotSetUp);
    EXPECT_EQ(recorder.start(), 1);
}

TEST_F(AudioRecorderTest, CaptureCyclesAreCutIntoChunksAndARunningRecorderRestartsOnNewSetUp) {
    ChunkSink sink;
    AudioRecorder recorder;
    ASSERT_EQ(recorder.setupRecorder(0, 8000, QString("a"), std::nullopt, false, 200, ChunkSink::callback, &sink, false),
              0);
    // 200 ms at 8000 Hz is 1600 samples, 3200 bytes.
    ASSERT_EQ(recorder.chunkBytes(), 3200u);
    ASSERT_EQ(recorder.start(), 0);
    FakeAudioHardware::Stream* stream = hardware_->capture();
    ASSERT_NE(stream, nullptr);
    // The stream carries the rate the recorder asked for, 8000, not the device's 48000.
    EXPECT_EQ(stream->rate, 8000);
    std::vector<std::uint8_t> cycle(1001);  // an odd byte count: the last byte is no sample
    for (std::size_t i = 0; i < cycle.size(); ++i) cycle[i] = std::uint8_t(i);
    // Each cycle holds 1000 usable bytes, 500 samples; seven cycles give 7000 bytes, two full
    // 3200-byte chunks with 600 bytes left waiting.
    for (int i = 0; i < 7; ++i) stream->capture(cycle.data(), cycle.size());  // 7000 bytes: two chunks
    ASSERT_TRUE(sink.waitForBytes(6400, std::chrono::seconds(2)));
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        ASSERT_EQ(sink.chunks.size(), 2u);
        // Chunk byte 999 is the first cycle's byte 999, value 231; chunk byte 1000 is the next
        // cycle's first byte, 0, which shows the 1001st byte (value 232) was skipped.
        EXPECT_EQ(std::uint8_t(sink.chunks[0][999]), 999 % 256);
        EXPECT_EQ(std::uint8_t(sink.chunks[0][1000]), 0) << "the odd byte is not used";
    }
    // A new set-up of a running recorder runs again, on the new device.
    ASSERT_EQ(recorder.setupRecorder(0, 8000, QString("b"), std::nullopt, false, 200, ChunkSink::callback, &sink, false),
              0);
    EXPECT_EQ(recorder.status(), AudioRecorder::kRunning);
    ASSERT_NE(hardware_->capture(), nullptr);
    EXPECT_EQ(hardware_->capture()->uid, QString("b"));
    // Destroys the capture stream and resets the rate to -1, leaving the recorder not set up.
    recorder.resetRecorder();
    EXPECT_EQ(hardware_->capture(), nullptr);
    EXPECT_EQ(recorder.recordSampleRate(), -1.0);
    recorder.stop();  // changes nothing when not running
    EXPECT_EQ(recorder.status(), AudioRecorder::kNotSetUp);
}

TEST_F(AudioRecorderTest, AnIntervalAboveASecondDoesNotDivideByZero) {
    AudioRecorder recorder;
    // A null user pointer is passed because the recorder is never started.
    ASSERT_EQ(recorder.setupRecorder(0, 8000, QString("a"), std::nullopt, false, 1500, ChunkSink::callback, nullptr,
                                     false),
              0);
    // 16000 bytes is one second at 8000 Hz, not the 24000 that 1.5 s would hold, so here the chunk
    // stops at one second.
    EXPECT_EQ(recorder.chunkBytes(), 16000u);
}

namespace {
// Counts echoCapture calls; kept global because the hook is given no user pointer here.
int echoCalls = 0;
// Writes 7 into every sample, so a chunk starting with 7 shows the capture went through this hook.
void echoCapture(std::int16_t* pcm, int samples, void*) {
    ++echoCalls;
    for (int i = 0; i < samples; ++i) pcm[i] = 7;
}
void echoPlayback(const std::int16_t*, int, void*) {}
}  // namespace

TEST_F(AudioRecorderTest, WithoutTheServersFilterEchoCancellingGoesThroughTheCoresFunctions) {
    // The log tells, in one line at each set-up, when the core's echo control takes over.
    TemporaryHome home;
    // Resets the log manager so the count below starts from a new log file.
    LogFileManager::resetForTesting();
    ASSERT_TRUE(LogFileManager::createLogFile());
    // Returns -1 when log.txt cannot be opened, which matches no expected count.
    const auto coreEchoLines = [] {
        QFile file(LogFileManager::directoryPath() + "/log.txt");
        if (!file.open(QIODevice::ReadOnly)) return -1;
        return int(QString::fromUtf8(file.readAll()).count(QStringLiteral("echo control by the conference core")));
    };
    // The log keeps growing across cases, so told accumulates the expected number of lines.
    int told = 0;
    struct Case {
        bool serverOffers;
        std::int64_t mode;
        bool server, core;
    } cases[] = {{true, 1, true, false}, {false, 1, false, true}, {false, 0, false, false}, {true, 0, false, false}};
    // A server offer with mode 1 uses the server's filter; without an offer mode 1 falls back to
    // the core; mode 0 uses neither, whatever the server offers.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serverOffers << " mode " << c.mode);
        hardware_->offerEchoCancel = c.serverOffers;
        // An output device is listed because createEchoCancel pairs the input with an output.
        hardware_->outputs = {FakeAudioHardware::device("out", "Out", AudioTransport::USB, 48000)};
        hardware_->defaultOutput = "out";
        echoCalls = 0;
        ChunkSink sink;
        AudioRecorder recorder;
        // Capture and playback hooks are given, the third entry left null.
        recorder.setEchoFunctions({echoCapture, echoPlayback, nullptr});
        ASSERT_EQ(recorder.setupRecorder(c.mode, 8000, QString("a"), std::nullopt, false, 200, ChunkSink::callback,
                                         &sink, false),
                  0);
        EXPECT_EQ(recorder.usesServerEchoCancel(), c.server);
        EXPECT_EQ(recorder.usesCoreEchoCancel(), c.core);
        told += c.core ? 1 : 0;
        EXPECT_EQ(coreEchoLines(), told);
        EXPECT_EQ(recorder.currentDeviceUid(), QString("a"));
        ASSERT_EQ(recorder.start(), 0);
        ASSERT_NE(hardware_->capture(), nullptr);
        // With the server's filter the stream opens on the pair's ec: uid instead of the device.
        EXPECT_EQ(hardware_->capture()->uid, c.server ? QString("ec:a") : QString("a"));
        // 3200 bytes of 0x01 make exactly one 200 ms chunk at 8000 Hz; untouched samples read
        // 0x0101, 257.
        std::vector<std::uint8_t> cycle(3200, 1);
        hardware_->capture()->capture(cycle.data(), cycle.size());
        ASSERT_TRUE(sink.waitForBytes(3200, std::chrono::seconds(2)));
        std::lock_guard<std::mutex> lock(sink.mutex);
        // One chunk means the core hook ran once, and only in the core case.
        EXPECT_EQ(echoCalls, c.core ? 1 : 0);
        EXPECT_EQ(reinterpret_cast<const std::int16_t*>(sink.chunks[0].constData())[0], c.core ? 7 : 0x0101);
    }
    // Each recorder, destroyed at the end of its iteration, removed the filter pair it created.
    EXPECT_EQ(hardware_->echoCancels, 0) << "every filter removed";
    LogFileManager::resetForTesting();
}
