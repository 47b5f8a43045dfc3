/*
 * Tests the audio player in two ways. One test plays a tone through a live PulseAudio test server
 * and checks the pitch and level that reach the output's monitor. The fixture tests use fake
 * hardware installed in the shared device manager, and they call `render` directly. They cover
 * chunk sizing, queue limits, head repeats on short queues, chunks split across render calls,
 * stopping, and device choice.
 */
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <thread>

#include "AudioTestSignal.h"
#include "FakeAudioHardware.h"
#include "PulseAudioTestEnvironment.h"
#include "fixtures/app/AppTestSupport.h"
#include "media/AudioDeviceManager.h"
#include "media/AudioPlayer.h"

namespace {

// Every test here shares the same device manager, so each test sets its hardware and terminates it
// explicitly.
AudioDeviceManager& audioPlayerManager() {
    return AudioDeviceManager::sharedInstance();
}

// Mono signed 16-bit PCM at two bytes per sample. The phase is computed from the absolute sample
// index `first + i`, so consecutive calls continue the sine with no jump at the seam.
QByteArray tone(int rate, double frequency, double amplitude, std::uint64_t first, int samples) {
    QByteArray pcm(samples * 2, 0);
    auto* s = reinterpret_cast<std::int16_t*>(pcm.data());
    for (int i = 0; i < samples; ++i)
        s[i] = std::int16_t(
            std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * double(first + i) / rate)));
    return pcm;
}

}  // namespace

TEST(AudioPlayerServerTest, QueuedAudioComesOutAtTheOutputsMonitorWithItsPitchAndLevel) {
    ensureQtApplication();
    PulseAudioTestServer* server = PulseAudioTestServer::get();
    ASSERT_NE(server, nullptr);
    // Clearing the fake hardware before terminating lets the player open the real test server.
    audioPlayerManager().setHardware(nullptr);
    audioPlayerManager().terminate();
    // Sink volume is fixed at 100% so the recorded level can be compared with the generated
    // amplitude.
    ASSERT_TRUE(server->pactl(QStringLiteral("set-sink-volume %1 100%").arg(PulseAudioTestServer::kOutput)));

    // The monitor is recorded with the server's simple API, apart from the layer under test.
    pa_sample_spec format{PA_SAMPLE_S16LE, 48000, 1};
    const std::string monitor = std::string(PulseAudioTestServer::kOutput) + ".monitor";
    int error = 0;
    pa_simple* recorder = pa_simple_new(nullptr, "test", PA_STREAM_RECORD, monitor.c_str(), "monitor",
                                        &format, nullptr, nullptr, &error);
    ASSERT_NE(recorder, nullptr) << pa_strerror(error);

    AudioPlayer player;
    ASSERT_EQ(player.setupPlayer(48000, QString(PulseAudioTestServer::kOutput), std::nullopt, false, 20), 0);
    EXPECT_EQ(player.playSampleRate(), 48000.0);
    ASSERT_EQ(player.start(), 0);

    std::atomic<bool> done{false};
    // Feeds the player at the pace of a live call until the monitor read finishes.
    std::thread feeder([&] {
        // 200 ms mixes as the core delivers them, in real time.
        std::uint64_t at = 0;
        auto next = std::chrono::steady_clock::now();
        while (!done.load()) {
            // 9600 samples at 48000 Hz is 200 ms, or 19200 bytes. Advancing `at` by the same count
            // keeps the tone continuous.
            QByteArray mix = tone(48000, 440.0, 0.5, at, 9600);
            at += 9600;
            player.setBuffer(reinterpret_cast<const std::uint8_t*>(mix.constData()),
                             std::uint32_t(mix.size()));
            // Deadlines are accumulated from the previous deadline rather than from now, so sleep
            // overshoot does not make the feed drift slower than real time.
            next += std::chrono::milliseconds(200);
            std::this_thread::sleep_until(next);
        }
    });
    // 48000 samples per second × 2 bytes × 1.5 gives 144000 bytes, or 72000 samples.
    // `pa_simple_read` blocks until all of it is filled.
    QByteArray recorded(48000 * 2 * 3 / 2, 0);  // 1.5 s
    const bool read = pa_simple_read(recorder, recorded.data(), std::size_t(recorded.size()), &error) == 0;
    // The feeder is stopped and joined before the recorder and player are released, so it never
    // calls `setBuffer` on a reset player.
    done.store(true);
    feeder.join();
    pa_simple_free(recorder);
    player.resetPlayer();
    ASSERT_TRUE(read) << pa_strerror(error);

    // Find where the tone began, then measure the second after it.
    auto all = samplesOf(recorded);
    std::size_t start = 0;
    while (start < all.size() && std::abs(all[start]) < 1000) ++start;
    ASSERT_LT(start + 48000 / 2, all.size()) << "the tone never came out";
    // Skips the first 4800 samples (100 ms) after the onset and keeps at most 24000 samples (0.5
    // s).
    std::vector<std::int16_t> played(
        all.begin() + std::ptrdiff_t(start + 4800),
        all.begin() + std::ptrdiff_t(std::min(all.size(), start + 4800 + 24000)));
    // The pitch and the level of a typical stretch: a loaded machine may
    // starve the output for a moment, and the silence of that gap says
    // nothing of either (counted over the whole half second, one 20 ms gap
    // reads as 422 Hz).
    const auto median = [](std::vector<double> values) {
        // `nth_element` places only the middle element. With an even count this takes the upper of
        // the two middle values.
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> pitches;
    // 2400-sample windows are 50 ms each, so a full half second gives ten pitch estimates.
    for (std::size_t at = 0; at + 2400 <= played.size(); at += 2400)
        pitches.push_back(toneFrequency(std::vector<std::int16_t>(played.begin() + std::ptrdiff_t(at),
                                                                  played.begin() + std::ptrdiff_t(at + 2400)),
                                        48000));
    ASSERT_FALSE(pitches.empty());
    EXPECT_NEAR(median(pitches), 440.0, 4.0);
    std::vector<double> levels;
    // 960-sample windows are 20 ms each, so half a second gives 25 level readings.
    for (std::size_t at = 0; at + 960 <= played.size(); at += 960)
        levels.push_back(rms(std::vector<std::int16_t>(played.begin() + std::ptrdiff_t(at),
                                                       played.begin() + std::ptrdiff_t(at + 960))));
    ASSERT_FALSE(levels.empty());
    // The RMS of a sine at half of full scale is 0.5 × 32767 / √2, about 11585. The tolerance is
    // 5% of the peak, about 819.
    EXPECT_NEAR(median(levels), 0.5 * 32767 / std::sqrt(2.0), 0.05 * 0.5 * 32767);
}

class AudioPlayerTest : public ::testing::Test {
protected:
    // There are three outputs. "b" runs at 44100 Hz, unlike the others, and "kw-c" is the device
    // the keyword test expects to be chosen.
    void SetUp() override {
        hardware_ = std::make_shared<FakeAudioHardware>();
        hardware_->outputs = {FakeAudioHardware::device("a", "A", AudioTransport::USB, 48000),
                              FakeAudioHardware::device("b", "B", AudioTransport::USB, 44100),
                              FakeAudioHardware::device("kw-c", "C", AudioTransport::USB, 48000)};
        hardware_->defaultOutput = "a";
        audioPlayerManager().setHardware(hardware_);
        audioPlayerManager().terminate();
    }
    void TearDown() override {
        audioPlayerManager().terminate();
        audioPlayerManager().setHardware(nullptr);
    }
    // A running player on device "a" at 48000 Hz (1920-byte chunks).
    void startPlayer() {
        ASSERT_EQ(player_.setupPlayer(48000, QString("a"), std::nullopt, false, 20), 0);
        ASSERT_EQ(player_.start(), 0);
    }
    // Offers one whole chunk whose samples all hold `marker`.
    void offer(std::int16_t marker) {
        // 960 samples × 2 bytes is 1920 bytes, exactly one chunk at 48000 Hz with a 20 ms
        // interval.
        std::vector<std::int16_t> chunk(960, marker);
        player_.setBuffer(reinterpret_cast<const std::uint8_t*>(chunk.data()), 1920);
    }
    // Renders one chunk's worth and answers its first sample.
    std::int16_t renderChunk() {
        // The buffer is prefilled with -1 so a sample that render leaves unwritten cannot pass for
        // silence.
        std::vector<std::int16_t> out(960, -1);
        player_.render(reinterpret_cast<std::uint8_t*>(out.data()), 1920);
        return out[0];
    }
    std::shared_ptr<FakeAudioHardware> hardware_;
    AudioPlayer player_;
};

TEST_F(AudioPlayerTest, ChunkSizeFollowsTheRoomRate) {
    struct Case {
        std::uint32_t rate, interval, bytes;
    } cases[] = {{48000, 20, 1920}, {11025, 20, 442}, {8000, 20, 320}, {16000, 20, 640}, {8000, 1500, 16000}};
    for (const Case& c : cases) {
        ASSERT_EQ(player_.setupPlayer(c.rate, QString("a"), std::nullopt, false, c.interval), 0);
        EXPECT_EQ(player_.chunkBytes(), c.bytes) << c.rate;
    }
}

TEST_F(AudioPlayerTest, ALongQueueDropsEveryTwentyFifthOfferAboveTwentyFiveAndEverythingAboveFifty) {
    startPlayer();
    // Trace of 80 offers: offer 50 arrives with 49 queued (more than 25) and is dropped. Offers 51
    // and 52 bring the queue to 51. Offers 53 through 80 find it above 50 and are dropped, yet all
    // 80 still count in `postCount`.
    for (int i = 1; i <= 80; ++i) offer(std::int16_t(i));
    EXPECT_EQ(player_.postCount(), 80u);
    EXPECT_EQ(player_.queuedCount(), 51u);
    std::vector<std::int16_t> played;
    while (player_.queuedCount() > 0) played.push_back(renderChunk());
    std::vector<std::int16_t> expected;
    for (int i = 1; i <= 52; ++i)
        if (i != 50) expected.push_back(std::int16_t(i));
    // Fetches 15 and 30 happen with more than 14 queued: no repeat; the 45th
    // fetch has 7 left and plays its head twice.
    expected.insert(expected.begin() + 45, expected[44]);
    EXPECT_EQ(played, expected);
    EXPECT_EQ(renderChunk(), 0) << "an empty queue plays silence";
}

// Offers and renders alternate, so the queue holds at most one chunk.
TEST_F(AudioPlayerTest, AShortQueueRepeatsTheHeadEveryFifteenthFetch) {
    startPlayer();
    std::vector<std::int16_t> played;
    for (int i = 1; i <= 31; ++i) {
        offer(std::int16_t(i));
        played.push_back(renderChunk());
    }
    std::vector<std::int16_t> expected;
    for (int i = 1; i <= 15; ++i) expected.push_back(std::int16_t(i));
    // After each repeat the output lags one offer behind, which is why 30 and 31 are still queued
    // at the end.
    expected.push_back(15);  // fetch 15: the head twice
    for (int i = 16; i <= 29; ++i) expected.push_back(std::int16_t(i));
    expected.push_back(29);  // fetch 30
    EXPECT_EQ(played, expected);
    // Repeated fetches count too: 31 renders give 31 fetches, even though only 29 distinct chunks
    // were played.
    EXPECT_EQ(player_.fetchCount(), 31u);
}

TEST_F(AudioPlayerTest, RenderCyclesSplitChunksAndPadWithSilence) {
    startPlayer();
    QByteArray chunk(1920, 0);
    // Values 1 through 251 never include zero, and they do not line up with the 1024-byte render
    // boundary. A misplaced byte or zero padding inside the data would therefore show.
    for (int i = 0; i < chunk.size(); ++i) chunk[i] = char(i % 251 + 1);
    // A partial mix waits for the next one to complete the chunk.
    player_.setBuffer(reinterpret_cast<const std::uint8_t*>(chunk.constData()), 1000);
    EXPECT_EQ(player_.queuedCount(), 0u);
    player_.setBuffer(reinterpret_cast<const std::uint8_t*>(chunk.constData()) + 1000, 920);
    EXPECT_EQ(player_.queuedCount(), 1u);

    // The 0x55 fill makes any byte that render skips visible.
    QByteArray out(1024, char(0x55));
    player_.render(reinterpret_cast<std::uint8_t*>(out.data()), 1024);
    EXPECT_EQ(out, chunk.left(1024));
    player_.render(reinterpret_cast<std::uint8_t*>(out.data()), 1024);
    // The second render gets the remaining 1920 − 1024 = 896 bytes, and the other 128 bytes are
    // zero.
    EXPECT_EQ(out.left(896), chunk.mid(1024));
    EXPECT_EQ(out.mid(896), QByteArray(128, 0));
}

TEST_F(AudioPlayerTest, AudioArrivingWhileNotRunningIsDroppedAndStopEmptiesTheQueue) {
    AudioPlayer fresh;
    // A player that was never set up refuses to start and returns 1.
    EXPECT_EQ(fresh.start(), 1);
    ASSERT_EQ(player_.setupPlayer(48000, QString("a"), std::nullopt, false, 20), 0);
    // After setup but before start, an offer is neither queued nor counted as posted.
    offer(1);
    EXPECT_EQ(player_.queuedCount(), 0u);
    EXPECT_EQ(player_.postCount(), 0u);
    ASSERT_EQ(player_.start(), 0);
    offer(2);
    offer(3);
    player_.stop();
    EXPECT_EQ(player_.status(), AudioPlayer::kStopped);
    EXPECT_EQ(player_.queuedCount(), 0u);
    // Stopping also stops the fake hardware's playback stream.
    EXPECT_EQ(hardware_->playback()->running, false);
}

// Expected results per case: a matching keyword overrides the requested device and picks "kw-c". A
// keyword that matches nothing falls back to the requested "a". No request gives the default "a".
// "b" binds at its own 44100 Hz although 48000 was asked. A missing device fails with 2, leaving
// an empty id and rate -1, unless retry is set, in which case it falls back to the default.
TEST_F(AudioPlayerTest, DeviceChoiceRetriesOnlyWhenAskedAndBindsALowerRateDeviceAtItsOwnRate) {
    struct Case {
        std::optional<QString> device;
        std::optional<QString> keyword;
        bool retry;
        std::int64_t result;
        QString expected;
        double rate;
    } cases[] = {
        {QString("a"), QString("KW"), false, 0, "kw-c", 48000},
        {QString("a"), QString("none"), false, 0, "a", 48000},
        {std::nullopt, std::nullopt, false, 0, "a", 48000},
        {QString("b"), std::nullopt, false, 0, "b", 44100},
        {QString("gone"), std::nullopt, false, 2, "", -1},
        {QString("gone"), std::nullopt, true, 0, "a", 48000},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with the device id its case expects.
        SCOPED_TRACE(c.expected.toStdString());
        // A fresh player per case keeps one case's device from leaking into the next.
        AudioPlayer player;
        EXPECT_EQ(player.setupPlayer(48000, c.device, c.keyword, c.retry, 20), c.result);
        EXPECT_EQ(player.currentDeviceUid(), c.expected);
        EXPECT_EQ(player.playSampleRate(), c.rate);
    }
}
