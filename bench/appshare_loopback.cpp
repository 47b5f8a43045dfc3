// A fully changed 1920 x 1080 share from the sharer's capture call to the
// viewer's canvas, through the loopback conference server and relay (two
// cores in this process): frames the viewer's canvas completes per second
// and the time from the capture call to the last rectangle of that frame
// painted (median and 99th percentile), at a capture rate of 10 and of 30
// frames a second. The anchor is bare TurboJPEG compression plus
// decompression of the same whole frame at the sharer's quality, measured in
// the same run; the ratio is what the pieces, the relay path, the queues and
// the threads add. Each frame carries its number in a row of black and white
// blocks at its top left.
#include <turbojpeg.h>

#include <QRect>
#include <QRectF>
#include <QSize>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchRoom.h"
#include "appshare/APShareCanvas.h"
#include "appshare/APShareModel.h"
#include "fixtures/SharePattern.h"
#include "interface/QuorixCore.h"
#include "interface/QuorixCoreAPI.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int W = 1920, H = 1080, kQuality = 40;
constexpr int kMarkBits = 14;
constexpr int kMarkBlock = 32;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}

// The capture: the moving pattern (every pixel changes), red, green, blue, x,
// with the frame number in blocks.
std::vector<uint8_t> Frame(int n) {
    std::vector<uint8_t> p(size_t(W) * H * 4);
    quorix::test::RenderSharePattern(p.data(), W, H, n, false);
    for (int bit = 0; bit < kMarkBits; ++bit) {
        const uint8_t v = (n >> bit) & 1 ? 255 : 0;
        for (int y = 0; y < kMarkBlock; ++y)
            for (int x = bit * kMarkBlock; x < (bit + 1) * kMarkBlock; ++x)
                std::memset(&p[(size_t(y) * W + x) * 4], v, 3);
    }
    return p;
}

// The frame number from a rectangle (blue, green, red, x; top row first)
// whose top left is the screen's; -1 when the rectangle does not hold the mark.
int ReadMark(int left, int top, int right, int bottom, const uint8_t* bgrx) {
    if (left != 0 || top != 0 || right < kMarkBits * kMarkBlock || bottom < kMarkBlock) return -1;
    const int w = right - left;
    int frame = 0;
    for (int bit = 0; bit < kMarkBits; ++bit) {
        int sum = 0;
        for (int y = 8; y < 24; ++y)
            for (int x = bit * kMarkBlock + 8; x < bit * kMarkBlock + 24; ++x)
                sum += bgrx[(size_t(y) * w + x) * 4 + 1];
        if (sum / 256 > 128) frame |= 1 << bit;
    }
    return frame;
}

struct Viewer {
    std::mutex mu;
    APShareCanvas canvas;
    std::vector<Clock::time_point> sent;  // by frame number
    int current = -1;                     // the frame whose pieces arrive
    long long area = 0;                   // painted since its first piece
    int rects = 0;
    std::vector<double> latencyMs;
    std::vector<Clock::time_point> completed;
};
Viewer g_viewer;
std::atomic<bool> g_started{false};
std::atomic<int> g_known{0};

ST_FUNCLIST ViewerTable() {
    ST_FUNCLIST t{};
    t.OnAudioInitialized = [](int, void*) { ++g_known; };
    t.OnAPShareStart = [](uint16_t, uint16_t, uint16_t w, uint16_t h, uint16_t, uint16_t, uint16_t, uint16_t,
                          const char*, const char*, const char*, const char*, void*) {
        g_viewer.canvas.start(QSize(w, h));
        g_started = true;
    };
    t.OnAPShareRect = [](uint16_t l, uint16_t tp, uint16_t r, uint16_t b, uint8_t* px, int n, void*) {
        // As the viewer does it: flipped to bottom-left coordinates and painted.
        const QRectF flipped =
            APShareModel::ConvertToAPRect(QSizeF(W, H), QRectF(QRect(l, tp, r - l, b - tp)));
        g_viewer.canvas.drawBitmap(px, size_t(n), flipped.toRect());
        const auto now = Clock::now();
        const int mark = ReadMark(l, tp, r, b, px);
        std::lock_guard<std::mutex> lock(g_viewer.mu);
        ++g_viewer.rects;
        if (mark >= 0) {
            g_viewer.current = mark;
            g_viewer.area = 0;
        }
        g_viewer.area += (long long)(r - l) * (b - tp);
        if (g_viewer.area >= (long long)W * H && g_viewer.current >= 0 &&
            g_viewer.current < int(g_viewer.sent.size())) {
            g_viewer.latencyMs.push_back(Ms(g_viewer.sent[size_t(g_viewer.current)], now));
            g_viewer.completed.push_back(now);
            g_viewer.current = -1;
            g_viewer.area = 0;
        }
    };
    return t;
}

// Bare TurboJPEG compression and decompression of one whole frame: ms (median).
double BareJpegMs(int frames) {
    tjhandle c = tjInitCompress();
    tjhandle d = tjInitDecompress();
    std::vector<uint8_t> jpeg(tjBufSize(W, H, TJSAMP_420));
    std::vector<uint8_t> out(size_t(W) * H * 4);
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const std::vector<uint8_t> f = Frame(i);
        const auto start = Clock::now();
        unsigned char* p = jpeg.data();
        unsigned long size = jpeg.size();
        tjCompress2(c, f.data(), W, W * 4, H, TJPF_RGBX, &p, &size, TJSAMP_420, kQuality,
                    TJFLAG_NOREALLOC | TJFLAG_FASTDCT);
        tjDecompress2(d, jpeg.data(), size, out.data(), W, W * 4, H, TJPF_BGRX,
                      TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
        ms.push_back(Ms(start, Clock::now()));
    }
    tjDestroy(c);
    tjDestroy(d);
    return Percentile(ms, 0.5);
}

void Share(CQuorixCore& sharer, int fps, int frames, double bareMs) {
    // The frames are made beforehand: the capture itself is not timed.
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(Frame(i));
    {
        std::lock_guard<std::mutex> lock(g_viewer.mu);
        g_viewer.sent.assign(size_t(frames), Clock::time_point{});
        g_viewer.latencyMs.clear();
        g_viewer.completed.clear();
        g_viewer.current = -1;
        g_viewer.area = 0;
    }
    const auto period = std::chrono::microseconds(1000000 / fps);
    auto due = Clock::now();
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t>& pic = pictures[size_t(i) % pictures.size()];
        for (int bit = 0; bit < kMarkBits; ++bit) {
            const uint8_t v = (i >> bit) & 1 ? 255 : 0;
            for (int y = 0; y < kMarkBlock; ++y)
                std::memset(&pic[(size_t(y) * W + size_t(bit) * kMarkBlock) * 4], v, kMarkBlock * 4);
        }
        {
            std::lock_guard<std::mutex> lock(g_viewer.mu);
            g_viewer.sent[size_t(i)] = Clock::now();
        }
        sharer.ASSendShowRect(0, 0, W, H, pic.data());
        due += period;
        std::this_thread::sleep_until(due);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::lock_guard<std::mutex> lock(g_viewer.mu);
    const size_t n = g_viewer.completed.size();
    const double seconds = n > 1 ? Ms(g_viewer.completed.front(), g_viewer.completed.back()) / 1000.0 : 0;
    const double median = Percentile(g_viewer.latencyMs, 0.5);
    std::printf(
        "share %dx%d, every pixel changed, captured at %d fps: %zu of %d frames completed on the canvas, "
        "%.2f fps; capture to canvas: p50 %.1f ms, p99 %.1f ms; bare TurboJPEG encode+decode %.1f ms "
        "(ratio p50/bare %.1f); %d rectangles painted\n",
        W, H, fps, n, frames, seconds > 0 ? double(n - 1) / seconds : 0.0, median,
        Percentile(g_viewer.latencyMs, 0.99), bareMs, bareMs > 0 ? median / bareMs : 0.0, g_viewer.rects);
    g_viewer.rects = 0;
    std::fflush(stdout);
}

}  // namespace

int main() {
    QuorixCore_OnLoad();
    quorix::test::RelayFixture relay;
    quorix::test::ConfServerFixture confA(bench::RoomScript(relay));
    quorix::test::ConfServerFixture confB(bench::RoomScript(relay));
    ST_FUNCLIST quiet{};
    quiet.OnAudioInitialized = [](int, void*) { ++g_known; };
    const ST_FUNCLIST viewerTable = ViewerTable();
    CQuorixCore a;
    CQuorixCore b;
    // The sharing encoder is one per process and belongs to the core set up
    // last: the sharer.
    b.Init("Mac", &viewerTable, nullptr);
    a.Init("Mac", &quiet, nullptr);
    if (bench::RoomLogin(a, confA.port(), "sharer") != 0 ||
        bench::RoomLogin(b, confB.port(), "viewer") != 0) {
        std::printf("login failed\n");
        return 1;
    }
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (g_known.load() < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    a.ASSendStart(0, 1, W, H, 0, 0, W, H, "sharer", "sharer", "sharer", "sharer");
    deadline = Clock::now() + std::chrono::seconds(10);
    while (!g_started && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!g_started) {
        std::printf("the viewer saw no share start\n");
        return 1;
    }
    const double bare = BareJpegMs(20);
    Share(a, 10, 100, bare);
    Share(a, 30, 300, bare);
    a.ASSendStop(0, "sharer", "sharer");
    a.Term();
    b.Term();
    return 0;
}
