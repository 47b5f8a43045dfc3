// Recording the desktop of a private 1920 x 1080 X display (Xvfb) into a
// video-only MP4 file, the way a desktop recording runs in the application
// (the shared screen recorder's capture thread through the shared-memory
// path, the recordings' screen capture, `FuncRecorder` and its writer
// thread), against a bare loop of the same libraries at the same size and
// rate in the same run: xcb_shm_get_image into one segment, libswscale to
// YUV 4:2:0, libx264 through libavcodec with the recorder's settings and
// libavformat writing the file.
//
// A child process paints a changing picture on the screen throughout, so
// both encode moving content; its CPU and the X server's are not counted.
// Both report the process's CPU time per second of recording
// ("cpu_per_rec_s") and per frame their file holds ("cpu_ms_per_frame",
// "video_written": the recorder's file misses the frames still queued at the
// stop); the ratios recorder / bare are printed at the end (goal at most 1.15).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "BenchRecordingFiles.h"
#include "app/platform/X11Desktop.h"
#include "platform/ScreenRecorder.h"
#include "platform/X11ScreenInput.h"
#include "recording/FuncRecorder.h"
#include "recording/ScreenRecordingCapture.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int kSeconds = 6;
// The screen input's pictures per second and the share the recorder works on.
constexpr double kFps = double(X11ScreenInput::kFramesPerSecond) / 2;

using Clock = std::chrono::steady_clock;
x11test::Desktop* g_desktop = nullptr;
double g_cpu[2] = {0, 0};  // bare, recorder: CPU seconds per second of recording
double g_cpuPerFrame[2] = {0, 0};  // and per frame in the file

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A window over the whole screen whose cells change colour and a bar that
// moves, 15 times a second, from a process of its own.
pid_t startPainter(const std::string& display) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, W, H, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, w);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    for (unsigned tick = 0;; ++tick) {
        for (int cell = 0; cell < 24; ++cell) {
            const unsigned n = tick * 24 + unsigned(cell);
            const uint32_t colour = (n * 2654435761u) & 0xFFFFFF;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const xcb_rectangle_t r{int16_t((n * 97) % 16 * 120), int16_t((n * 31) % 9 * 120), 120, 120};
            xcb_poly_fill_rectangle(c, w, gc, 1, &r);
        }
        const uint32_t white = 0xFFFFFF;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
        const xcb_rectangle_t bar{int16_t(tick * 24 % W), 0, 40, H};
        xcb_poly_fill_rectangle(c, w, gc, 1, &bar);
        xcb_flush(c);
        if (xcb_connection_has_error(c)) ::_exit(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(66));
    }
}

QString outputPath(const char* name) {
    return QDir::temp().filePath(QStringLiteral("quorix-bench-desktop-%1-%2.mp4").arg(name).arg(getpid()));
}

void report(benchmark::State& state, int slot, double cpu, int frames) {
    const double runs = double(state.iterations());
    g_cpu[slot] = cpu / runs / kSeconds;
    state.counters["cpu_per_rec_s"] = g_cpu[slot];
    g_cpuPerFrame[slot] = frames > 0 ? cpu / frames : 0;
    state.counters["cpu_ms_per_frame"] = g_cpuPerFrame[slot] * 1000;
    state.counters["video_offered"] = kFps * kSeconds;
    state.counters["video_written"] = frames / runs;
}

// The bare libraries: one grab, conversion, encoding and write per frame at the recorder's rate.
bool recordBare(const QString& path) {
    xcb_connection_t* c = xcb_connect(g_desktop->display().c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const int id = ::shmget(IPC_PRIVATE, std::size_t(W) * H * 4, IPC_CREAT | 0600);
    auto* pixels = static_cast<uint8_t*>(::shmat(id, nullptr, 0));
    const uint32_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, id, 0);
    ::shmctl(id, IPC_RMID, nullptr);

    bench::BareVideoWriter writer(path, W, H);
    bool ok = true;
    const auto period = std::chrono::microseconds(int(1e6 / kFps));
    const auto start = Clock::now();
    for (int i = 0; ok && i < int(kFps * kSeconds); ++i) {
        std::this_thread::sleep_until(start + i * period);
        std::free(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, root, 0, 0, W, H, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0), nullptr));
        ok = writer.write(pixels, W * 4, std::int64_t(i) * 90000 * 2 / X11ScreenInput::kFramesPerSecond);
    }
    ok = writer.finish() && ok;
    xcb_shm_detach(c, segment);
    ::shmdt(pixels);
    xcb_disconnect(c);
    return ok;
}

// Runs `record` (false: failed) once per iteration, counting the process's CPU meanwhile.
void measure(benchmark::State& state, int slot, const char* name, const std::function<bool(const QString&)>& record) {
    double cpu = 0;
    int frames = 0;
    for (auto _ : state) {
        const QString path = outputPath(name);
        QFile::remove(path);
        const double cpu0 = processCpuSeconds();
        if (!record(path)) {
            state.SkipWithError("the recording failed");
            break;
        }
        const double used = processCpuSeconds() - cpu0;
        state.SetIterationTime(used);
        cpu += used;
        frames += bench::ReadBack(path).videoFrames;
        QFile::remove(path);
    }
    report(state, slot, cpu, frames);
}

void BM_BareDesktopRecording(benchmark::State& state) {
    measure(state, 0, "bare", recordBare);
}

void BM_DesktopRecording(benchmark::State& state) {
    measure(state, 1, "recorder", [](const QString& path) {
        RecorderParams params;
        params.filePath = path;
        params.fileType = Rec::REC_FILE_TYPE_VIDEO;
        params.targetType = Rec::REC_TARGET_DESKTOP;
        params.width = W;
        params.height = H;
        auto recorder = FuncRecorder::create(params, {}, &ScreenRecordingCapture::shared());
        if (!recorder) return false;  // the screen cannot be captured
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        recorder->stop();
        return recorder->waitUntilFinished(std::chrono::seconds(60));
    });
}

BENCHMARK(BM_BareDesktopRecording)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DesktopRecording)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    x11test::Desktop desktop("1920x1080x24", false);
    if (!desktop.ready()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    g_desktop = &desktop;
    ::setenv("DISPLAY", desktop.display().c_str(), 1);  // the shared screen recorder's screen
    const pid_t painter = startPainter(desktop.display());
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);  // the encoders' summaries are not figures
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::kill(painter, SIGTERM);
    ::waitpid(painter, nullptr, 0);
    if (g_cpu[0] > 0 && g_cpu[1] > 0)
        std::printf("\ndesktop recording CPU / bare capture + libavcodec + libavformat:\n"
                    "  per second of recording %.2f, per frame written %.2f   (goal at most 1.15)\n",
                    g_cpu[1] / g_cpu[0], g_cpuPerFrame[1] / g_cpuPerFrame[0]);
    return 0;
}
