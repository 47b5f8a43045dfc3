// The whole client in a room: the demo room with 2, 4 and 8 scripted
// participants (640 x 480 at 15 pictures a second each), the real client
// program joined through the room's link on a private Xvfb display. For each
// room size it reports
//   - the client's CPU (user + system time of the process and its threads) in
//     % of one core over a steady window after the first remote picture
//     (the whole client: the room's shared document, shared screen,
//     questionnaires and chat included, and its sound, played into a null
//     output of a private sound server);
//   - its resident memory at the end of that window;
//   - the time from launch to the first remote picture on the screen (the
//     participants' moving yellow square seen in the conference window, with
//     the room's other windows moved off it), min / median
//     / max over several launches;
//   - when the client's log says it is in the room (median), and the wait
//     from there to the first remote picture: the senders start a key frame
//     every 5 s and pictures before a viewer's first key frame cannot be shown;
// and, in the same run, the bare anchor: the same number of streams (the same
// pattern coded with the same encoder) decoded with libavcodec, converted with
// libswscale and painted with a bare QPainter::drawImage into widgets of the
// client's tile size, timed at 15 pictures a second per stream.
//
//   bench_client_room [seconds=60] [launches=5] [sizes=2,4,8] [many=0|1] [build=DIR] [client=PATH]
// many=1 measures many-meeting rooms instead (the demo room's many=N: N
// participants present from the start, the speakers' grid beside the
// participants' grid); build names the configured tree with app/quorix and tools/demo-room
// (default: this program's tree), client another client program to measure
// in that room. Run it on an otherwise quiet machine.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "fixtures/ClientProcess.h"
#include "fixtures/VideoPattern.h"
#include "fixtures/app/PulseAudioTestServer.h"
#include "fixtures/app/XvfbSupport.h"
#include "video/H264Encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorix::test::ClientProcess;
constexpr int kWidth = 640, kHeight = 480, kFps = 15;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// CPU seconds (user + system) of a process, all its threads.
double processCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory in MB.
double residentMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The participants' moving square is (230, 220, 60); each tile shows one.
struct Seen {
    int squarePixels = 0;
    QRect box;  // the squares' bounding box
};
Seen seeSquares(const QImage& shot) {
    Seen seen;
    for (int y = 0; y < shot.height(); y += 2) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb p = row[x];
            if (std::abs(qRed(p) - 230) < 25 && std::abs(qGreen(p) - 220) < 25 && qBlue(p) < 110) {
                ++seen.squarePixels;
                seen.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return seen;
}

// Moves the room's other top-level windows (the shared document, the shared
// screen, the questionnaire and the chat, whose pictures may show the same
// yellow) that overlap the conference window (titled after the room) off the
// screen, to its right: there is no window manager to keep them apart.
// Answers the conference window's place (none while there is none) and
// whether a window was moved, whose pixels may then stay on the conference
// window until the client has repainted it.
struct Cleared {
    std::optional<QRect> conference;
    bool moved = false;
};
Cleared clearConferenceWindow(const QString& display) {
    Cleared result;
    const std::optional<QRect> conference = xvfb::windowTitled(display, QStringLiteral(" - Quorix"));
    if (!conference) return result;
    result.conference = conference;
    const std::string name = display.toStdString();
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    if (c == nullptr || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return result;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attrs =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable =
                attrs != nullptr && attrs->map_state == XCB_MAP_STATE_VIEWABLE && !attrs->override_redirect;
            std::free(attrs);
            if (!viewable) continue;
            xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            if (g == nullptr) continue;
            const QRect place(g->x, g->y, g->width, g->height);
            std::free(g);
            if (place == *conference || !place.intersects(*conference)) continue;
            const uint32_t x = screen->width_in_pixels;
            xcb_configure_window(c, children[i], XCB_CONFIG_WINDOW_X, &x);
            result.moved = true;
        }
        std::free(tree);
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return result;
}

// The conference window as the screen shows it, with the room's other
// windows moved away; null while there is none, or while a window moved
// away may still show on it (the client repaints within `repaintMs`).
QImage conferenceWindow(const QString& display, int repaintMs) {
    const Cleared cleared = clearConferenceWindow(display);
    const std::optional<QRect> rect = cleared.conference;
    if (!rect || rect->width() < 300 || rect->height() < 200) return {};
    if (cleared.moved) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(repaintMs, 500)));
        if (clearConferenceWindow(display).moved) return {};
    } else if (repaintMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(repaintMs));
    }
    return xvfb::grabScreen(display).copy(*rect);
}

// When the client's log says it has entered the room, in milliseconds since
// the epoch; -1 while it does not say so.
qint64 loggedInAt(const QString& home) {
    QFile log(home + QStringLiteral("/data/com.quorix.Quorix/Log/log.txt"));
    if (!log.open(QIODevice::ReadOnly)) return -1;
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine());
        // "[2026-01-02 03:04:05.678], INF, Mo, Login process end."
        if (!line.contains(QStringLiteral("Login process end.")) || line.size() < 25) continue;
        const QDateTime at =
            QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return at.isValid() ? at.toMSecsSinceEpoch() : -1;
    }
    return -1;
}

struct ClientRun {
    double firstPicture = -1;  // seconds from launch, -1: none seen
    double loggedIn = -1;      // seconds from launch to entering the room, -1: not told
    double cpuPercent = 0;
    double rssMb = 0;
};

ClientRun runClient(const std::string& build, const std::string& program, const QString& display,
                    int participants, bool many, int seconds) {
    ClientRun run;
    ClientProcess room(build + "/tools/demo-room/quorix_demo_room",
                       {(many ? "many=" : "participants=") + std::to_string(participants)});
    const std::string link = room.waitLine("quorix://", 60000);
    if (link.empty()) {
        std::fprintf(stderr, "the demo room gave no link\n");
        return run;
    }
    QTemporaryDir home;
    const std::string h = home.path().toStdString();
    QDir().mkpath(home.path() + "/run");
    ::chmod((h + "/run").c_str(), 0700);
    xvfb::ProcessGroup client(
        {program, link},
        {"DISPLAY=" + display.toStdString(), "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + h + "/config",
         "XDG_DATA_HOME=" + h + "/data", "XDG_RUNTIME_DIR=" + h + "/run", "HOME=" + h},
        h + "/client.log");
    const auto launched = Clock::now();
    const qint64 launchedAt = QDateTime::currentMSecsSinceEpoch();
    while (secondsSince(launched) < 30 && client.running()) {
        const QImage window = conferenceWindow(display, 0);
        if (!window.isNull() && seeSquares(window).squarePixels > 60) {
            run.firstPicture = secondsSince(launched);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The log is written as the client goes; its line may lag the picture.
    for (const auto asked = Clock::now(); run.firstPicture >= 0 && secondsSince(asked) < 5;) {
        const qint64 at = loggedInAt(home.path());
        if (at >= 0) {
            run.loggedIn = double(at - launchedAt) / 1000.0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (seconds > 0 && run.firstPicture >= 0) {
        // Every participant's stream settles (its next key frame) first.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        const double cpu0 = processCpu(client.pid());
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        run.cpuPercent = 100.0 * (processCpu(client.pid()) - cpu0) / secondsSince(t0);
        run.rssMb = residentMb(client.pid());
        // The squares move and may be cut by a tile's edge or its name: the
        // grab that shows most of them.
        QImage shot;
        int most = -1;
        for (int g = 0; g < 6; ++g) {
            const QImage grab = conferenceWindow(display, 250);
            const int seen = grab.isNull() ? -1 : seeSquares(grab).squarePixels;
            if (seen > most) most = seen, shot = grab;
        }
        shot.save(QString::fromStdString(build + (many ? "/bench-client-room-many-" : "/bench-client-room-") +
                                         std::to_string(participants) + ".png"));
    }
    client.stop();
    ::kill(room.pid(), SIGTERM);
    room.finish();
    return run;
}

// One coded stream: the participant's pattern, key frame every 5 s.
std::vector<std::vector<uint8_t>> codedStream(int frames) {
    CH264Encoder encoder;
    std::vector<std::vector<uint8_t>> out;
    for (int f = 0; f < frames; ++f) {
        const std::vector<uint8_t> rgb = MakeVideoPattern(kWidth, kHeight, f);
        const int n = encoder.Encode(rgb.data(), kWidth, kHeight, kWidth, kHeight, 64000, kFps, 0,
                                     f % (5 * kFps) == 0, 0);
        if (n <= 0) continue;
        std::vector<uint8_t> packet(size_t(n) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        encoder.GetEncodeBuffer(packet.data());
        packet.resize(size_t(n));
        out.push_back(std::move(packet));
    }
    return out;
}

class AnchorTile : public QWidget {
public:
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), picture);
    }
};

struct AnchorStream {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    AnchorTile tile;
    size_t next = 0;
};

struct AnchorRun {
    double cpuPercent = 0;
    double rssMb = 0;
};

// Runs the event loop for a while, sleeping between events. (Processing
// events with a time limit never waits for them: it would spin and count
// the spinning as the anchor's work.)
void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

AnchorRun runAnchor(int streams, QSize tileSize, int seconds,
                    const std::vector<std::vector<uint8_t>>& coded) {
    const double rss0 = residentMb(::getpid());
    std::vector<std::unique_ptr<AnchorStream>> all;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    for (int i = 0; i < streams; ++i) {
        auto s = std::make_unique<AnchorStream>();
        s->context = avcodec_alloc_context3(codec);
        avcodec_open2(s->context, codec, nullptr);
        s->frame = av_frame_alloc();
        s->packet = av_packet_alloc();
        s->tile.resize(tileSize);
        s->tile.move(20 + (i % 4) * (tileSize.width() + 4), 20 + (i / 4) * (tileSize.height() + 4));
        s->tile.show();
        all.push_back(std::move(s));
    }
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (auto& s : all) {
            const std::vector<uint8_t>& data = coded[s->next++ % coded.size()];
            s->packet->data = const_cast<uint8_t*>(data.data());
            s->packet->size = int(data.size());
            if (avcodec_send_packet(s->context, s->packet) < 0) continue;
            if (avcodec_receive_frame(s->context, s->frame) != 0) continue;
            if (s->tile.picture.size() != QSize(s->frame->width, s->frame->height))
                s->tile.picture = QImage(s->frame->width, s->frame->height, QImage::Format_RGB32);
            s->sws = sws_getCachedContext(s->sws, s->frame->width, s->frame->height,
                                          AVPixelFormat(s->frame->format), s->frame->width, s->frame->height,
                                          AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* dst[1] = {s->tile.picture.bits()};
            const int dstStride[1] = {int(s->tile.picture.bytesPerLine())};
            sws_scale(s->sws, s->frame->data, s->frame->linesize, 0, s->frame->height, dst, dstStride);
            s->tile.update();
        }
    });
    tick.start(1000 / kFps);
    // The same settling as the client's.
    runEventsFor(2000);
    rusage r0{}, r1{};
    ::getrusage(RUSAGE_SELF, &r0);
    const auto t0 = Clock::now();
    runEventsFor(seconds * 1000);
    ::getrusage(RUSAGE_SELF, &r1);
    const double cpu =
        double(r1.ru_utime.tv_sec - r0.ru_utime.tv_sec + r1.ru_stime.tv_sec - r0.ru_stime.tv_sec) +
        double(r1.ru_utime.tv_usec - r0.ru_utime.tv_usec + r1.ru_stime.tv_usec - r0.ru_stime.tv_usec) / 1e6;
    AnchorRun run;
    run.cpuPercent = 100.0 * cpu / secondsSince(t0);
    run.rssMb = residentMb(::getpid()) - rss0;
    tick.stop();
    for (auto& s : all) {
        sws_freeContext(s->sws);
        av_packet_free(&s->packet);
        av_frame_free(&s->frame);
        avcodec_free_context(&s->context);
    }
    return run;
}

std::string ownBuildTree() {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, size_t(std::max<ssize_t>(n, 0)));
    path = path.substr(0, path.rfind('/'));  // .../bench
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60, launches = 5;
    bool many = false;
    std::vector<int> sizes{2, 4, 8};
    std::string build = ownBuildTree();
    std::string program;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        const std::string key = a.substr(0, eq), value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (key == "seconds")
            seconds = std::max(1, std::atoi(value.c_str()));
        else if (key == "launches")
            launches = std::max(1, std::atoi(value.c_str()));
        else if (key == "build")
            build = value;
        else if (key == "client")
            program = value;
        else if (key == "many" && (value == "0" || value == "1"))
            many = value == "1";
        else if (key == "sizes") {
            sizes.clear();
            std::istringstream list(value);
            for (std::string n; std::getline(list, n, ',');) sizes.push_back(std::atoi(n.c_str()));
        } else {
            std::fprintf(
                stderr,
                "usage: %s [seconds=60] [launches=5] [sizes=2,4,8] [many=0|1] [build=DIR] [client=PATH]\n",
                argv[0]);
            return 2;
        }
    }
    if (program.empty()) program = build + "/app/quorix";
    // The client plays the room's sound into a null output of a private sound
    // server (PULSE_SERVER reaches the clients through the environment); a
    // recorder of that output keeps the server from ending while idle.
    PulseAudioTestServer* pulse = PulseAudioTestServer::get();
    if (pulse == nullptr) {
        std::fprintf(stderr, "the private PulseAudio server did not start\n");
        return 1;
    }
    std::optional<xvfb::ProcessGroup> listener;
    listener.emplace(
        std::vector<std::string>{"parec",
                                 std::string("--device=") + PulseAudioTestServer::kOutput + ".monitor",
                                 "--raw", "/dev/null"},
        std::vector<std::string>{}, pulse->folder().toStdString() + "/parec.log");
    xvfb::Server server(QStringLiteral("1280x800x24"));
    if (server.display().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::string display = server.display().toStdString();
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);

    const std::vector<std::vector<uint8_t>> coded = codedStream(10 * kFps);
    std::printf(
        "| %sremote participants | client CPU %% of one core | anchor CPU %% | client / anchor | "
        "client RSS MB | first picture s (min / median / max) | in the room s (median) | "
        "in the room to first picture s (min / median / max) |\n|---|---|---|---|---|---|---|---|\n",
        many ? "many-meeting room: " : "");
    std::fflush(stdout);
    for (int n : sizes) {
        ClientRun steady;
        std::vector<double> firsts, entered, waits;
        for (int l = 0; l < launches; ++l) {
            const ClientRun r = runClient(build, program, server.display(), n, many, l == 0 ? seconds : 0);
            if (l == 0) steady = r;
            if (r.firstPicture >= 0) firsts.push_back(r.firstPicture);
            if (r.firstPicture >= 0 && r.loggedIn >= 0) {
                entered.push_back(r.loggedIn);
                waits.push_back(r.firstPicture - r.loggedIn);
            }
        }
        for (std::vector<double>* v : {&firsts, &entered, &waits}) std::sort(v->begin(), v->end());
        const auto median = [](const std::vector<double>& v) { return v.empty() ? -1 : v[v.size() / 2]; };
        const auto low = [](const std::vector<double>& v) { return v.empty() ? -1 : v.front(); };
        const auto high = [](const std::vector<double>& v) { return v.empty() ? -1 : v.back(); };
        // The anchor's tiles take the size the client's tiles had: the squares'
        // share of a 640 x 480 picture (a quarter of its height) in the grab.
        QSize tile(320, 240);
        const QImage shot(QString::fromStdString(build +
                                                 (many ? "/bench-client-room-many-" : "/bench-client-room-") +
                                                 std::to_string(n) + ".png"));
        if (!shot.isNull()) {
            const Seen seen = seeSquares(shot);
            const double scale = std::sqrt(double(seen.squarePixels) * 4 / std::max(1, n)) / (kHeight / 4.0);
            if (scale > 0.05) tile = QSize(int(kWidth * scale), int(kHeight * scale));
        }
        const AnchorRun anchor = runAnchor(n, tile, seconds, coded);
        std::printf(
            "| %d | %.1f | %.1f (%dx%d tiles, +%.0f MB) | %.2f | %.0f | %.2f / %.2f / %.2f (%zu of %d) | "
            "%.2f | "
            "%.2f / %.2f / %.2f |\n",
            n, steady.cpuPercent, anchor.cpuPercent, tile.width(), tile.height(), anchor.rssMb,
            anchor.cpuPercent > 0 ? steady.cpuPercent / anchor.cpuPercent : 0.0, steady.rssMb, low(firsts),
            median(firsts), high(firsts), firsts.size(), launches, median(entered), low(waits), median(waits),
            high(waits));
        std::fflush(stdout);
    }
    listener.reset();
    PulseAudioTestServer::shutdown();
    return 0;
}
