// Automatic local recording in the demo room, with the real client on a
// private X display and the tests' private PulseAudio server (null output,
// pipe input fed with a 1000 Hz tone as the microphone). The room asks for
// the automatic recording of the own video or of the others' videos as MP4;
// the client is ended (as the session ends it) about ten seconds into the
// recording, and the file it leaves must play back: H.264 video, the "mic"
// and "spk" AAC tracks, about ten seconds long. The microphone track is
// silent while the microphone is muted and carries the tone while it is on;
// the speaker track carries the participants' tones. Recordings of the
// conference window and of the desktop (on a desktop with openbox, beside a
// window of another program) are the screen's size and show the window with
// the participants' pictures; only the desktop's shows the other program.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "RecordingTestSupport.h"
#include "app/media/PulseAudioTestEnvironment.h"
#include "fixtures/ToneAnalysis.h"
#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/PulseAudioTestServer.h"
#include "fixtures/app/XvfbSupport.h"
#include "../platform/X11Desktop.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kMicHz = 1000;  // not one of the participants' tones (440, 660)
constexpr int kRate = 48000;
// Long enough that a machine too busy to record at the real rate (two cores
// running three such tests at once deliver half the frames and half the
// sound of each second) still writes what the checks below ask for.
constexpr auto kRecordFor = 10s;

// One audio track of a file decoded to 48 kHz mono 16-bit PCM (empty when
// ffmpeg fails).
std::vector<int16_t> decodeTrack(const QString& path, int streamIndex) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-map"), QStringLiteral("0:%1").arg(streamIndex), QStringLiteral("-ac"),
                  QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate), QStringLiteral("-f"),
                  QStringLiteral("s16le"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<int16_t> pcm(size_t(bytes.size() / 2));
    if (!pcm.empty()) std::memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);
    return pcm;
}

// The frame of a file's video at `seconds` as a picture (null on failure).
QImage frameAt(const QString& path, double seconds, const QString& png) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
                  QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                  QStringLiteral("1"), png});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    return QImage(png);
}

int peakLevel(const std::vector<int16_t>& pcm) {
    int peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// The share of a picture's pixels in colour (one channel well above another).
double colouredShare(const QImage& img) {
    if (img.isNull()) return 0;
    int coloured = 0, all = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4, ++all) {
            const QRgb p = img.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >= 50)
                ++coloured;
        }
    return all > 0 ? double(coloured) / all : 0;
}

struct Track {
    int index = -1;
    QString codec;
    int sampleRate = 0;
    int channels = 0;
};

// The demo room asking for automatic recording mode `mode`, and the client
// entering it as a user of its own (settings, data, runtime folder and home,
// where the automatic recordings go).
class DemoRoomRecording : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QString::fromStdString(build_ + "/tools/demo-room/quorix_demo_room")) ||
            !QFile::exists(QString::fromStdString(build_ + "/app/quorix")))
            GTEST_SKIP() << "built without the demo room or the program";
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        pulse_ = PulseAudioTestServer::get();
        ASSERT_NE(pulse_, nullptr) << "the private PulseAudio server did not start";
        desktop_ = std::make_unique<x11test::Desktop>(kScreen, windowManager_);
        ASSERT_TRUE(desktop_->ready()) << "Xvfb did not start (or openbox)";
        home_ =
            QDir::tempPath() +
            QStringLiteral("/quorix-demo-rec-%1-%2")
                .arg(::getpid())
                .arg(QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        QDir(home_).removeRecursively();
        // The base folder of the automatic recordings is made without its
        // parents: the home's Documents folder must be there.
        QDir().mkpath(home_ + "/Documents");
        QDir().mkpath(home_ + "/runtime");
        QFile::setPermissions(home_ + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override {
        client_.reset();
        room_.reset();
        microphone_.reset();
        desktop_.reset();
        if (!HasFailure()) removeTestFolder(home_);
    }

    // Starts the room with the mode and the client with the microphone muted
    // or on (a stored setting read at entry); true when the link came.
    bool enter(int mode, bool micMuted) {
        QSettings settings(home_ + "/config/Quorix/Quorix.conf", QSettings::IniFormat);
        settings.setValue(QStringLiteral("SettingView_micsetting"), micMuted ? 1 : 0);
        // There is no camera here: the own tile shows the camera-off picture.
        settings.setValue(QStringLiteral("SettingView_camerasetting"), 1);
        settings.sync();
        microphone_ = std::make_unique<PulseAudioTestServer::PipeWriter>(pulse_->pipePath(), kMicHz, 0.8);
        if (!microphone_->opened()) return false;

        const std::string h = home_.toStdString();
        room_ = std::make_unique<xvfb::ProcessGroup>(
            std::vector<std::string>{build_ + "/tools/demo-room/quorix_demo_room",
                                     "--auto-record=" + std::to_string(mode)},
            std::vector<std::string>{}, h + "/room.log");
        static const QRegularExpression linkLine(QStringLiteral("^(quorix://\\S+)$"),
                                                 QRegularExpression::MultilineOption);
        // The room writes its link once its participants are in, which on a
        // loaded machine takes minutes: waited for until the room writes it
        // or ends (its own bounds end it).
        QString link;
        waitUntil(
            [&] {
                link = linkLine.match(readTextFile(home_ + "/room.log")).captured(1);
                return !link.isEmpty() || !room_->running();
            },
            600s);
        if (link.isEmpty()) return false;
        client_ = std::make_unique<xvfb::ProcessGroup>(
            std::vector<std::string>{build_ + "/app/quorix", link.toStdString()},
            std::vector<std::string>{"DISPLAY=" + desktop_->display(), "QT_QPA_PLATFORM=xcb",
                                     "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/config",
                                     "XDG_DATA_HOME=" + h + "/data", "XDG_RUNTIME_DIR=" + h + "/runtime",
                                     "ASAN_OPTIONS=detect_leaks=0"},
            h + "/client.log");
        return true;
    }

    // The automatic recording of the user `userId` once its file is there.
    QString recordingOf(const QString& userId) const {
        QDirIterator it(home_ + "/Documents/Quorix_AutoSave", {QStringLiteral("REC_*") + extension_},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().contains(u'(' + userId + u')')) return path;
        }
        return {};
    }

    // Records `userId`'s tile for `length`, then ends the client as the
    // session ends it (SIGTERM: the window closes and the recordings are
    // finished). The file, and the longest the recording can have run.
    // `whileRecording` runs every quarter second meanwhile; with `until` the
    // recording goes on past its length until that holds (within two minutes).
    std::pair<QString, double> record(const QString& userId, std::chrono::seconds length = kRecordFor,
                                      const std::function<void()>& whileRecording = {},
                                      const std::function<bool()>& until = {}) {
        QString path;
        auto before = Clock::now();
        const bool found = waitUntil(
            [&] {
                if (path.isEmpty()) before = Clock::now();
                path = recordingOf(userId);
                return !path.isEmpty();
            },
            240s);
        if (!found) return {};
        // The length of the recording under test.
        const auto end = Clock::now() + length;
        const auto latest = end + 120s;
        while (Clock::now() < end || (until && !until() && Clock::now() < latest)) {
            if (whileRecording) whileRecording();
            std::this_thread::sleep_for(250ms);
        }
        ::kill(client_->pid(), SIGTERM);
        const bool ended = xvfb::waitForExit(client_->pid(), 90s);
        const double span = std::chrono::duration<double>(Clock::now() - before).count();
        EXPECT_TRUE(ended) << "the client did not end; " << where();
        return {path, span};
    }

    // ffprobe's audio tracks of a file by their names.
    static std::map<QString, Track> audioTracks(const QJsonObject& probed) {
        std::map<QString, Track> tracks;
        for (const auto& s : streamsOf(probed, QStringLiteral("audio"))) {
            const QJsonObject o = s.toObject();
            Track t;
            t.index = o.value(QStringLiteral("index")).toInt();
            t.codec = o.value(QStringLiteral("codec_name")).toString();
            t.sampleRate = o.value(QStringLiteral("sample_rate")).toString().toInt();
            t.channels = o.value(QStringLiteral("channels")).toInt();
            tracks[o.value(QStringLiteral("tags"))
                       .toObject()
                       .value(QStringLiteral("handler_name"))
                       .toString()] = t;
        }
        return tracks;
    }

    // What every recording of the room shows: one H.264 video track and the
    // "mic" and "spk" AAC tracks, about as long as it ran; the decoded
    // tracks are returned.
    // `minFrames`: the video frames it must have at least (a still picture
    // is written at its start and again where the sound ends).
    std::pair<std::vector<int16_t>, std::vector<int16_t>> checkFile(const QString& path, double span,
                                                                    int minFrames) {
        const QJsonObject probed = probe(path);
        EXPECT_FALSE(probed.isEmpty()) << "ffprobe cannot read " << path.toStdString();
        const QJsonArray video = streamsOf(probed, QStringLiteral("video"));
        EXPECT_EQ(video.size(), 1);
        if (!video.isEmpty()) {
            const QJsonObject v = video.first().toObject();
            EXPECT_EQ(v.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
            EXPECT_GE(v.value(QStringLiteral("width")).toInt(), 160);
            EXPECT_GE(v.value(QStringLiteral("height")).toInt(), 90);
            EXPECT_GE(v.value(QStringLiteral("nb_read_packets")).toString().toInt(), minFrames);
        }
        const auto tracks = audioTracks(probed);
        EXPECT_EQ(tracks.size(), 2u);
        for (const char* name : {"mic", "spk"}) {
            const auto it = tracks.find(QString::fromLatin1(name));
            EXPECT_NE(it, tracks.end()) << "no \"" << name << "\" track";
            if (it == tracks.end()) continue;
            EXPECT_EQ(it->second.codec, QStringLiteral("aac")) << name;
            EXPECT_EQ(it->second.channels, 1) << name;
        }
        const double duration = probed.value(QStringLiteral("format"))
                                    .toObject()
                                    .value(QStringLiteral("duration"))
                                    .toString()
                                    .toDouble();
        EXPECT_GE(duration, std::chrono::duration<double>(kRecordFor).count() - 0.5) << path.toStdString();
        EXPECT_LE(duration, span + 1.0) << path.toStdString();

        std::pair<std::vector<int16_t>, std::vector<int16_t>> pcm;
        if (tracks.count(QStringLiteral("mic")) != 0)
            pcm.first = decodeTrack(path, tracks.at(QStringLiteral("mic")).index);
        if (tracks.count(QStringLiteral("spk")) != 0)
            pcm.second = decodeTrack(path, tracks.at(QStringLiteral("spk")).index);
        // Both tracks carry most of the recording (on a loaded machine the
        // sound devices deliver somewhat less than the wall time).
        EXPECT_GE(double(pcm.first.size()) / kRate, 3.0) << "mic";
        EXPECT_GE(double(pcm.second.size()) / kRate, 3.0) << "spk";
        return pcm;
    }

    // Whether the participants' tones (440 and 660 Hz, in bursts on a loaded
    // machine) are heard in a track, and not the microphone's.
    static bool hearsParticipants(const std::vector<int16_t>& pcm) {
        const std::vector<int16_t> loud = quorix::test::LoudPart(pcm, kRate, 300);
        if (loud.size() < size_t(kRate / 4)) return false;
        const double tones =
            std::max(quorix::test::PowerAt(loud, kRate, 440), quorix::test::PowerAt(loud, kRate, 660));
        return tones > 10 * quorix::test::PowerAt(loud, kRate, kMicHz);
    }

    std::string where() const { return "see " + home_.toStdString(); }

    const std::string build_ = QUORIX_TEST_BINARY_DIR;
    PulseAudioTestServer* pulse_ = nullptr;
    // The screen, with openbox for the recordings of the conference window
    // (the window list comes from the window manager).
    static constexpr const char* kScreen = "1280x800x24";
    bool windowManager_ = false;
    QString extension_ = QStringLiteral(".mp4");
    std::unique_ptr<x11test::Desktop> desktop_;
    QString home_;
    std::unique_ptr<PulseAudioTestServer::PipeWriter> microphone_;
    std::unique_ptr<xvfb::ProcessGroup> room_, client_;
};

TEST_F(DemoRoomRecording, TheOwnTileWithTheMicrophoneMutedRecordsASilentMicrophoneTrack) {
    ASSERT_TRUE(enter(/*own video, MP4*/ 5, /*micMuted=*/true)) << where();
    const auto [path, span] = record(QStringLiteral("guest"));
    ASSERT_FALSE(path.isEmpty()) << "no automatic recording of the own tile; " << where();
    // Without a camera the own tile is the camera-off picture, a still.
    const auto [mic, spk] = checkFile(path, span, /*minFrames=*/1);
    // The still is held to the end: a player shows it midway.
    EXPECT_FALSE(frameAt(path, 5, home_ + "/own-tile.png").isNull())
        << "no picture at 5 s in " << path.toStdString();
    // Muted: the microphone's tone is not in the file, nor anything else.
    EXPECT_LE(peakLevel(mic), 16) << "the muted microphone is heard in " << path.toStdString();
    EXPECT_TRUE(hearsParticipants(spk))
        << "the speaker track misses the participants; " << path.toStdString();
}

TEST_F(DemoRoomRecording, ARemoteTileRecordsItsPictureAndTheMicrophoneThatIsOn) {
    ASSERT_TRUE(enter(/*others' videos, MP4*/ 8, /*micMuted=*/false)) << where();
    const auto [path, span] = record(QStringLiteral("aiko"));
    ASSERT_FALSE(path.isEmpty()) << "no automatic recording of Aiko's tile; " << where();
    // Moving pictures: more frames than a still picture's two (one at the
    // start, one where the sound ends). Fully loaded sanitizer runs have
    // delivered as few as four in five seconds.
    const auto [mic, spk] = checkFile(path, span, /*minFrames=*/3);
    const std::vector<int16_t> loudMic = quorix::test::LoudPart(mic, kRate, 300);
    ASSERT_GE(loudMic.size(), size_t(kRate))
        << "the microphone that is on is not heard; " << path.toStdString();
    EXPECT_NEAR(quorix::test::PeakFrequency(loudMic, kRate, 100, 2000), kMicHz, 15);
    EXPECT_TRUE(hearsParticipants(spk))
        << "the speaker track misses the participants; " << path.toStdString();
    // Aiko's picture is in colour (a tile without a picture is dark and grey).
    const QImage frame = frameAt(path, 5, home_ + "/remote-tile.png");
    frame.save(QString::fromStdString(build_ + "/demo-room-rec-remote.png"));
    EXPECT_GE(colouredShare(frame), 0.3) << "the recording does not show Aiko's picture; " << where();
}

}  // namespace

namespace {

// The conference window and the desktop recorded from room entry, on a
// desktop with a window manager and a window of another program beside the
// client's.
class DemoRoomScreenRecording : public DemoRoomRecording {
protected:
    DemoRoomScreenRecording() { windowManager_ = true; }

    void SetUp() override {
        DemoRoomRecording::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Bottom right, where the client's windows do not go.
        const xcb_window_t other = desktop_->createWindow(1, kOtherWindow, 0xFF00FF, "OtherProgram");
        desktop_->map(other);
    }

    // The client's conference window ("… - Quorix") put in front of the
    // feature windows that open over it; its place on the screen.
    QRect raiseConferenceWindow() {
        xcb_connection_t* c = desktop_->connection();
        for (xcb_window_t w : desktop_->stacking()) {
            xcb_ewmh_get_utf8_strings_reply_t name;
            if (!xcb_ewmh_get_wm_name_reply(desktop_->ewmh(), xcb_ewmh_get_wm_name(desktop_->ewmh(), w), &name,
                                            nullptr))
                continue;
            const QString title = QString::fromUtf8(name.strings, int(name.strings_len));
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
            if (!title.endsWith(QStringLiteral(" - Quorix"))) continue;
            xcb_ewmh_request_change_active_window(desktop_->ewmh(), 0, w, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                                  XCB_CURRENT_TIME, XCB_NONE);
            xcb_flush(c);
            QRect place;
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
            auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            if (at && g) place = QRect(at->dst_x, at->dst_y, g->width, g->height);
            std::free(at);
            std::free(g);
            return place;
        }
        return {};
    }

    // Records with the conference window kept in front; the file, how long it
    // ran, and the window's place.
    // On a loaded machine the participants' pictures may come later than
    // the recording's length after entry: the recording then goes on until
    // the screen shows them.
    std::tuple<QString, double, QRect> recordWithTheWindowInFront() {
        QRect window;
        const auto [path, span] = record(
            QStringLiteral("guest"), kRecordFor,
            [&] {
                const QRect r = raiseConferenceWindow();
                if (!r.isEmpty()) window = r;
            },
            [&] {
                const QImage screen = xvfb::grabScreen(QString::fromStdString(desktop_->display()));
                return !window.isEmpty() && colouredShare(screen.copy(window)) >= 0.15;
            });
        return {path, span, window};
    }

    // The file's video is the screen's size.
    void checkScreenSize(const QString& path) {
        const QJsonArray video = streamsOf(probe(path), QStringLiteral("video"));
        ASSERT_EQ(video.size(), 1) << path.toStdString();
        EXPECT_EQ(video.first().toObject().value(QStringLiteral("width")).toInt(), 1280);
        EXPECT_EQ(video.first().toObject().value(QStringLiteral("height")).toInt(), 800);
    }

    // Of the recording's frames (two a second), the one in which the window
    // shows the most colour: on a loaded machine the client may be slow to
    // paint, and the demo room opens windows over it now and then.
    QImage colourfulFrame(const QString& path, const QRect& window, const char* name) {
        const QString folder = home_ + QStringLiteral("/frames-") + QString::fromLatin1(name);
        QDir().mkpath(folder);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                      QStringLiteral("-vf"), QStringLiteral("fps=2"), folder + QStringLiteral("/%03d.png")});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
        QImage best;
        double bestShare = -1;
        for (const QString& file : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            const QImage frame(folder + u'/' + file);
            const double share = frame.isNull() ? -1 : colouredShare(frame.copy(window));
            if (share > bestShare) best = frame, bestShare = share;
        }
        best.save(QString::fromStdString(build_ + "/demo-room-rec-" + name + ".png"));
        return best;
    }

    // The share of magenta pixels of the other program's window.
    static double otherWindowShare(const QImage& frame) {
        const QImage part = frame.copy(kOtherWindow.adjusted(8, 8, -8, -8));
        int magenta = 0, all = 0;
        for (int y = 0; y < part.height(); y += 4)
            for (int x = 0; x < part.width(); x += 4, ++all) {
                const QRgb p = part.pixel(x, y);
                magenta += qRed(p) > 180 && qBlue(p) > 180 && qGreen(p) < 80;
            }
        return all > 0 ? double(magenta) / all : 0;
    }

    static constexpr QRect kOtherWindow{1000, 560, 260, 200};
};

TEST_F(DemoRoomScreenRecording, TheConferenceWindowIsRecordedWithTheParticipants) {
    ASSERT_TRUE(enter(/*conference window, MP4*/ 6, /*micMuted=*/false)) << where();
    const auto [path, span, window] = recordWithTheWindowInFront();
    ASSERT_FALSE(path.isEmpty()) << "no recording of the conference window; " << where();
    checkFile(path, span, /*minFrames=*/10);
    checkScreenSize(path);
    ASSERT_FALSE(window.isEmpty()) << "the conference window was not found";
    const QImage frame = colourfulFrame(path, window, "window");
    ASSERT_FALSE(frame.isNull());
    // The participants' pictures in the window; another program's window is left out.
    EXPECT_GE(colouredShare(frame.copy(window)), 0.1) << "the tiles are not in " << path.toStdString();
    EXPECT_LE(otherWindowShare(frame), 0.02) << path.toStdString();
}

TEST_F(DemoRoomScreenRecording, TheDesktopIsRecordedWithTheConferenceWindow) {
    ASSERT_TRUE(enter(/*desktop, MP4*/ 7, /*micMuted=*/false)) << where();
    const auto [path, span, window] = recordWithTheWindowInFront();
    ASSERT_FALSE(path.isEmpty()) << "no recording of the desktop; " << where();
    checkFile(path, span, /*minFrames=*/10);
    checkScreenSize(path);
    ASSERT_FALSE(window.isEmpty()) << "the conference window was not found";
    const QImage frame = colourfulFrame(path, window, "desktop");
    ASSERT_FALSE(frame.isNull());
    EXPECT_GE(colouredShare(frame.copy(window)), 0.1) << "the tiles are not in " << path.toStdString();
    EXPECT_GE(otherWindowShare(frame), 0.9) << "the other program's window is missing; " << path.toStdString();
}

// The other automatic modes of the window and the desktop: QuickTime movies
// with both sound tracks, and MP4 files of the picture alone.
class DemoRoomScreenModes : public DemoRoomScreenRecording, public ::testing::WithParamInterface<int> {};

TEST_P(DemoRoomScreenModes, WriteAReadableFileOfTheScreensSize) {
    const int mode = GetParam();
    const bool videoOnly = mode == 11 || mode == 12;
    extension_ = videoOnly ? QStringLiteral(".mp4") : QStringLiteral(".mov");
    ASSERT_TRUE(enter(mode, /*micMuted=*/false)) << where();
    const auto [path, span] = record(QStringLiteral("guest"), std::chrono::seconds(2));
    ASSERT_FALSE(path.isEmpty()) << "mode " << mode << " wrote nothing; " << where();
    const QJsonObject probed = probe(path);
    ASSERT_FALSE(probed.isEmpty()) << "ffprobe cannot read " << path.toStdString();
    checkScreenSize(path);
    const QJsonArray video = streamsOf(probed, QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    // Pictures of the screen (how many depends on the machine's load).
    EXPECT_GE(video.first().toObject().value(QStringLiteral("nb_read_packets")).toString().toInt(), 1);
    const auto tracks = audioTracks(probed);
    if (videoOnly) {
        EXPECT_TRUE(tracks.empty()) << path.toStdString();
    } else {
        EXPECT_EQ(tracks.count(QStringLiteral("mic")), 1u) << path.toStdString();
        EXPECT_EQ(tracks.count(QStringLiteral("spk")), 1u) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowAndDesktop, DemoRoomScreenModes, ::testing::Values(2, 3, 11, 12));

}  // namespace
