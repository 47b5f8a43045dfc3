// Own media: when the user's microphone, speaker and camera are on, the
// captured audio and video to the core, received audio and video to the
// speaker and the window, playback volumes, the camera-off picture sent every
// three seconds while the camera is off, video reception, and the own video's
// size in many-meeting rooms. Core threads never wait here for the main
// thread: the camera-off timer is a chain of main-queue ticks scheduled
// without waiting.
#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "media/CameraCaptureSource.h"
#include "media/CameraSettings.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "services/DataSaveManager.h"
#include "session/FreeMessageCodes.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "session/LoginManager.h"
#include "services/QuorixUtils.h"

namespace {

void loginManagerMediaLogInfo(const QString& text) {
    LogFileManager::write(text, 2, false);
}
void loginManagerMediaLogError(const QString& text) {
    LogFileManager::write(text, 0, false);
}

// Seconds since 1970 of the last own frame sent while sharing runs; only the
// camera's delivery thread writes it.
std::atomic<double> gLastSharingFrameTime{0.0};

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool LoginManager::mayOperateSeminarMedia() const {
    return iRoomCategory_.load() != ROOM_CATEGORY_SEMINAR || isOwner() || isSpeaker();
}

// ---- Start of a conference ----

void LoginManager::setupAudioAndCameraStatus() {
    // The seeded lambda stores a default only when the user has no saved choice: 1 if the room's
    // off-by-default flag is set, else 0. It returns true unless the saved value is 1. For
    // example, with MODE_START_MIC_OFF_DEFAULT set and no saved key, 1 is stored and the
    // microphone starts off; a saved 0 later turns it on regardless of the flag.
    const QVariantMap config = configDataDict();
    UserDefaults& defaults = UserDefaults::standard();
    const bool reconnecting = status_.load() == LOGIN_STATUS_RECONNECTING;
    const auto seeded = [&](const char* key, const char* offByDefault) {
        const QString k = QString::fromLatin1(key);
        if (!defaults.hasKey(k)) defaults.setInteger(k, isFlagOn(config, offByDefault) ? 1 : 0);
        return defaults.integerForKey(k) != 1;
    };
    // Many-meeting rooms always start with the microphone off and with no start request pending. A
    // reconnect elsewhere keeps the switches the user had before the connection dropped.
    if (iRoomCategory_.load() == ROOM_CATEGORY_MANYMTG) {
        bIsMicOn = false;
        manyStartAsked_ = 0;
    } else if (!reconnecting) {
        bIsMicOn = seeded("SettingView_micsetting", "MODE_START_MIC_OFF_DEFAULT");
    }
    if (!reconnecting) {
        bIsSpeakerOn = seeded("SettingView_spksetting", "MODE_START_SPEAKER_OFF_DEFAULT");
        bIsCameraOn = seeded("SettingView_camerasetting", "MODE_START_CAMERA_OFF_DEFAULT");
        // Blur is made the default only when backgrounds are offered, the user has never picked a
        // mode, and the room asks for blur on by default.
        if (QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_BG_BLUR"), config) &&
            !defaults.hasKey(QStringLiteral("KeyCameraBgMode")) &&
            QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_BG_BLUR_DEFAULT_ON"), config))
            defaults.setInteger(QStringLiteral("KeyCameraBgMode"), 1);
    }
    applyStoredCameraBackground(config);
}

// Mode 1 needs no picture. Mode 2 is applied only when the delegate returns a non-null custom
// picture. Every other case, including a room without MODE_BG_BLUR, sets mode 0.
void LoginManager::applyStoredCameraBackground(const QVariantMap& config) {
    CameraCaptureSource* camera = bridge()->cameraSource();
    if (camera == nullptr) return;
    // The camera outlives the login: a room without backgrounds gets none, not
    // what an earlier room left on (it offers no menu to end it). A custom
    // mode whose picture is gone starts without a background too.
    const UserDefaults& defaults = UserDefaults::standard();
    const QString key = QStringLiteral("KeyCameraBgMode");
    const bool offered = QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_BG_BLUR"), config);
    const qint64 stored = offered && defaults.hasKey(key) ? defaults.integerForKey(key) : 0;
    LoginManagerDelegate* d = delegate();
    const QImage custom = stored == 2 && d != nullptr ? d->getBgCustomImg() : QImage();
    if (stored == 1) {
        camera->setBgMode(1, QImage());
    } else if (stored == 2 && !custom.isNull()) {
        camera->setBgMode(2, custom);
    } else {
        camera->setBgMode(0, QImage());
    }
}

// Does nothing unless logged in. The camera start and own-video set-up are queued to the main
// queue, while the document-share request, the own permission to a known owner, the entering-room
// message and the automatic cloud recording are sent from the calling thread.
void LoginManager::initEnteringRoom() {
    if (status_.load() != LOGIN_STATUS_LOGGED_IN) return;
    mainQueue().async(this, [this] {
        if (!bridge()->StartCamera()) loginManagerMediaLogError(QString::fromLatin1(kLogMsgCameraPreviewErr));
        setupSelfVideo();
    });
    if (mDocShareManager)
        mDocShareManager->sendDocShareMessage(QStringLiteral("WEBESCORT_REQUEST"), 0, std::nullopt);
    const QString owner = ownerIdStr();
    if (!isOwner() && getUserInfo(owner) && permissionManager_)
        permissionManager_->sendMyPermission(owner, false);
    bridge()->SendFreeMessage(FREEMSG_ENTERING_ROOM, QString(""));
    sendCloudRecStartIfAuto();
}

// A missing camera device forces the switch off. Webinar attendees who are not the owner never run
// the camera. While the camera is off and media is allowed, the picture goes out at once and then
// on the timer. holdCameraFrames keeps the core on the still picture.
void LoginManager::setupSelfVideo() {
    if (!bridge()->hasCameraDevice()) {
        bIsCameraOn = false;
        bridge()->StopCamera();
    }
    if (isWebinar() && !isOwner()) bridge()->StopCamera();
    if (!bIsCameraOn.load()) {
        if (mayOperateSeminarMedia()) {
            sendCameraOffImage();
            setTimerSendCameraOff(true);
        }
    }
    holdCameraFrames(!bIsCameraOn.load());
    if (auto* d = delegate()) d->onChangeCameraStatus(bIsCameraOn.load());
}

// Loaded once, on first use, from the bundled resource. If the file is missing, the picture is
// null and sendCameraOffImage sends nothing.
const QImage& LoginManager::cameraOffPicture() {
    static const QImage picture = [] {
        const auto path =
            MainBundle::pathForResource(QStringLiteral("video_image_camera_off"), QStringLiteral("bmp"));
        return path ? QImage(*path) : QImage();
    }();
    return picture;
}

// Turning the hold off passes an empty image, so the core gets no picture to substitute.
void LoginManager::holdCameraFrames(bool off) {
    bridge()->SetCameraOffImg(off, off ? cameraOffPicture() : QImage());
}

// ---- The camera-off picture ----

void LoginManager::setTimerSendCameraOff(bool on) {
    // Bumping the generation ends every older tick chain at its next tick; turning the timer off
    // is only this bump. Calling with true twice leaves just the newer chain running.
    const uint64_t generation = ++cameraOffGeneration_;
    cameraOffTimerOn_ = on;
    if (!on) return;
    // Each tick schedules the next while its generation is current.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, generation, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (cameraOffGeneration_.load() != generation) return;
        sendCameraOffImage();
        if (auto next = weak.lock()) mainQueue().after(kCameraOffInterval, this, [next] { (*next)(); });
    };
    mainQueue().after(kCameraOffInterval, this, [tick] { (*tick)(); });
}

// Rows are packed at three bytes a pixel with no padding, bottom row first, with red and blue
// swapped. For a 2×2 picture, output row 0 is image row 1, and a pixel (10,20,30) is written as
// 30,20,10.
QByteArray LoginManager::cameraOffPixels(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    QByteArray pixels(qsizetype(w) * h * 4, '\0');
    auto* out = reinterpret_cast<uchar*>(pixels.data());
    for (int y = 0; y < h; ++y) {
        const uchar* row = rgb.constScanLine(h - 1 - y);  // bottom row first
        uchar* dst = out + qsizetype(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            dst[x * 3] = row[x * 3 + 2];
            dst[x * 3 + 1] = row[x * 3 + 1];
            dst[x * 3 + 2] = row[x * 3];
        }
    }
    return pixels;
}

void LoginManager::sendCameraOffImage() {
    // Sent only while logged in and only by users allowed to send media in seminar rooms.
    if (status_.load() != LOGIN_STATUS_LOGGED_IN || !mayOperateSeminarMedia()) return;
    const QImage& picture = cameraOffPicture();
    if (picture.isNull()) return;
    const QByteArray pixels = cameraOffPixels(picture);
    // The length passed is width×height×3, matching the packed rows, and the frame rate is given
    // as 1.
    bridge()->SendVideo(reinterpret_cast<const uint8_t*>(pixels.constData()),
                        picture.width() * picture.height() * 3, picture.width(), picture.height(), 1, 0,
                        bSupportHW_.load() ? 1 : 0);
}

// ---- Switches and volumes ----

void LoginManager::changeCameraOnOff() {
    // Without a camera device the switch does not change. Webinar attendees who are neither
    // speaker nor owner only flip the flag and log it; the camera itself is not touched.
    if (!bridge()->hasCameraDevice()) return;
    const bool on = !bIsCameraOn.load();
    bIsCameraOn = on;
    if (!(isWebinar() && !isSpeaker() && !isOwner())) {
        // Turning off sends the picture at once and starts the timer before stopping the camera.
        // Turning on releases the hold before restarting the camera and stops the timer.
        if (!on) {
            if (mayOperateSeminarMedia()) {
                sendCameraOffImage();
                setTimerSendCameraOff(true);
            }
            bridge()->StopCamera();
            holdCameraFrames(true);
        } else {
            holdCameraFrames(false);
            bridge()->StartCamera();
            setTimerSendCameraOff(false);
        }
    }
    loginManagerMediaLogInfo(StringWithFormat(kLogMsgOPCameraBtn, LogMessage::conversionSwitch(on)));
}

// Only the camera is started or stopped; bIsCameraOn keeps the user's switch.
void LoginManager::hideMyVideo(bool hide) {
    if (hide)
        bridge()->StopCamera();
    else
        bridge()->StartCamera();
    bIsHideMyVideo = hide;
}

void LoginManager::changeMicOnOff() {
    // Outside many-meeting rooms the microphone is a plain local toggle.
    if (iRoomCategory_.load() != ROOM_CATEGORY_MANYMTG) {
        bIsMicOn = !bIsMicOn.load();
        return;
    }
    if (!bIsMicOn.load()) {
        // One start request at a time (a double click, or the speak button and
        // the header's microphone together, ask once): the relay's start notice
        // or refusal ends it, and so do a request that could not be sent, the
        // own stop, a logout, a lost connection and a relay that answers
        // neither way in time.
        const uint64_t request = ++manyStartRequest_;
        uint64_t out = 0;
        if (!manyStartAsked_.compare_exchange_strong(out, request)) return;
        if (!bridge()->ManyMtgStartReq(myInfo_->userId(), myInfo_->userName())) {
            // The slot is cleared only if it still holds this request; if another path has already
            // changed it, it is left as it is.
            out = request;
            manyStartAsked_.compare_exchange_strong(out, 0);
            endRemoteManyMicWait();
            return;
        }
        awaitManyStartAnswer(request);
    } else {
        // Stopping takes effect locally at once, without waiting for an answer. Starting leaves
        // bIsMicOn unchanged here.
        bridge()->ManyMtgStopSend(myInfo_->userId(), myInfo_->userName());
        bIsMicOn = false;
    }
}

void LoginManager::changeMicVolume(float volume) {
    if (mAudioManager) mAudioManager->setMicVolume(volume);
}

void LoginManager::changeSpeakerOnOff(int clientNo) {
    // CLIENT_NO_SELF toggles the whole speaker. For another participant, muting sets the core
    // volume to 0 and unmuting restores the saved volume, which muting keeps.
    if (clientNo == CLIENT_NO_SELF) {
        bIsSpeakerOn = !bIsSpeakerOn.load();
        return;
    }
    auto list = userListInfo();
    SpeakerInfoRef speaker = list ? list->getSpeakerInfo(clientNo) : nullptr;
    if (!speaker) return;
    const bool wasOn = speaker->isSpeakerOn();
    speaker->setIsSpeakerOn(!wasOn);
    bridge()->setSpeakerVolume(clientNo, wasOn ? 0.0f : speaker->speakerVol());
}

// For others, the volume is saved per server and user id and is always remembered on the speaker.
// It reaches the core only while that speaker is unmuted, so a muted participant stays at 0.
void LoginManager::changeSpeakerVolume(int clientNo, float value) {
    if (clientNo == CLIENT_NO_SELF) {
        if (mAudioManager) mAudioManager->setSpeakerVolume(value);
        return;
    }
    auto list = userListInfo();
    SpeakerInfoRef speaker = list ? list->getSpeakerInfo(clientNo) : nullptr;
    if (!speaker) return;
    // A one-time user's id means nothing at the next conference.
    if (!speaker->userId().startsWith(u'/'))
        DataSaveManager::saveAudioVolumeOthers(serverUrl(), speaker->userId(), value);
    speaker->setSpeakerVol(value);
    if (speaker->isSpeakerOn()) bridge()->setSpeakerVolume(clientNo, value);
}

void LoginManager::sendVideoReception(int clientNo, bool start) {
    if (start)
        bridge()->StartVideo(clientNo);
    else
        bridge()->StopVideo(clientNo);
}

void LoginManager::sendVideoReceptionAll(bool start) {
    // In seminar rooms the main user is asked first when its client number is positive. Then every
    // listed speaker other than the user is asked.
    if (iRoomCategory_.load() == ROOM_CATEGORY_SEMINAR && miMainUserClientNo.load() > 0)
        sendVideoReception(miMainUserClientNo.load(), start);
    auto list = userListInfo();
    if (!list) return;
    for (const SpeakerInfoRef& s : list->speakerList().value_or(std::vector<SpeakerInfoRef>{}))
        if (s->userId() != myInfo_->userId()) sendVideoReception(s->clientNo(), start);
}

void LoginManager::updateVideoSettings(const QSize& size, int frameRate,
                                       const std::optional<QString>& device) {
    // Only a given device, a size with both sides positive and a positive frame rate are applied.
    // In many-meeting rooms a non-speaker's new settings are then checked against the room's
    // budget.
    if (device) bridge()->SetCameraDevice(*device);
    if (size.width() > 0 && size.height() > 0) bridge()->setSelfVideoSize(size.width(), size.height());
    if (frameRate > 0) bridge()->setSelfVideoFrameRate(frameRate);
    if (iRoomCategory_.load() == ROOM_CATEGORY_MANYMTG && !mbIsManySpeaker.load())
        setVideoInManyMode(true, true);
}

void LoginManager::onChangeSpeakerSamplingRate(int rate) {
    bridge()->SetDstAudioSampleRate(rate);
}

void LoginManager::updateAudioSettings(const std::optional<AudioDeviceInfo>& input,
                                       const std::optional<AudioDeviceInfo>& output, int64_t echoCancelMode,
                                       int64_t noiseReductionMode) {
    if (!mAudioManager) return;
    // The value 100 is passed as a fixed argument. Recording restarts once if any recording file
    // type other than 3 is active.
    mAudioManager->changeAudioSettings(input, output, echoCancelMode, 100, noiseReductionMode);
    // The sample copies for recording start again on the new devices.
    auto recording = recordingManagerRef();
    if (!recording) return;
    for (int type : recording->recordingFileTypes())
        if (type != 3) {
            mAudioManager->startRecording(true);
            break;
        }
}

// ---- The own video in many-meeting rooms ----

void LoginManager::setVideoInManyMode(bool many, bool check) {
    // Leaving many-meeting mode restores the camera settings stored at index 2.
    if (!many) {
        bridge()->setSelfVideoSize(CameraSettings::getWidth(2), CameraSettings::getHeight(2));
        bridge()->setSelfVideoFrameRate(CameraSettings::getFrameRate(2));
        return;
    }
    LoginLocalParamForManyMtg* param;
    {
        // The parameter object is created on first use under modesMutex_. Without a factory,
        // many-meeting sizing does nothing.
        std::lock_guard lock(modesMutex_);
        if (!localParamForManyMtg_ && features_.localParamForManyMtg)
            localParamForManyMtg_ = features_.localParamForManyMtg();
        param = localParamForManyMtg_.get();
    }
    if (!param) return;
    const QVariantMap config = configDataDict();
    const int maxRate =
        QuorixUtils::GetSystemEnvInteger(QStringLiteral("MODE_MANY_MTG_MAX_RATE"), config, 70000);
    auto list = userListInfo();
    const int speakers = list ? int(list->speakerList().value_or(std::vector<SpeakerInfoRef>{}).size()) : 0;
    // The budget comes from the room's participant and speaker limits, sampling rate and maximum
    // rate (70000 unless configured), and the number of listed speakers.
    const bool changed = param->changeLocalParam(iMaxParticipant_.load(), iManySpeaker_.load(),
                                                 miRoomSampling.load(), maxRate, speakers);
    const int width = param->getManyMtgParticipantWidth();
    const int height = param->getManyMtgParticipantHeight();
    const double fps = param->getManyMtgParticipantFps();
    // A budget below one frame a second still sends one.
    const int frameRate = std::max(1, int(fps));
    // In check mode the size or rate is only lowered when the settings exceed the budget. For
    // example, with a camera at 15 fps and a budget of 7.9, the rate becomes 7. Otherwise, a
    // non-speaker gets the budget applied only when changeLocalParam reports a change.
    if (check) {
        if (CameraSettings::getWidth(2) > width || CameraSettings::getHeight(2) > height)
            bridge()->setSelfVideoSize(width, height);
        if (bridge()->cameraFrameRate() > fps) bridge()->setSelfVideoFrameRate(frameRate);
    } else if (!mbIsManySpeaker.load() && changed) {
        bridge()->setSelfVideoSize(width, height);
        bridge()->setSelfVideoFrameRate(frameRate);
    }
}

// ---- Media events ----

void LoginManager::OnVideoInput(const QByteArray& pixels, int iSize, int iWidht, int iHeight) {
    // While sharing or viewing, own frames are limited to about three a second unless the room
    // disables the limit. Frames at 0.0, 0.1, 0.2 and 0.34 s send the first and last. The first
    // frame always passes because the stored time starts at 0.
    if (!mayOperateSeminarMedia()) return;
    const int64_t sharing = apShareStatus_.load();
    if ((sharing == AS_STATUS_SHARING || sharing == AS_STATUS_VIEWING) &&
        !isFlagOn(configDataDict(), "MODE_AS_NO_LIMIT_FPS_OF_VIDEO")) {
        const double now = nowSeconds();
        if (now - gLastSharingFrameTime.load() < 1.0 / 3.0) return;
        gLastSharingFrameTime = now;
    }
    const bool hw = bSupportHW_.load();
    // The hardware flag selects 2 and 1 for the two trailing arguments, and 0 and 0 without it.
    bridge()->SendVideo(reinterpret_cast<const uint8_t*>(pixels.constData()), iSize, iWidht, iHeight,
                        bridge()->cameraFrameRate(), hw ? 2 : 0, hw ? 1 : 0);
}

void LoginManager::onAudioInput(const QByteArray& pcm, double boostLevel, int sampleRate) {
    // Dropped while idle, when seminar rules forbid sending, or while the microphone is off.
    if (status_.load() == LOGIN_STATUS_IDLE || !mayOperateSeminarMedia() || !bIsMicOn.load()) return;
    bridge()->SendAudio(pcm, boostLevel, sampleRate);
}

// Returns false when there is no core bridge. The same holds for echoPlayback.
bool LoginManager::echoCapture(const int16_t* captured, int16_t* output) {
    QuorixBridge* core = bridge();
    return core != nullptr && core->EchoCapture(captured, output);
}

bool LoginManager::echoPlayback(const int16_t* played) {
    QuorixBridge* core = bridge();
    return core != nullptr && core->EchoPlayback(played);
}

void LoginManager::OnVideoOutput(int iClientNo, const QImage& image) {
    // A frame is forwarded only for a listed speaker whose name is not empty, using the first
    // match. Frames for unknown clients are dropped.
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    auto list = userListInfo();
    if (!list) return;
    for (const SpeakerInfoRef& s : list->speakerList().value_or(std::vector<SpeakerInfoRef>{})) {
        if (s->clientNo() != iClientNo || s->userName().isEmpty()) continue;
        if (auto* d = delegate()) d->updateVideo(iClientNo, image, s->userName());
        return;
    }
}

void LoginManager::OnAudioOutput(int iLevel, const QByteArray& pBuffer, int /*iSize*/) {
    // The buffer's own length is used; iSize is ignored.
    if (status_.load() == LOGIN_STATUS_IDLE || !bIsSpeakerOn.load() || pBuffer.isEmpty()) return;
    if (mAudioManager) mAudioManager->playAudio(iLevel, pBuffer);
}

// Once a participant's slot is ready, the saved volume is applied, or 0 when that participant is
// muted. Negative slots are ignored.
void LoginManager::OnAudioInitialized(int iSlot) {
    if (iSlot < 0) return;
    auto list = userListInfo();
    SpeakerInfoRef speaker = list ? list->getSpeakerInfo(iSlot) : nullptr;
    if (speaker) bridge()->setSpeakerVolume(iSlot, speaker->isSpeakerOn() ? speaker->speakerVol() : 0.0f);
}

void LoginManager::OnAudioVolume(int iSlot, int iVolume) {
    // The own level is shown only while the microphone is on, and others' levels only while the
    // speaker is on.
    const bool forward = iSlot == CLIENT_NO_SELF ? bIsMicOn.load() : bIsSpeakerOn.load();
    if (!forward) return;
    if (auto* d = delegate()) d->onAudioVolume(iSlot, iVolume);
}
