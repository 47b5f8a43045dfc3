// Muting in the header with real devices: the conference window on the
// running program's audio manager, the test's private PulseAudio server (a
// tone written into its pipe input is the microphone) and the real core in a
// loopback room. While the header's microphone is off no audio reaches the
// relay, the own tile's meter is hidden and goes out; switched on again,
// audio flows, the meter lights up (on screen too) and its mark comes back.

#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/media/PulseAudioTestEnvironment.h"
#include "app/session/LoopbackRoomSupport.h"
#include "app/tiles/VideoTestSupport.h"
#include "conference/MVHeaderView.h"
#include "conference/MainViewController.h"
#include "conference/StartViewController.h"
#include "fixtures/app/PulseAudioTestServer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/LoginAudio.h"
#include "tiles/AudioPeakMeter.h"
#include "tiles/VideoView.h"
#include "ui/PopupSliderButton.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

class MicrophoneMuteEndToEnd : public LoopbackRoomTest {
protected:
    MicrophoneMuteEndToEnd() {
        StartViewController::Services s;
        s.makeLoginManager = [] {
            LoginManagerFeatures f;
            f.audioManager = &LoginAudio::make;
            return std::make_unique<LoginManager>(std::move(f));
        };
        s.windows = std::make_unique<quorix::test::StandInFeatureWindows>();
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        controller = std::make_unique<StartViewController>(std::move(s));
        controller->viewDidLoad();
    }
    ~MicrophoneMuteEndToEnd() override {
        if (LoginManager* login = controller->loginManager()) {
            login->logout(false);
            login->waitForLoginQueue();
        }
        controller->flushDeviceCommands();
        dispatcher->runPending();
        controller.reset();
        dispatcher->runPending();
    }
    // Runs the window's queues for a while.
    void runFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            dispatcher->waitAndRunPending(20ms);
            controller->flushDeviceCommands();
        }
    }
    // Audio messages the relay received from this client.
    size_t audioFromMe() const {
        size_t n = 0;
        for (const auto& m : relay.messages(VPEX_AUDIO))
            if (m.userId == "me") ++n;
        return n;
    }
    VideoView* ownTile() const {
        auto* area = dynamic_cast<MainViewController*>(controller->videoArea());
        return area && area->myVideo() ? area->myVideo()->video() : nullptr;
    }
    AudioPeakMeter* ownMeter() const {
        VideoView* tile = ownTile();
        return tile ? tile->findChild<AudioPeakMeter*>("videoAudioMeter") : nullptr;
    }
    QString ownMark() const {
        VideoView* tile = ownTile();
        auto* icon = tile ? tile->findChild<QLabel*>("videoAudioIcon") : nullptr;
        return icon && icon->isVisibleTo(tile) ? icon->property("imageName").toString() : QString();
    }

    // Pixels drawn in the lit colour where the own tile's meter stands; the
    // tile's picture goes to the screenshots under `name`.
    int litMeterPixels(const QString& name) const {
        VideoView* tile = ownTile();
        AudioPeakMeter* meter = ownMeter();
        if (tile == nullptr || meter == nullptr) return -1;
        const QImage shot = tile->grab().toImage();
        shot.save(videoScreenshotPath(name));
        const QRect area = meter->geometry().intersected(shot.rect());
        int lit = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                lit += c.red() > c.green() + 60 && c.red() > c.blue() + 60 ? 1 : 0;
            }
        return lit;
    }

    std::unique_ptr<StartViewController> controller;
};

TEST_F(MicrophoneMuteEndToEnd, MutingInTheHeaderStopsAudioAtTheRelayAndTheOwnTileFollows) {
    PulseAudioTestServer* pulse = PulseAudioTestServer::get();
    ASSERT_NE(pulse, nullptr) << "the private PulseAudio server did not start";
    ASSERT_TRUE(relay.listening());
    PulseAudioTestServer::PipeWriter microphone(pulse->pipePath(), 1000, 0.8);
    ASSERT_TRUE(microphone.opened());

    UserDefaults::standard().setInteger("SettingView_micsetting", 0);
    // The voice-processing filter takes a steady tone for noise and all but
    // silences it within a second, so the room lets the user switch echo
    // cancelling off and the user has: the tone reaches the core as it is.
    UserDefaults::standard().setInteger("KeyEchoCancelMode", 0);
    configureRoom("me", {{"MODE_DEFAULT_AEC_OFF", "Y"}});
    QVariantMap link{{"object", LaunchLink(LinkFields(web.address(), "me"))}};
    NotificationCenter::defaultCenter().post("notification_name_kick_scheme", nullptr, link);
    // The header comes with the room's window, a little after the login ends.
    PopupSliderButton* mic = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            controller->flushDeviceCommands();
            if (!controller->loginManager() || controller->loginManager()->status() != LOGIN_STATUS_LOGGED_IN ||
                !controller->headerView())
                return false;
            mic = controller->headerView()->findChild<PopupSliderButton*>("headerMicButton");
            return mic != nullptr;
        },
        60s))
        << "no header with its microphone button after the login";
    controller->window()->show();
    LoginManager* login = controller->loginManager();
    ASSERT_TRUE(login->isMicOn());

    // On: the tone reaches the relay and lights the own meter: a level at or
    // above one band's worth reaches the tile, and its mark turns active.
    int litBands = 0;
    auto flowing = [&](size_t from) {
        litBands = 0;
        const bool ok = runUntil(
            [&] {
                controller->flushDeviceCommands();
                const AudioPeakMeter* meter = ownMeter();
                // The tile's frame turns to its accent once a level reaches
                // the tile's threshold.
                if (meter && meter->isVisibleTo(ownTile()) && meter->currentScale() > 0 &&
                    ownMark() == "video_spk_active" && ownTile()->isFrameAccented())
                    litBands = std::max(litBands, meter->currentScale());
                return audioFromMe() >= from + 20 && litBands > 0;
            },
            30s);
        if (!ok) {
            const AudioPeakMeter* meter = ownMeter();
            ADD_FAILURE() << audioFromMe() - from << " audio messages; meter "
                          << (meter ? (meter->isVisibleTo(ownTile()) ? "shown" : "hidden") : "absent")
                          << " with " << (meter ? meter->currentScale() : -1) << " lit bands, status "
                          << (ownTile() ? ownTile()->audioMeterStatus() : -1) << ", mark \""
                          << ownMark().toStdString() << "\"";
        }
        return ok;
    };
    ASSERT_TRUE(flowing(0));
    EXPECT_TRUE(mic->property("on").toBool());
    EXPECT_NE(ownTile()->audioMeterStatus(), VIDEO_METER_HIDDEN);

    // Off: after what was under way, nothing more reaches the relay.
    mic->click();
    runFor(1500ms);
    EXPECT_FALSE(login->isMicOn());
    EXPECT_FALSE(mic->property("on").toBool());
    const size_t muted = audioFromMe();
    runFor(3s);
    EXPECT_EQ(audioFromMe(), muted) << "audio reached the relay while muted";
    ASSERT_NE(ownTile(), nullptr);
    EXPECT_EQ(ownTile()->audioMeterStatus(), VIDEO_METER_HIDDEN);
    ASSERT_NE(ownMeter(), nullptr);
    EXPECT_FALSE(ownMeter()->isVisibleTo(ownTile()));
    EXPECT_EQ(ownMark(), "");
    // What was lit before the mute goes out once the hold and the fall are
    // over (the window's timers run on the test's clock); nothing lights it
    // again.
    dispatcher->advance(
        std::chrono::milliseconds(AudioPeakMeter::kHoldMs + 11 * AudioPeakMeter::kFallStepMs));
    runFor(1s);
    EXPECT_EQ(ownMeter()->currentScale(), 0);
    EXPECT_FALSE(ownTile()->isFrameAccented());
    EXPECT_EQ(litMeterPixels("own-tile-meter-muted"), 0) << "the muted tile shows a lit meter";

    // On again: audio flows and the meter lights up, on screen as well.
    mic->click();
    runFor(200ms);
    EXPECT_TRUE(login->isMicOn());
    EXPECT_TRUE(flowing(muted));
    EXPECT_TRUE(mic->property("on").toBool());
    EXPECT_NE(ownTile()->audioMeterStatus(), VIDEO_METER_HIDDEN);
    // The tone at 0.8 of full scale, through the input volume of 0.65 (about
    // a quarter of the amplitude), lights two bands of ten.
    EXPECT_GE(litBands, 2);
    EXPECT_GT(litMeterPixels("own-tile-meter-lit"), 0) << "the meter is lit but not drawn";
    EXPECT_TRUE(relay.failures().empty());
}

}  // namespace
}  // namespace login_test
