// Own media through LoginManager: the camera-off picture and its timer,
// the camera button in a webinar, captured audio and levels by switch
// state, and the own video's budget in many-meeting rooms.
#include "FeatureTestSupport.h"
#include "platform/Dispatch.h"
#include "session/FreeMessageCodes.h"
#include "session/LoginAudio.h"

#include <cmath>

#include "app/media/FakeAudioHardware.h"
#include "audio/EchoCtrl.h"
#include "media/AudioDeviceManager.h"
#include "platform/Dispatch.h"

namespace login_test {
namespace {

// A fixed many-meeting video budget of 160x120 at 0.2 frames a second, below one frame a second.
// changeLocalParam accepts every request.
struct FixedBudget : LoginLocalParamForManyMtg {
    bool changeLocalParam(int, int, int, int, int) override { return true; }
    int getManyMtgParticipantWidth() const override { return 160; }
    int getManyMtgParticipantHeight() const override { return 120; }
    double getManyMtgParticipantFps() const override { return fps; }
    double fps = 0.2;
};

// Only the many-meeting budget is replaced. Every other feature keeps what LoginManagerFeatures
// supplies by default.
LoginManagerFeatures MediaFeatures() {
    LoginManagerFeatures f;
    f.localParamForManyMtg = [] { return std::make_unique<FixedBudget>(); };
    return f;
}

class OwnMediaHookup : public LoginTestBase {
protected:
    OwnMediaHookup() : me(MediaFeatures()) {}
    // Unlike ManagerHookup::enter, nothing recorded while entering is cleared. Tests that care
    // clear the bridge themselves.
    void enter(const Config& extra = {}, const QString& userId = "me") {
        ASSERT_TRUE(EnterRoom(web, me, extra, userId));
    }

    RoomWebService web;
    Participant me;
};

TEST_F(OwnMediaHookup, TheCameraOffPictureIsBlueGreenRedFromTheBottomRowInAFourBytePixelBuffer) {
    QImage picture(2, 2, QImage::Format_RGB888);
    picture.setPixelColor(0, 0, QColor(1, 2, 3));  // top left
    picture.setPixelColor(1, 0, QColor(4, 5, 6));
    picture.setPixelColor(0, 1, QColor(7, 8, 9));  // bottom left
    picture.setPixelColor(1, 1, QColor(10, 11, 12));
    const QByteArray pixels = LoginManager::cameraOffPixels(picture);
    // A 2x2 picture with four bytes per pixel gives 16 bytes, but only the first 12 are compared.
    ASSERT_EQ(pixels.size(), 2 * 2 * 4);
    EXPECT_EQ(pixels.left(12), QByteArray("\x09\x08\x07\x0c\x0b\x0a\x03\x02\x01\x06\x05\x04", 12));
}

TEST_F(OwnMediaHookup, WithoutACameraTheConferenceStartsWithTheCameraOffPictureEveryThreeSeconds) {
    me.bridge.hasCamera = false;
    enter();
    ScopedManualDispatcher main;
    me.manager.initEnteringRoom();
    // Runs what initEnteringRoom posted. The first camera-off picture goes out here at once, at
    // 320x240 and 1 fps.
    main->runPending();
    EXPECT_FALSE(me.manager.isCameraOn());
    EXPECT_EQ(me.window.list("camera"), std::vector<std::string>{"camera off"});
    EXPECT_EQ(me.bridge.commands("video"), std::vector<std::string>{"video 320x240 1 0 0"})
        << "sent at once, at 1 fps";
    // At 2999 ms there is still only the first picture. One more millisecond reaches 3000 ms and
    // sends the second, and 6000 ms more sends two more, for 4 in all.
    main->advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(me.bridge.commands("video").size(), 1u);
    main->advance(std::chrono::milliseconds(1));
    main->advance(std::chrono::milliseconds(6000));
    EXPECT_EQ(me.bridge.commands("video").size(), 4u) << "then every three seconds";
    EXPECT_EQ(me.bridge.commands("free"), std::vector<std::string>{"free 10006 "})
        << "the entry notice to everybody";

    me.manager.changeCameraOnOff();  // no camera: nothing happens
    EXPECT_FALSE(me.manager.isCameraOn());
    // Stopping the timer means nine more seconds, which would have been three more pictures, add
    // none.
    me.manager.setTimerSendCameraOff(false);
    main->advance(std::chrono::milliseconds(9000));
    EXPECT_EQ(me.bridge.commands("video").size(), 4u) << "a stopped timer sends no more";
}

TEST_F(OwnMediaHookup, AWebinarAudienceMembersCameraButtonOnlyFlipsTheFlag) {
    // In a webinar audience, the camera button only changes the flag. No camera command is sent
    // and the camera-off timer does not start.
    enter({{"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}});
    const bool before = me.manager.isCameraOn();
    me.manager.changeCameraOnOff();
    EXPECT_NE(me.manager.isCameraOn(), before);
    EXPECT_TRUE(me.bridge.commands("video").empty());
    EXPECT_TRUE(me.bridge.commands("startCamera").empty());
    EXPECT_TRUE(me.bridge.commands("stopCamera").empty());
    EXPECT_FALSE(me.manager.isSendCameraOffTimerRunning());
}

// The camera is started where the camera button does not start it (the floor
// in a webinar); a camera the user switched off then still sends no picture
// of him: every start comes after the frames are held back or let through as
// the button says, and the button lets them through before it starts one.
TEST_F(OwnMediaHookup, ACameraSwitchedOffHandsOnNoFrameWhereverItIsStarted) {
    // Picks out the camera lines from the bridge and then clears every recorded command, including
    // the other kinds. Each call therefore sees only what happened since the previous call.
    auto cameraLines = [this] {
        std::vector<std::string> out;
        for (const std::string& c : me.bridge.commands())
            if (c == "startCamera" || c == "stopCamera" || c.rfind("holdFrames", 0) == 0 || c == "passFrames")
                out.push_back(c);
        me.bridge.clearCommands();
        return out;
    };
    using Lines = std::vector<std::string>;
    me.bridge.hasCamera = true;
    enter();
    {
        ScopedManualDispatcher main;
        me.manager.initEnteringRoom();
        main->runPending();
        ASSERT_TRUE(me.manager.isCameraOn());
        // At entry the camera is started first and the frames are let through after it. Switching
        // off stops the camera and then holds the frames. Switching on lets the frames through
        // before it starts the camera.
        EXPECT_EQ(cameraLines(), (Lines{"startCamera", "passFrames"}));
        me.manager.changeCameraOnOff();
        EXPECT_EQ(cameraLines(), (Lines{"stopCamera", "holdFrames"}));
        me.manager.changeCameraOnOff();
        EXPECT_EQ(cameraLines(), (Lines{"passFrames", "startCamera"}));
    }

    struct Case {
        const char* what;
        bool cameraOn;
        Lines atTheFloor;
    };
    const Case cases[] = {
        {"camera switched off", false, {"holdFrames", "startCamera"}},
        {"camera on", true, {"passFrames", "startCamera"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter({{"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}, {"OWNER", "boss"}});
        // In the webinar the button only flips the flag, as the test above shows, so the wanted
        // state is set without starting the camera.
        if (me.manager.isCameraOn() != c.cameraOn) me.manager.changeCameraOnOff();  // the flag alone
        cameraLines();
        // Being named to the floor starts the camera. It is preceded by holdFrames or passFrames,
        // depending on the flag set above.
        me.manager.OnSpeechNominate(1);
        EXPECT_EQ(cameraLines(), c.atTheFloor);
    }
}

TEST_F(OwnMediaHookup, CapturedAudioAndLevelsFollowTheSwitches) {
    struct Case {
        const char* what;
        Config config;
        bool micOn;
        size_t sent;
    };
    const Case cases[] = {
        {"microphone on", {}, true, 1},
        {"microphone off", {}, false, 0},
        {"seminar audience", {{"CATEGORY", "1"}}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.config);
        if (me.manager.isMicOn() != c.micOn) me.manager.changeMicOnOff();
        // 320 zero bytes at 16000 Hz give one audio line when the microphone is on, and none when
        // it is off or when the user is in the seminar audience.
        me.manager.onAudioInput(QByteArray(320, '\0'), 1.0, 16000);
        EXPECT_EQ(me.bridge.commands("audio").size(), c.sent);
    }
    enter();
    if (me.manager.isSpeakerOn()) me.manager.changeSpeakerOnOff(CLIENT_NO_SELF);
    if (!me.manager.isMicOn()) me.manager.changeMicOnOff();
    // With the speaker off, the level reported for client 5 is not shown. Only one level line is
    // expected, and it carries this user's own 30.
    me.manager.OnAudioVolume(5, 40);
    me.manager.OnAudioVolume(CLIENT_NO_SELF, 30);
    EXPECT_EQ(me.window.list("level"), std::vector<std::string>{"level -100 30"})
        << "others' levels are not shown while the speaker is off";
}

TEST_F(OwnMediaHookup, TheAudioManagersCaptureAndReportsReachTheCoreThroughTheBridge) {
    enter();
    LoginAudio audio(me.manager);
    if (!me.manager.isMicOn()) me.manager.changeMicOnOff();
    const std::vector<std::uint8_t> pcm(640, 1);
    // 640 bytes at 16000 Hz reach the core as "audio 640 16000". A speaker rate change reaches it
    // as "dstRate 48000".
    LoginAudio::onCaptured(pcm.data(), int(pcm.size()), 16000, &audio, 1.0);
    audio.onChangeSpeakerSamplingRate(48000);
    EXPECT_EQ(me.bridge.commands("audio"), std::vector<std::string>{"audio 640 16000"});
    EXPECT_EQ(me.bridge.commands("dstRate"), std::vector<std::string>{"dstRate 48000"});
    me.manager.changeMicOnOff();
    LoginAudio::onCaptured(pcm.data(), int(pcm.size()), 16000, &audio, 1.0);
    EXPECT_EQ(me.bridge.commands("audio").size(), 1u) << "nothing is sent with the microphone off";
}

// The microphone hears the speaker. Without the sound server's echo-cancel
// filter the core's echo control takes the speaker's audio out of what the
// microphone sends (to a tenth of its energy or less once it has adapted);
// with the filter the server does it and the core's echo control is left out.
TEST_F(OwnMediaHookup, WithoutTheServersFilterTheCoresEchoControlTakesTheSpeakerOutOfTheMicrophone) {
    enter();
    if (!me.manager.isMicOn()) me.manager.changeMicOnOff();
    ASSERT_TRUE(me.manager.isMicOn());
    constexpr int kRate = 16000;
    for (const bool serverFilter : {false, true}) {
        SCOPED_TRACE(serverFilter ? "the server's filter" : "no filter in the server");
        // Fresh fake hardware on each pass. offerEchoCancel decides whether the sound server
        // offers its own echo-cancel filter.
        auto hardware = std::make_shared<FakeAudioHardware>();
        hardware->inputs = {FakeAudioHardware::device("mic", "Mic", AudioTransport::BuiltIn, kRate)};
        hardware->outputs = {FakeAudioHardware::device("spk", "Speaker", AudioTransport::USB, kRate)};
        hardware->defaultInput = "mic";
        hardware->defaultOutput = "spk";
        hardware->offerEchoCancel = serverFilter;
        AudioDeviceManager::sharedInstance().setHardware(hardware);
        AudioDeviceManager::sharedInstance().terminate();
        CEchoCtrl core(kRate);
        // Both bridge hooks go to a real CEchoCtrl for this pass, and the counters are reset so
        // the checks below can tell whether the core's echo control was used.
        me.bridge.echoCapture = [&](const int16_t* in, int16_t* out) { return core.EchoCapture(in, out), true; };
        me.bridge.echoPlayback = [&](const int16_t* played) { return core.EchoPlayback(played), true; };
        me.bridge.echoCaptures = 0;
        me.bridge.echoPlaybacks = 0;
        // Bytes sent before this pass are skipped, so the energy below covers only this pass's
        // audio.
        const int sentBefore = int(me.bridge.audioSent().size());
        {
            ScopedManualDispatcher dispatcher;
            LoginAudio audio(me.manager);
            audio.setup(0, {{"MODE_OPUS", "Y"}, {"MODE_OPUS_SAMPLING_RATE", "16000"}});
            audio.start();
            ASSERT_NE(hardware->capture(), nullptr);
            ASSERT_NE(hardware->playback(), nullptr);

            // Five seconds of noise from the room, played in 20 ms pieces,
            // each heard by the microphone at half its level.
            std::uint32_t seed = 12345;
            std::vector<std::int16_t> heard;
            // 16000 / 50 = 320 samples per piece, which is 20 ms.
            constexpr int kPiece = kRate / 50;
            for (int piece = 0; piece < 250; ++piece) {
                QByteArray mix(kPiece * 2, Qt::Uninitialized);
                auto* m = reinterpret_cast<std::int16_t*>(mix.data());
                for (int i = 0; i < kPiece; ++i) {
                    // A linear congruential step with a fixed seed, so the same noise is played on
                    // every run.
                    seed = seed * 1664525u + 1013904223u;
                    // seed >> 16 is below 65536, so the modulo gives 0..15999. Subtracting 8000
                    // gives samples in -8000..7999.
                    m[i] = std::int16_t(int(seed >> 16) % 16000 - 8000);
                }
                audio.playAudio(50, mix);
                std::vector<std::int16_t> played(kPiece);
                // What the speaker plays is rendered, halved and fed to the microphone, so the
                // microphone hears the speaker at half its level.
                hardware->playback()->render(reinterpret_cast<std::uint8_t*>(played.data()), played.size() * 2);
                for (std::int16_t& s : played) s = std::int16_t(s / 2);
                hardware->capture()->capture(reinterpret_cast<const std::uint8_t*>(played.data()), played.size() * 2);
                heard.insert(heard.end(), played.begin(), played.end());
                // The microphone's chunks (60 ms) go out before more is played.
                const int chunks = int(heard.size()) / (kRate * 60 / 1000);
                ASSERT_TRUE(waitUntil(
                    [&] { return int(me.bridge.audioSent().size()) - sentBefore >= chunks * kRate * 60 / 1000 * 2; },
                    std::chrono::seconds(30), std::chrono::milliseconds(1)));
            }
            const QByteArray bytes = me.bridge.audioSent().mid(sentBefore);
            const auto* sent = reinterpret_cast<const std::int16_t*>(bytes.constData());
            const std::size_t sentSamples = std::size_t(bytes.size() / 2);
            // At least one second must have been sent, since the ratio reads the last 16000
            // samples of it.
            ASSERT_GE(sentSamples, std::size_t(kRate));
            const auto energy = [](const std::int16_t* p, std::size_t n) {
                double e = 0;
                for (std::size_t i = 0; i < n; ++i) e += double(p[i]) * p[i];
                return e;
            };
            // The last second of each.
            const double ratio = energy(sent + sentSamples - kRate, kRate) /
                                 energy(heard.data() + heard.size() - kRate, kRate);
            if (serverFilter) {
                EXPECT_EQ(me.bridge.echoCaptures.load(), 0);
                EXPECT_EQ(me.bridge.echoPlaybacks.load(), 0);
                EXPECT_GT(ratio, 0.8) << "the fake server's filter lets everything through";
            } else {
                EXPECT_GT(me.bridge.echoCaptures.load(), 0);
                EXPECT_GT(me.bridge.echoPlaybacks.load(), 0);
                EXPECT_LT(ratio, 0.1);
            }
        }
        // The hooks captured `core` by reference, and core ends with this pass. They are cleared
        // before the next pass or test can call them.
        me.bridge.echoCapture = nullptr;
        me.bridge.echoPlayback = nullptr;
        AudioDeviceManager::sharedInstance().terminate();
        AudioDeviceManager::sharedInstance().setHardware(nullptr);
    }
}

TEST_F(OwnMediaHookup, AManyMeetingBudgetBelowOneFrameASecondSendsOne) {
    enter({{"CATEGORY", "2"}, {"MODE_MANY_MTG_SPEAKER", "4"}});
    me.bridge.clearCommands();
    me.manager.setVideoInManyMode(true, false);
    // The 0.2 fps budget is raised to one frame a second, so the video is set to 160x120 at fps 1.
    EXPECT_EQ(me.bridge.commands("video"), (std::vector<std::string>{"videoSize 160x120", "videoFps 1"}));
    me.bridge.clearCommands();
    me.manager.setVideoInManyMode(true, true);
    EXPECT_EQ(me.bridge.commands("videoFps"), std::vector<std::string>{"videoFps 1"})
        << "the camera's rate above the budget is lowered to it";
}

TEST_F(OwnMediaHookup, ManyMeetingMicrophoneGoesThroughTheRelay) {
    enter({{"CATEGORY", "2"}, {"MODE_MANY_MTG_SPEAKER", "1"}});
    EXPECT_FALSE(me.manager.isMicOn());
    // In a many-meeting room the button only asks the relay with "manyStart me". The microphone
    // stays off until the relay's start arrives.
    me.manager.changeMicOnOff();
    EXPECT_FALSE(me.manager.isMicOn()) << "on only when the relay confirms";
    EXPECT_EQ(me.bridge.commands("many"), std::vector<std::string>{"manyStart me"});
    // A start result of 3 leaves the microphone off and shows the error.
    me.manager.OnManyMtgStartRes(3, 0, "me", "Me");
    EXPECT_FALSE(me.manager.isMicOn());
    EXPECT_EQ(me.window.list("errorMany"), std::vector<std::string>{"errorMany 3"});
    me.manager.OnManyMtgStart(0, 0, "me", "Me");
    EXPECT_TRUE(me.manager.isMicOn());
    EXPECT_TRUE(me.manager.isManySpeaker());
    // A stop with error code 5 still turns the microphone off and takes this user out of the
    // many-meeting speaker list.
    me.manager.OnManyMtgStop(5, 0, "me", "Me");  // a failed stop still ends the sending
    EXPECT_FALSE(me.manager.isMicOn());
    EXPECT_TRUE(me.manager.userListInfo()->manySpeakerList()->empty());
}

}  // namespace
}  // namespace login_test
