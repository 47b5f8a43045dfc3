// The recorder against ffprobe: containers, tracks, durations on an injected
// clock; bit-rate and split tables; the split size; files that exist already;
// stops before the first sample and while the first sample starts the
// writer; screens that cannot be captured; the audio-only start.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <random>

#include "app/recording/RecordingTestSupport.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "recording/FuncRecorder.h"
#include "recording/RecordingRules.h"

using namespace std::chrono_literals;

namespace {

// Each callback is recorded so the tests can count it or read it back. onDivideFile measures the
// file when it is called, so dividedAtBytes is the size of the file at the moment the split fired.
// errors is the only field behind a lock, and the tests take that same mutex before reading it.
struct Delegate : FuncRecorderDelegate {
    void onStopFromScreenCapture(std::int64_t target) override { screenStops.push_back(target); }
    void onStopTimer(FuncRecorder*) override { ++timerStops; }
    void onDivideFile(FuncRecorder* recorder) override {
        ++divides;
        // filePath() is read inside the callback, so this is the size the split was decided on.
        // SplitSizeCallsOnDivideFile compares it with 500000 bytes, the smallest size that
        // fileSizeMegabytes rounds up to 1.
        dividedAtBytes = QFileInfo(recorder->filePath()).size();
    }
    void onRecoderError(const QString& error) override {
        std::lock_guard lock(mutex);
        errors << error;
    }
    std::vector<std::int64_t> screenStops;
    int timerStops = 0;
    int divides = 0;
    qint64 dividedAtBytes = 0;
    std::mutex mutex;
    QStringList errors;
};

// Each start and stop is logged as "start N" or "stop N" with its target, and the consumer it was
// handed is kept. start answers with capturable, so a test can make every screen refuse capture.
struct FakeScreen : RecordingScreenCapture {
    bool startRecording(std::int64_t target, RecordingScreenConsumer* c) override {
        calls << QStringLiteral("start %1").arg(target);
        consumer = c;
        return capturable;
    }
    void stopRecording(std::int64_t target, RecordingScreenConsumer* c) override {
        calls << QStringLiteral("stop %1").arg(target);
        // The consumer is cleared only when the stopping consumer is the one registered, so a stop
        // from some other consumer leaves the current one attached.
        if (c == consumer) consumer = nullptr;
    }
    QStringList calls;
    RecordingScreenConsumer* consumer = nullptr;
    bool capturable = true;
};

class FuncRecorderTest : public ::testing::Test {
protected:
    FuncRecorderTest() { ensureQtApplication(); }

    // Every recording here is 640 x 480 and lives in the temporary folder. Tests change fields
    // such as targetType on the copy this returns.
    RecorderParams params(std::int64_t fileType, const QString& name) {
        RecorderParams p;
        p.filePath = dir.filePath(name);
        p.fileType = fileType;
        p.width = 640;
        p.height = 480;
        return p;
    }

    // Ten seconds: 15 frames a second and 20 ms of microphone (a tone) and
    // speaker (silence) at 48 kHz, all stamped by the test clock.
    void feedTenSeconds(FuncRecorder& recorder, bool video, bool audio) {
        // The clock advances in 500 steps of 20 ms (0 to 9.98 s). In each step the while loop
        // sends every 15-per-second frame whose stamp is at or before that step. For example, the
        // step at 80 ms sends frame 1, stamped 66.67 ms. Frame 149 (9.933 s) is the last one sent
        // and frame 150 (10 s) never is, so exactly 150 frames go out.
        const std::int64_t start = clock.now.load();
        int frame = 0;
        for (int chunk = 0; chunk < 500; ++chunk) {
            // 20 ms in nanoseconds, which matches the 960 samples per chunk at 48 kHz.
            const std::int64_t t = start + chunk * 20'000'000LL;
            clock.now = t;
            // Integer arithmetic gives each frame's stamp, e.g. frame 1 is 1'000'000'000 / 15 =
            // 66666666 ns after start.
            while (video && start + frame * 1'000'000'000LL / 15 <= t) {
                ASSERT_TRUE(waitReady(recorder, true));
                ASSERT_EQ(recorder.recordVideo(
                              VideoSample{testFrame(640, 480, frame), start + frame * 1'000'000'000LL / 15}),
                          Rec::REC_APPEND_OK);
                ++frame;
            }
            if (audio) {
                ASSERT_TRUE(waitReady(recorder, false));
                ASSERT_EQ(
                    recorder.recordMic(AudioSample{tone(48000, 960, 440, 0.5, chunk * 960LL), 48000, t}),
                    Rec::REC_APPEND_OK);
                ASSERT_TRUE(waitReady(recorder, false));
                ASSERT_EQ(recorder.recordSpk(AudioSample{tone(48000, 960, 0, 0, 0), 48000, t}),
                          Rec::REC_APPEND_OK);
            }
        }
        // The clock is left exactly 10 s after start, the end of the last 20 ms chunk, before the
        // caller stops the recorder. The probed durations are compared against that value.
        clock.now = start + 10'000'000'000LL;
    }

    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    QTemporaryDir dir;
    TestClock clock;
    Delegate delegate;
};

// formatName is checked with contains() because ffprobe reports several names joined in one
// format_name for this family of containers.
struct ContainerCase {
    std::int64_t fileType;
    const char* name;
    const char* formatName;  // part of ffprobe's format_name
    bool video, audio;
};

TEST_F(FuncRecorderTest, TenSecondsReadBackWithTheirTracks) {
    // Type 7 matches none of the named constants, and the case expects a movie with both kinds of
    // track.
    const ContainerCase cases[] = {
        {Rec::REC_FILE_TYPE_MP4, "ten.mp4", "mp4", true, true},
        {Rec::REC_FILE_TYPE_MOV, "ten.mov", "mov", true, true},
        {Rec::REC_FILE_TYPE_AUDIO, "ten.m4a", "m4a", false, true},
        {Rec::REC_FILE_TYPE_VIDEO, "video.mp4", "mp4", true, false},
        {7, "other.mov", "mov", true, true},  // unknown types are QuickTime movies
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares the fixture's one delegate, so the error check at the end of each pass
        // covers all the cases run so far.
        auto recorder = FuncRecorder::create(params(c.fileType, QString::fromLatin1(c.name)), clock.fn());
        recorder->setDelegate(&delegate);
        feedTenSeconds(*recorder, c.video, c.audio);
        recorder->stop();
        // The file is probed only once waitUntilFinished reports the writer done within 120 s.
        ASSERT_TRUE(recorder->waitUntilFinished(120s));
        const QJsonObject probed = probe(recorder->filePath());
        ASSERT_FALSE(probed.isEmpty());
        const QJsonObject format = probed.value(QStringLiteral("format")).toObject();
        EXPECT_TRUE(
            format.value(QStringLiteral("format_name")).toString().contains(QLatin1String(c.formatName)));
        EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), 10.0, 0.1);
        const QJsonArray video = streamsOf(probed, QStringLiteral("video"));
        const QJsonArray audio = streamsOf(probed, QStringLiteral("audio"));
        ASSERT_EQ(video.size(), c.video ? 1 : 0);
        // A file with sound carries two audio tracks, the microphone and the speaker. Each is
        // expected as mono AAC at 44100 Hz even though 48 kHz was fed in.
        ASSERT_EQ(audio.size(), c.audio ? 2 : 0);
        if (c.video) {
            const QJsonObject v = video[0].toObject();
            EXPECT_EQ(v.value(QStringLiteral("codec_name")).toString(), u"h264");
            EXPECT_EQ(v.value(QStringLiteral("width")).toInt(), 640);
            EXPECT_EQ(v.value(QStringLiteral("height")).toInt(), 480);
            EXPECT_NEAR(v.value(QStringLiteral("duration")).toString().toDouble(), 10.0, 0.1);
            // Every frame offered is read back, the last one too.
            EXPECT_EQ(v.value(QStringLiteral("nb_read_packets")).toString().toInt(), 150);
        }
        QStringList names;
        for (const auto& a : audio) {
            const QJsonObject s = a.toObject();
            EXPECT_EQ(s.value(QStringLiteral("codec_name")).toString(), u"aac");
            EXPECT_EQ(s.value(QStringLiteral("channels")).toInt(), 1);
            EXPECT_EQ(s.value(QStringLiteral("sample_rate")).toString(), u"44100");
            EXPECT_NEAR(s.value(QStringLiteral("duration")).toString().toDouble(), 10.0, 0.1);
            // The handler_name tags are collected in stream order, so the check below also fixes
            // the track order: microphone first, then speaker.
            names << s.value(QStringLiteral("tags"))
                         .toObject()
                         .value(QStringLiteral("handler_name"))
                         .toString();
        }
        if (c.audio) {
            EXPECT_EQ(names, (QStringList{QStringLiteral("mic"), QStringLiteral("spk")}));
        }
        // Same lock onRecoderError takes when it appends to errors.
        std::lock_guard lock(delegate.mutex);
        EXPECT_TRUE(delegate.errors.isEmpty());
    }
}

// A tile whose picture never changes (the camera-off mark) gives one frame:
// the file still shows it for as long as the sound lasts.
// The video lasts as long as the sound: a still picture is held to its end,
// and a picture that comes after a long pause does not run past it.
TEST_F(FuncRecorderTest, TheVideoLastsAsLongAsTheSound) {
    struct Case {
        const char* name;
        std::vector<int> frameMs;  // when the pictures come, from the start
    };
    // Pictures at 0, 100, …, 1000 ms, then one at 2900 ms.
    std::vector<int> stalled;
    for (int ms = 0; ms <= 1000; ms += 100) stalled.push_back(ms);
    stalled.push_back(2900);  // after a pause of 1.9 s, 0.1 s before the sound ends
    const Case cases[] = {{"still", {0}}, {"stalled", stalled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        auto recorder = FuncRecorder::create(params(Rec::REC_FILE_TYPE_MP4, name + ".mp4"), clock.fn());
        recorder->setDelegate(&delegate);
        const std::int64_t start = clock.now.load();
        // The first waitReady passes true and the ones inside the loop pass false, the same split
        // as feedTenSeconds uses for video and audio.
        ASSERT_TRUE(waitReady(*recorder, true));
        size_t next = 0;
        // A picture is sent in the first chunk whose time has reached its millisecond mark. For
        // example, the 2900 ms picture goes out at chunk 145, and more than one picture can go out
        // in a chunk.
        for (int chunk = 0; chunk < 150; ++chunk) {  // three seconds
            const std::int64_t t = start + chunk * 20'000'000LL;
            clock.now = t;
            for (; next < c.frameMs.size() && c.frameMs[next] <= chunk * 20; ++next) {
                ASSERT_TRUE(waitReady(*recorder, false));
                ASSERT_EQ(recorder->recordVideo(VideoSample{testFrame(640, 480, int(next)),
                                                            start + c.frameMs[next] * 1'000'000LL}),
                          Rec::REC_APPEND_OK);
            }
            ASSERT_TRUE(waitReady(*recorder, false));
            ASSERT_EQ(recorder->recordMic(AudioSample{tone(48000, 960, 440, 0.5, chunk * 960LL), 48000, t}),
                      Rec::REC_APPEND_OK);
            ASSERT_TRUE(waitReady(*recorder, false));
            ASSERT_EQ(recorder->recordSpk(AudioSample{tone(48000, 960, 0, 0, 0), 48000, t}),
                      Rec::REC_APPEND_OK);
        }
        recorder->stop();
        ASSERT_TRUE(recorder->waitUntilFinished(120s));

        const QJsonObject probed = probe(recorder->filePath());
        const QJsonArray video = streamsOf(probed, QStringLiteral("video"));
        ASSERT_EQ(video.size(), 1);
        // The "still" case has one picture at 0 that must be held to the 3 s end of the sound. The
        // "stalled" case's last picture at 2.9 s must not push the video past it. Both get the
        // same 0.15 s tolerance.
        EXPECT_NEAR(video[0].toObject().value(QStringLiteral("duration")).toString().toDouble(), 3.0, 0.15);
        const QJsonObject format = probed.value(QStringLiteral("format")).toObject();
        EXPECT_NEAR(format.value(QStringLiteral("duration")).toString().toDouble(), 3.0, 0.15);
        // A player gets the picture out of it.
        const QString png = dir.filePath(name + ".png");
        // ffmpeg writes the first decoded picture to a PNG. If the image does not load, ffmpeg's
        // stderr is printed with the failure.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), recorder->filePath(),
                      QStringLiteral("-frames:v"), QStringLiteral("1"), png});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        const QImage still(png);
        ASSERT_FALSE(still.isNull()) << ffmpeg.readAllStandardError().toStdString();
        EXPECT_EQ(still.size(), QSize(640, 480));
    }
}

TEST(RecordingRulesTest, BitRates) {
    struct Case {
        int height, quality, expected;
    };
    // The expected rates follow a per-height rate scaled by quality/10. For example, 720 at
    // quality 3 gives 5000000 * 3 / 10 = 1500000, and 480 at 7 gives 2500000 * 7 / 10 = 1750000.
    // 360 and 361 sit on either side of a band edge.
    const Case video[] = {{360, 10, 1000000}, {361, 10, 2500000},    {480, 10, 2500000},
                          {720, 10, 5000000}, {1080, 10, 10000000},  {1440, 10, 18000000},
                          {2160, 1, 4000000}, {2161, 20, 180000000}, {720, 3, 1500000},
                          {480, 7, 1750000},  {1080, 13, 13000000}};
    for (const auto& c : video) EXPECT_EQ(Rec::videoBitRate(c.height, c.quality), c.expected) << c.height;
    const std::pair<int, int> audio[] = {
        {128, 128000}, {160, 160000}, {192, 192000}, {96, 96000}, {100, 96000}};
    // The listed rates map straight to kbps * 1000. 100, which is not one of them, expects 96000.
    for (auto [kbps, rate] : audio) EXPECT_EQ(Rec::audioBitRate(kbps), rate) << kbps;
}

TEST(RecordingRulesTest, SplitSizes) {
    // A stored value of 0 or below (an absent key reads 0) would split at every append.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{1024, 952}, {151, 140}, {150, 135}, {100, 85},
                                                           {101, 91},   {1, 1},     {0, 952},   {-5, 952}};
    for (auto [v, limit] : cases) EXPECT_EQ(Rec::divideValue(v), limit) << v;
    // Bytes round half up to megabytes of 1000000: 499999 gives 0, 500000 gives 1, and 951500000
    // gives 952.
    EXPECT_EQ(Rec::fileSizeMegabytes(499999), 0);
    EXPECT_EQ(Rec::fileSizeMegabytes(500000), 1);
    EXPECT_EQ(Rec::fileSizeMegabytes(951500000), 952);
}

TEST_F(FuncRecorderTest, SplitSizeCallsOnDivideFile) {
    // A stored 1 becomes a 1 MB limit, since divideValue(1) is 1.
    UserDefaults::standard().setInteger(QStringLiteral("KeyRecordingMovRotateVal"), 1);  // limit 1 MB
    auto recorder =
        FuncRecorder::create(params(Rec::REC_FILE_TYPE_MOV, QStringLiteral("split.mov")), clock.fn());
    recorder->setDelegate(&delegate);
    // A fixed seed makes the noise repeatable. Random pixels compress poorly, so the file grows
    // quickly enough to reach the limit.
    std::mt19937 random(7);
    QImage noise(640, 480, QImage::Format_RGB32);
    // The loop ends at the first split or after 2000 frames. The split count is expected to be
    // exactly one.
    for (int frame = 0; frame < 2000 && delegate.divides == 0; ++frame) {
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) line[x] = random();
        }
        // 66666667 ns per frame, about 15 frames a second.
        clock.now += 66'666'667;
        ASSERT_TRUE(waitReady(*recorder, true));
        ASSERT_EQ(recorder->recordVideo(VideoSample{noise, clock.now}), Rec::REC_APPEND_OK);
    }
    EXPECT_EQ(recorder->divideValueMb(), 1);
    EXPECT_EQ(delegate.divides, 1);
    EXPECT_GE(delegate.dividedAtBytes, 500000);
    recorder->stop();
    ASSERT_TRUE(recorder->waitUntilFinished(60s));
}

TEST_F(FuncRecorderTest, AbsentOrZeroSplitValueDoesNotSplitEveryAppend) {
    // The first pass has no stored key and the second stores 0. Both must give the 952 MB limit
    // with splitting on, and ten frames must bring no split.
    for (const bool stored : {false, true}) {
        if (stored) UserDefaults::standard().setInteger(QStringLiteral("KeyRecordingMp4RotateVal"), 0);
        auto recorder =
            FuncRecorder::create(params(Rec::REC_FILE_TYPE_MP4,
                                        stored ? QStringLiteral("zero.mp4") : QStringLiteral("absent.mp4")),
                                 clock.fn());
        recorder->setDelegate(&delegate);
        for (int frame = 0; frame < 10; ++frame) {
            clock.now += 66'666'667;
            ASSERT_TRUE(waitReady(*recorder, true));
            EXPECT_EQ(recorder->recordVideo(VideoSample{testFrame(640, 480, frame), clock.now}),
                      Rec::REC_APPEND_OK);
        }
        EXPECT_TRUE(recorder->isDivide());
        EXPECT_EQ(recorder->divideValueMb(), 952);
        EXPECT_EQ(delegate.divides, 0);
        recorder->stop();
        ASSERT_TRUE(recorder->waitUntilFinished(60s));
    }
}

TEST_F(FuncRecorderTest, Mp4RotateOneNeverSplitsButMovDoes) {
    // With this key set to 1, the MP4 recorder reports no splitting while the MOV recorder, which
    // doesn't read it, still does.
    UserDefaults::standard().setInteger(QStringLiteral("KeyRecordingMp4Rotate"), 1);
    auto mp4 = FuncRecorder::create(params(Rec::REC_FILE_TYPE_MP4, QStringLiteral("a.mp4")), clock.fn());
    auto mov = FuncRecorder::create(params(Rec::REC_FILE_TYPE_MOV, QStringLiteral("a.mov")), clock.fn());
    // Each recorder gets one frame at a slightly later clock value, and the append result is not
    // checked. Only isDivide afterwards matters.
    for (auto* r : {mp4.get(), mov.get()}) {
        clock.now += 1000;
        r->recordVideo(VideoSample{testFrame(640, 480, 0), clock.now});
        r->stop();
        ASSERT_TRUE(r->waitUntilFinished(60s));
    }
    EXPECT_FALSE(mp4->isDivide());
    EXPECT_TRUE(mov->isDivide());
}

TEST_F(FuncRecorderTest, ExistingFileIsLeftUntouched) {
    const QString path = dir.filePath(QStringLiteral("exists.mp4"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    RecorderParams p = params(Rec::REC_FILE_TYPE_MP4, QStringLiteral("exists.mp4"));
    auto recorder = FuncRecorder::create(p, clock.fn());
    // A file already at the path makes the first append fail instead of writing over it.
    EXPECT_EQ(recorder->recordVideo(VideoSample{testFrame(640, 480, 0), clock.now}), Rec::REC_APPEND_FAILED);
    // A failed writer stays failed, for every entry.
    EXPECT_EQ(recorder->recordVideo(VideoSample{testFrame(640, 480, 1), clock.now + 1}),
              Rec::REC_APPEND_FAILED);
    recorder->stop();
    EXPECT_TRUE(recorder->waitUntilFinished(10s));
    // After stop, appends report REC_APPEND_STOPPED rather than the earlier failure.
    EXPECT_EQ(recorder->recordVideo(VideoSample{testFrame(640, 480, 2), clock.now + 2}),
              Rec::REC_APPEND_STOPPED);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST_F(FuncRecorderTest, StopBeforeTheFirstSampleLeavesNoFileAndEndsTheScreenMode) {
    FakeScreen screen;
    RecorderParams p = params(Rec::REC_FILE_TYPE_MOV, QStringLiteral("desktop.mov"));
    p.targetType = Rec::REC_TARGET_DESKTOP;
    auto recorder = FuncRecorder::create(p, clock.fn(), &screen);
    ASSERT_NE(recorder, nullptr);
    // Creating a desktop recorder starts screen capture at once for target 2 and registers the
    // recorder as the consumer, before any sample arrives.
    EXPECT_EQ(screen.calls, (QStringList{"start 2"}));
    EXPECT_EQ(screen.consumer, recorder.get());
    recorder->stop();
    EXPECT_EQ(screen.calls, (QStringList{"start 2", "stop 2"}));
    EXPECT_EQ(screen.consumer, nullptr);
    // With no sample appended, stop leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(p.filePath));
    // No writer was ever started, so a zero wait already reports finished.
    EXPECT_TRUE(recorder->waitUntilFinished(0ms));
    recorder.reset();
    // Destroying the recorder after stop sends no second stop to the screen.
    EXPECT_EQ(screen.calls.size(), 2);
}

TEST_F(FuncRecorderTest, AScreenThatCannotBeCapturedMakesNoRecorder) {
    FakeScreen screen;
    screen.capturable = false;
    // For both screen targets, a refused capture makes create return null and leaves no file.
    for (std::int64_t target : {Rec::REC_TARGET_CONF, Rec::REC_TARGET_DESKTOP}) {
        RecorderParams p = params(Rec::REC_FILE_TYPE_MP4, QStringLiteral("screen%1.mp4").arg(target));
        p.targetType = target;
        EXPECT_EQ(FuncRecorder::create(p, clock.fn(), &screen), nullptr) << target;
        EXPECT_FALSE(QFileInfo::exists(p.filePath));
    }
    // Neither an own-video nor an audio-only recording needs the screen.
    RecorderParams audio = params(Rec::REC_FILE_TYPE_AUDIO, QStringLiteral("a.m4a"));
    audio.targetType = Rec::REC_TARGET_DESKTOP;
    EXPECT_NE(FuncRecorder::create(audio, clock.fn(), &screen), nullptr);
    EXPECT_NE(FuncRecorder::create(params(Rec::REC_FILE_TYPE_MP4, QStringLiteral("self.mp4")), clock.fn(),
                                   &screen),
              nullptr);
    // Only the two refused creates asked for the screen. The audio-only and own-video recorders
    // never called start.
    EXPECT_EQ(screen.calls, (QStringList{"start 1", "start 2"}));
}

// A stop that meets the first sample while it is still starting the writer:
// the file still gets its end and plays, and the quit wait returns.
TEST_F(FuncRecorderTest, AStopDuringTheWritersStartStillFinishesTheFile) {
    struct Case {
        std::int64_t fileType;
        const char* name;
        bool audioFirst;
    };
    for (const Case& c : {Case{Rec::REC_FILE_TYPE_MP4, "race.mp4", false},
                          Case{Rec::REC_FILE_TYPE_MOV, "race.mov", false},
                          Case{Rec::REC_FILE_TYPE_AUDIO, "race.m4a", true}}) {
        SCOPED_TRACE(c.name);
        auto recorder = FuncRecorder::create(params(c.fileType, QString::fromLatin1(c.name)), clock.fn());
        std::mutex m;
        std::condition_variable cv;
        bool held = false, release = false;
        // The hook runs while the first sample is starting the writer. It sets held, wakes the
        // test, then blocks until release, which keeps the writer start open while stop is called.
        recorder->setWriterStartHook([&] {
            std::unique_lock lock(m);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
        std::int64_t result = -1;
        // The first append runs on its own thread because it stays blocked inside the hook.
        std::thread first([&] {
            result = c.audioFirst
                         ? recorder->recordMic(AudioSample{tone(48000, 960, 440, 0.5, 0), 48000, clock.now})
                         : recorder->recordVideo(VideoSample{testFrame(640, 480, 0), clock.now});
        });
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return held; }));
        }
        recorder->stop();  // never waits for the appending thread
        // A zero wait must report not finished while the held writer start is still open.
        EXPECT_FALSE(recorder->waitUntilFinished(0ms)) << "the file being started is waited for";
        {
            std::lock_guard lock(m);
            release = true;
        }
        cv.notify_all();
        // The thread is joined before result is read, since the lambda writes it without a lock.
        first.join();
        EXPECT_EQ(result, Rec::REC_APPEND_OK);
        ASSERT_TRUE(recorder->waitUntilFinished(60s)) << "the writer never finished";
        // Once finished, later appends report REC_APPEND_STOPPED.
        EXPECT_EQ(recorder->recordVideo(VideoSample{testFrame(640, 480, 1), clock.now + 1}),
                  Rec::REC_APPEND_STOPPED);
        const QJsonObject probed = probe(recorder->filePath());
        ASSERT_FALSE(probed.isEmpty()) << "ffprobe cannot read " << recorder->filePath().toStdString();
        const QJsonArray streams = streamsOf(probed, c.audioFirst ? "audio" : "video");
        ASSERT_FALSE(streams.isEmpty());
        // The sample that started the file is in it.
        EXPECT_EQ(streams.first().toObject().value("nb_read_packets").toString().toInt() > 0, true);
    }
}

TEST_F(FuncRecorderTest, AudioOnlyStartsAtItsFirstAudioSample) {
    auto recorder =
        FuncRecorder::create(params(Rec::REC_FILE_TYPE_AUDIO, QStringLiteral("a.m4a")), clock.fn());
    // In an audio-only recorder, video is accepted but neither starts recording nor creates the
    // file. The first speaker sample does both.
    EXPECT_EQ(recorder->recordVideo(VideoSample{testFrame(640, 480, 0), clock.now}), Rec::REC_APPEND_OK);
    EXPECT_FALSE(recorder->isRec());
    EXPECT_FALSE(QFileInfo::exists(recorder->filePath()));
    EXPECT_EQ(recorder->recordSpk(AudioSample{tone(48000, 960, 0, 0, 0), 48000, clock.now}),
              Rec::REC_APPEND_OK);
    EXPECT_TRUE(recorder->isRec());
    EXPECT_TRUE(QFileInfo::exists(recorder->filePath()));
    recorder->stop();
    ASSERT_TRUE(recorder->waitUntilFinished(60s));
}

TEST(FuncRecorderScaleTest, WideImagesScaleTo1920) {
    // A 1920-wide image is kept as is, while 3840 x 2160 scales to 1920 x 1080 and keeps its
    // shape. For 1921 x 1081 only the 1920 width is checked.
    EXPECT_EQ(FuncRecorder::scaledForRecording(QImage(1920, 1200, QImage::Format_RGB32)).size(),
              QSize(1920, 1200));
    EXPECT_EQ(FuncRecorder::scaledForRecording(QImage(3840, 2160, QImage::Format_RGB32)).size(),
              QSize(1920, 1080));
    EXPECT_EQ(FuncRecorder::scaledForRecording(QImage(1921, 1081, QImage::Format_RGB32)).width(), 1920);
}

}  // namespace
