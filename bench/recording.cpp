// Recording a participant's 1280 x 720 tile at 15 frames per second with the
// microphone and speaker audio into an MP4 file, against the bare libraries:
// libswscale, libx264 (through libavcodec, the recorder's settings) and
// libavformat writing the same frames, video only.
//
// Both count the whole process's CPU time per second of recording
// ("cpu_per_rec_s"); the ratio bare / recorder is the recorder's efficiency
// (goal 0.85 or more). The recorder's run also reports the audio thread's
// longest stall: the longest single microphone or speaker append while the
// video is being written ("audio_max_stall_us"; the audio device's period
// is 10 ms).
//
// A recorder that drops frames would look cheap: both runs read their file
// back and report the video frames written against the frames offered
// ("video_written", "video_offered") and, for the recorder, the seconds of
// each audio track written against the seconds offered ("mic_s", "spk_s",
// "audio_offered_s").
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <thread>

#include "BenchRecordingFiles.h"
#include "recording/FuncRecorder.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFps = 15, kSeconds = 2;
constexpr int kRate = 48000, kChunk = kRate / 100;  // 10 ms of audio

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const std::vector<QImage>& frames() {
    static const std::vector<QImage> all = [] {
        std::vector<QImage> out;
        for (int i = 0; i < kFps * kSeconds; ++i) {
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 7) % 360, 180, 200));
            QPainter painter(&image);
            painter.fillRect((i * 23) % kWidth, kHeight / 3, kWidth / 6, kHeight / 4, Qt::white);
            out.push_back(image);
        }
        return out;
    }();
    return all;
}

QString outputPath(const char* name) {
    return QDir::temp().filePath(QStringLiteral("quorix-bench-%1-%2.mp4").arg(name).arg(getpid()));
}

void BM_RecorderTileWithAudio(benchmark::State& state) {
    const QByteArray pcm(kChunk * 2, '\x10');
    frames();  // drawn before the clock runs
    std::int64_t maxStallNs = 0;
    bench::FileContents written;
    int offered = 0;
    double audioOffered = 0;
    for (auto _ : state) {
        const QString path = outputPath("recorder");
        QFile::remove(path);
        std::atomic<std::int64_t> now{1'000'000'000'000LL};
        RecorderParams params;
        params.filePath = path;
        params.fileType = Rec::REC_FILE_TYPE_MP4;
        params.width = kWidth;
        params.height = kHeight;
        auto recorder = FuncRecorder::create(params, [&now] { return now.load(); });
        const double cpu0 = processCpuSeconds();
        // The audio arrives every 10 ms of the injected clock; a frame every 1/15 s.
        const int chunks = kSeconds * 100;
        const int chunksPerFrame = 100 / kFps;
        int frame = 0;
        for (int c = 0; c < chunks; ++c) {
            if (c % chunksPerFrame == 0 && frame < int(frames().size())) {
                while (!recorder->isReadyForMoreVideo()) std::this_thread::yield();
                recorder->recordVideo(VideoSample{frames()[size_t(frame++)], now.load()});
                ++offered;
            }
            const auto t0 = std::chrono::steady_clock::now();
            recorder->recordMic(AudioSample{pcm, kRate, now.load()});
            recorder->recordSpk(AudioSample{pcm, kRate, now.load()});
            const auto stall =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                    .count();
            maxStallNs = std::max<std::int64_t>(maxStallNs, stall);
            now += 10'000'000;
            audioOffered += 0.01;
        }
        recorder->stop();
        recorder->waitUntilFinished(std::chrono::seconds(60));
        state.SetIterationTime(processCpuSeconds() - cpu0);
        recorder.reset();
        const bench::FileContents file = bench::ReadBack(path);
        written.videoFrames += file.videoFrames;
        written.audioSeconds[0] += file.audioSeconds[0];
        written.audioSeconds[1] += file.audioSeconds[1];
        QFile::remove(path);
    }
    state.counters["cpu_per_rec_s"] = benchmark::Counter(
        double(kSeconds), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["audio_max_stall_us"] = double(maxStallNs) / 1000.0;
    const double runs = double(state.iterations());
    state.counters["video_offered"] = offered / runs;
    state.counters["video_written"] = written.videoFrames / runs;
    state.counters["audio_offered_s"] = audioOffered / runs;
    state.counters["mic_s"] = written.audioSeconds[0] / runs;
    state.counters["spk_s"] = written.audioSeconds[1] / runs;
}

// The bare libraries writing the same frames with the recorder's encoder settings.
bool writeBare(const QString& path) {
    bench::BareVideoWriter writer(path, kWidth, kHeight);
    bool ok = true;
    for (size_t i = 0; ok && i < frames().size(); ++i)
        ok = writer.write(frames()[i].constBits(), int(frames()[i].bytesPerLine()),
                          std::int64_t(i) * 90000 / kFps);
    return writer.finish() && ok;
}

void BM_BareLibavTile(benchmark::State& state) {
    frames();  // drawn before the clock runs: the first run's CPU is the writer's alone
    int written = 0;
    for (auto _ : state) {
        const QString path = outputPath("bare");
        const double cpu0 = processCpuSeconds();
        if (!writeBare(path)) state.SkipWithError("the bare writer failed");
        state.SetIterationTime(processCpuSeconds() - cpu0);
        written += bench::ReadBack(path).videoFrames;
        QFile::remove(path);
    }
    state.counters["cpu_per_rec_s"] = benchmark::Counter(
        double(kSeconds), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["video_offered"] = double(frames().size());
    state.counters["video_written"] = written / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_BareLibavTile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecorderTileWithAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
