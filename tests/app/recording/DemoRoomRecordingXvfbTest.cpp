// Automatic local recording in the demo room, with the real client on a
// private X display and the tests' private PulseAudio server (null output,
// pipe input fed with a 1000 Hz tone as the microphone). The room asks for
// the automatic recording of the own video or of the others' videos as MP4;
// the client is ended (as the session ends it) about five seconds into the
// recording, and the file it leaves must play back: H.264 video, the "mic"
// and "spk" AAC tracks, about five seconds long. The microphone track is
// silent while the microphone is muted and carries the tone while it is on;
// the speaker track carries the participants' tones.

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
#include <vector>

#include "RecordingTestSupport.h"
#include "app/media/PulseAudioTestEnvironment.h"
#include "fixtures/ToneAnalysis.h"
#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/PulseAudioTestServer.h"
#include "fixtures/app/XvfbSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kMicHz = 1000;  // not one of the participants' tones (440, 660)
constexpr int kRate = 48000;
constexpr auto kRecordFor = 5s;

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
        ASSERT_FALSE(server_.display().isEmpty()) << "Xvfb did not start";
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
        if (!HasFailure()) QDir(home_).removeRecursively();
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
        QString link;
        if (!waitUntil(
                [&] {
                    link = linkLine.match(readTextFile(home_ + "/room.log")).captured(1);
                    return !link.isEmpty();
                },
                60s))
            return false;
        client_ = std::make_unique<xvfb::ProcessGroup>(
            std::vector<std::string>{build_ + "/app/quorix", link.toStdString()},
            std::vector<std::string>{"DISPLAY=" + server_.display().toStdString(), "QT_QPA_PLATFORM=xcb",
                                     "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/config",
                                     "XDG_DATA_HOME=" + h + "/data", "XDG_RUNTIME_DIR=" + h + "/runtime",
                                     "ASAN_OPTIONS=detect_leaks=0"},
            h + "/client.log");
        return true;
    }

    // The automatic recording of the user `userId` once its file is there.
    QString recordingOf(const QString& userId) const {
        QDirIterator it(home_ + "/Documents/Quorix_AutoSave", {QStringLiteral("REC_*.mp4")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().contains(u'(' + userId + u')')) return path;
        }
        return {};
    }

    // Records about five seconds of `userId`'s tile, then ends the client as
    // the session ends it (SIGTERM: the window closes and the recordings are
    // finished). The file, and the longest the recording can have run.
    std::pair<QString, double> recordFiveSeconds(const QString& userId) {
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
        std::this_thread::sleep_for(kRecordFor);  // the length of the recording under test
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
        EXPECT_GE(duration, 4.5) << path.toStdString();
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
    xvfb::Server server_;
    QString home_;
    std::unique_ptr<PulseAudioTestServer::PipeWriter> microphone_;
    std::unique_ptr<xvfb::ProcessGroup> room_, client_;
};

TEST_F(DemoRoomRecording, TheOwnTileWithTheMicrophoneMutedRecordsASilentMicrophoneTrack) {
    ASSERT_TRUE(enter(/*own video, MP4*/ 5, /*micMuted=*/true)) << where();
    const auto [path, span] = recordFiveSeconds(QStringLiteral("guest"));
    ASSERT_FALSE(path.isEmpty()) << "no automatic recording of the own tile; " << where();
    // Without a camera the own tile is the camera-off picture, a still.
    const auto [mic, spk] = checkFile(path, span, /*minFrames=*/1);
    // The still is held to the end: a player shows it midway.
    EXPECT_FALSE(frameAt(path, 2.5, home_ + "/own-tile.png").isNull())
        << "no picture at 2.5 s in " << path.toStdString();
    // Muted: the microphone's tone is not in the file, nor anything else.
    EXPECT_LE(peakLevel(mic), 16) << "the muted microphone is heard in " << path.toStdString();
    EXPECT_TRUE(hearsParticipants(spk))
        << "the speaker track misses the participants; " << path.toStdString();
}

TEST_F(DemoRoomRecording, ARemoteTileRecordsItsPictureAndTheMicrophoneThatIsOn) {
    ASSERT_TRUE(enter(/*others' videos, MP4*/ 8, /*micMuted=*/false)) << where();
    const auto [path, span] = recordFiveSeconds(QStringLiteral("aiko"));
    ASSERT_FALSE(path.isEmpty()) << "no automatic recording of Aiko's tile; " << where();
    // Moving pictures: a frame every half second at least.
    const auto [mic, spk] = checkFile(path, span, /*minFrames=*/10);
    const std::vector<int16_t> loudMic = quorix::test::LoudPart(mic, kRate, 300);
    ASSERT_GE(loudMic.size(), size_t(kRate))
        << "the microphone that is on is not heard; " << path.toStdString();
    EXPECT_NEAR(quorix::test::PeakFrequency(loudMic, kRate, 100, 2000), kMicHz, 15);
    EXPECT_TRUE(hearsParticipants(spk))
        << "the speaker track misses the participants; " << path.toStdString();
    // Aiko's picture is in colour (a tile without a picture is dark and grey).
    const QImage frame = frameAt(path, 2.5, home_ + "/remote-tile.png");
    frame.save(QString::fromStdString(build_ + "/demo-room-rec-remote.png"));
    EXPECT_GE(colouredShare(frame), 0.3) << "the recording does not show Aiko's picture; " << where();
}

}  // namespace
