// The running program's settings window in the demo room, under the tests'
// private PulseAudio server with a second null output at 44.1 kHz (the server
// converts the room's 48 kHz stream for it, so it is no device "below the
// room's rate" and the program enters without the device alert): the program itself
// (QuorixApplication with the room's launch link) joins, the room records the
// own tile automatically, and the user chooses the speaker in the real
// settings window while the recording runs. The room's tones must come out of
// the chosen output, then out of the system's default again once "use the
// system device" is chosen, and the recording's speaker track must cover the
// whole recording.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "app/docshare/DocShareWindowTestSupport.h"
#include "app/media/PulseAudioTestEnvironment.h"
#include "app/recording/RecordingTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/StartViewController.h"
#include "fixtures/app/AppTestSupport.h"
#include "fixtures/app/PulseAudioTestServer.h"
#include "fixtures/app/RecordedTone.h"
#include "fixtures/app/XvfbSupport.h"
#include "platform/Localization.h"
#include "platform/PulseAudioConnection.h"
#include "platform/UserDefaults.h"
#include "recording/RecordingManager.h"
#include "services/LogFileManager.h"
#include "startup/QuorixApplication.h"
#include "ui/AlertWindow.h"
#include "ui/CommonAlert.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSecondOutput = "quorix_test_second_out";
constexpr const char* kSecondOutputName = "SecondOutput";
constexpr double kRoomSettingsMicHz = 1000;  // not one of the participants' tones (440, 660)

bool isParticipantTone(int hz) { return std::abs(hz - 440) <= 10 || std::abs(hz - 660) <= 10; }

// One audio track of a file decoded to 48 kHz mono 16-bit samples.
std::vector<int16_t> decodedTrack(const QString& path, int streamIndex) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-map"), QStringLiteral("0:%1").arg(streamIndex), QStringLiteral("-ac"),
                  QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"),
                  QStringLiteral("s16le"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<int16_t> pcm(size_t(bytes.size() / 2));
    if (!pcm.empty()) std::memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);
    return pcm;
}

class RoomDeviceSettings : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QString::fromStdString(build_ + "/tools/demo-room/quorix_demo_room")))
            GTEST_SKIP() << "built without the demo room";
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            GTEST_SKIP() << "ffmpeg or parec is not installed";
        // The room shares a document: the program's web engine runs in this process.
        ensureDocShareApplication();
        pulse_ = PulseAudioTestServer::get();
        ASSERT_NE(pulse_, nullptr) << "the private PulseAudio server did not start";
        second_ = PulseAudioConnection::shared().loadModule(
            QStringLiteral("module-null-sink"),
            QStringLiteral("sink_name=%1 rate=44100 channels=1 sink_properties=device.description=%2")
                .arg(kSecondOutput, kSecondOutputName));
        ASSERT_TRUE(second_.has_value());
        LogFileManager::resetForTesting();
        // No camera here: the own tile is the camera-off picture.
        UserDefaults::standard().setInteger(QStringLiteral("SettingView_camerasetting"), 1);
        QDir().mkpath(home_.path() + "/Documents");  // the automatic recordings' base folder
        microphone_ = std::make_unique<PulseAudioTestServer::PipeWriter>(pulse_->pipePath(), kRoomSettingsMicHz, 0.8);
        ASSERT_TRUE(microphone_->opened());
    }
    void TearDown() override {
        if (app_) {
            app_->controller()->loginManager()->logout(false);
            app_->willTerminate();
        }
        app_.reset();
        recorders_.clear();
        room_.reset();
        microphone_.reset();
        if (second_) PulseAudioConnection::shared().unloadModule(*second_);
        LogFileManager::resetForTesting();
    }

    // Starts the room (automatic recording of the own video as MP4) and the
    // program with its link; true once the program is in the room.
    bool enter() {
        const std::string folder = home_.path().toStdString();
        room_ = std::make_unique<xvfb::ProcessGroup>(
            std::vector<std::string>{build_ + "/tools/demo-room/quorix_demo_room", "--auto-record=5"},
            std::vector<std::string>{}, folder + "/room.log");
        static const QRegularExpression linkLine(QStringLiteral("^(quorix://\\S+)$"),
                                                 QRegularExpression::MultilineOption);
        // The room writes its link once its participants are in, which on a
        // loaded machine takes minutes: waited for until the room writes it
        // or ends (its own bounds end it).
        QString link;
        processEventsUntil(
            [&] {
                link = linkLine.match(readAll(home_.path() + "/room.log")).captured(1);
                return !link.isEmpty() || !room_->running();
            },
            600000);
        if (link.isEmpty()) return false;
        // What each output plays, recorded from its monitor.
        for (const char* sink : {PulseAudioTestServer::kOutput, kSecondOutput})
            recorders_.push_back(std::make_unique<xvfb::ProcessGroup>(
                std::vector<std::string>{"parec", std::string("--device=") + sink + ".monitor", "--raw",
                                         "--rate=48000", "--channels=1", "--format=s16le",
                                         folder + "/" + sink + ".raw"},
                std::vector<std::string>{}, folder + "/" + sink + ".log"));
        app_ = std::make_unique<QuorixApplication>(QStringList{"quorix", link});
        app_->start();
        StartViewController* c = app_->controller();
        return processEventsUntil(
            [&] { return c->headerView() != nullptr && c->loginManager()->status() == LOGIN_STATUS_LOGGED_IN; },
            120000);
    }

    // What the outputs played lately and where the program plays, for a failure's message.
    std::string state() const {
        const AudioInfo info = app_->controller()->loginManager()->audioManager()->audioInfo();
        QString text;
        for (const char* sink : {PulseAudioTestServer::kOutput, kSecondOutput})
            text += QStringLiteral("%1: %2 bytes, tone %3 Hz; ")
                        .arg(QString::fromLatin1(sink))
                        .arg(QFileInfo(played(sink)).size())
                        .arg(recentTone(played(sink), 2));
        text += QStringLiteral("playing on %1").arg(info.currentOutputDeviceUid.value_or(QStringLiteral("none")));
        return text.toStdString();
    }
    static QString readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString played(const char* sink) const { return home_.path() + "/" + sink + ".raw"; }
    // Whether the participants are heard at `sink` (and, when `only`, nowhere else).
    bool heardAt(const char* sink, bool only) const {
        if (!isParticipantTone(recentTone(played(sink), 2))) return false;
        if (!only) return true;
        for (const char* other : {PulseAudioTestServer::kOutput, kSecondOutput})
            if (std::strcmp(other, sink) != 0 && recentTone(played(other), 2) != 0) return false;
        return true;
    }

    // The automatic recording of the own tile once its file is there.
    QString ownRecording() const {
        QDirIterator it(home_.path() + "/Documents/Quorix_AutoSave", {QStringLiteral("REC_*.mp4")},
                        QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    // Opens the settings window from the Preferences menu item, chooses the
    // speaker entry `name` and presses OK.
    void chooseSpeaker(const QString& name) {
        Window* window = app_->controller()->window();
        QMenuBar* bar = window->layout()->menuBar() ? qobject_cast<QMenuBar*>(window->layout()->menuBar()) : nullptr;
        ASSERT_NE(bar, nullptr);
        QAction* preferences = nullptr;
        for (QAction* top : bar->actions())
            if (top->menu())
                for (QAction* item : top->menu()->actions())
                    if (item->text() == LocalizedString("dfMENU_PREFERENCES")) preferences = item;
        ASSERT_NE(preferences, nullptr);
        preferences->trigger();
        QWidget* settings = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("settingWindow") && w->isVisible()) settings = w;
        ASSERT_NE(settings, nullptr) << "the settings window did not open";
        auto* speakers = settings->findChild<QComboBox*>(QStringLiteral("speakerDeviceList"));
        ASSERT_NE(speakers, nullptr);
        const int index = speakers->findText(name);
        ASSERT_GE(index, 0) << name.toStdString() << " is not offered";
        speakers->setCurrentIndex(index);
        emit speakers->activated(index);
        auto* ok = settings->findChild<QPushButton*>(QStringLiteral("buttonOk"));
        ASSERT_NE(ok, nullptr);
        ok->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const std::string build_ = QUORIX_TEST_BINARY_DIR;
    TemporaryHome home_;
    PulseAudioTestServer* pulse_ = nullptr;
    std::optional<std::uint32_t> second_;
    std::unique_ptr<PulseAudioTestServer::PipeWriter> microphone_;
    std::unique_ptr<xvfb::ProcessGroup> room_;
    std::vector<std::unique_ptr<xvfb::ProcessGroup>> recorders_;
    std::unique_ptr<QuorixApplication> app_;
};

TEST_F(RoomDeviceSettings, ASpeakerChosenDuringARecordingPlaysTheRoomAndKeepsTheRecordingsSound) {
    ASSERT_TRUE(enter()) << "the program did not enter the demo room; see " << home_.path().toStdString();
    LoginManager* login = app_->controller()->loginManager();
    // The device check at the login found nothing to tell.
    for (const AudioDeviceInfo& d : login->audioManager()->audioInfo().outputDevices)
        EXPECT_EQ(d.errorCode, 0) << d.deviceUid.toStdString();
    for (AlertWindow* w : CommonAlert::sharedInstance().alertWindowArry())
        EXPECT_NE(w->alertIdentifier(), QStringLiteral("alert_id_audio_dev_init_err")) << w->messageView()->text().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return !ownRecording().isEmpty(); }, 120000))
        << "no automatic recording of the own tile";
    ASSERT_NE(login->recordingManager(), nullptr);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(processEventsUntil([&] { return heardAt(PulseAudioTestServer::kOutput, false); }, 180000))
        << "the room is not heard at the default output: " << state();

    const auto changed = std::chrono::steady_clock::now();
    chooseSpeaker(QString::fromLatin1(kSecondOutputName));
    EXPECT_TRUE(processEventsUntil([&] { return heardAt(kSecondOutput, true); }, 120000))
        << "the room is not heard at the chosen output alone: " << state();
    EXPECT_EQ(login->audioManager()->audioInfo().currentOutputDeviceUid, QString(kSecondOutput));

    // The first entry follows the system: the default output again, not a
    // device named "id_system_audio_device".
    chooseSpeaker(LocalizedString("dfSETTINGS_AUDIO_DEVICE_USE_SYSTEM"));
    EXPECT_TRUE(processEventsUntil([&] { return heardAt(PulseAudioTestServer::kOutput, true); }, 120000))
        << "the room is not heard at the system's output after choosing the system device: " << state();
    EXPECT_EQ(login->audioManager()->audioInfo().currentOutputDeviceUid, kSystemAudioDeviceUid);
    processEventsUntil([] { return false; }, 5000);

    // The recording ends as a leave ends it.
    const QString path = ownRecording();
    login->recordingManager()->stopAllRecording();
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double before = seconds(changed - started);
    const double after = seconds(std::chrono::steady_clock::now() - changed);
    ASSERT_TRUE(login->recordingManager()->waitUntilFinished(60s));
    const QJsonObject probed = probe(path);
    ASSERT_FALSE(probed.isEmpty()) << "ffprobe cannot read " << path.toStdString();
    int spk = -1;
    for (const auto& s : streamsOf(probed, QStringLiteral("audio"))) {
        const QJsonObject o = s.toObject();
        if (o.value(QStringLiteral("tags")).toObject().value(QStringLiteral("handler_name")).toString() ==
            QLatin1String("spk"))
            spk = o.value(QStringLiteral("index")).toInt();
    }
    ASSERT_GE(spk, 0) << "no speaker track in " << path.toStdString();
    const std::vector<int16_t> sound = decodedTrack(path, spk);
    // A track that stopped at the first change would end about `before`
    // seconds in; most of the time after it must be there too (a loaded
    // machine's sound devices deliver somewhat less than the wall time).
    EXPECT_GE(double(sound.size()) / 48000, before + 0.6 * after)
        << "the speaker track stops early in " << path.toStdString() << " (" << before
        << " s before the first change, " << after << " s after it)";
}

}  // namespace
