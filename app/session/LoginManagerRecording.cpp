// Local recording: the recording manager of each login made from the room's
// settings, the user's recording preferences seeded when absent, the
// automatic recording of the own video in many-meeting rooms, the sound the
// recordings take, and the cloud recording the room may start.
#include <QColor>
#include <QDir>

#include "media/CameraSettings.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "services/Common.h"
#include "session/LoginManager.h"
#include "services/QuorixUtils.h"

namespace {

// Integer setting of the room config under `key`, with `def` handed to GetSystemEnvInteger as the
// fallback; the keys here are ASCII literals, so the Latin-1 conversion keeps them unchanged.
int configInt(const QVariantMap& config, const char* key, int def) {
    return QuorixUtils::GetSystemEnvInteger(QString::fromLatin1(key), config, def);
}

// Checks only that the key is present and ignores its value, so an explicit setting can be told
// apart from an absent one.
bool has(const QVariantMap& config, const char* key) {
    return config.contains(QString::fromLatin1(key));
}

// Parses the setting as a hex colour with alpha 1.0. A missing key or text that does not parse
// gives `fallback`, and the result is QColor::name(): with no string colour set, Qt::white comes
// back as "#ffffff".
QString colourText(const QVariantMap& config, const char* key, const QColor& fallback) {
    const auto text = QuorixUtils::GetSystemEnvString(QString::fromLatin1(key), config);
    std::optional<QColor> colour = text ? Common::colorWithHexString(*text, 1.0) : std::nullopt;
    return colour.value_or(fallback).name();
}

}  // namespace

// Builds the parameter set that setRecordingManager hands to the recording factory. It reads the
// room config and, for the time stamp only, the stored user preference.
RecordingParams LoginManager::recordingParams(const QVariantMap& config, const QString& myUserId) {
    const auto flag = [&config](const char* key) {
        // A flag is on only when its text is exactly "Y". "y", "1" and a missing key all read as
        // off.
        return config.value(QString::fromLatin1(key)).toString() == u"Y";
    };
    RecordingParams p;
    p.param = flag("MODE_FREE_REC_COUNT");
    const auto dir = QuorixUtils::GetSystemEnvString(QStringLiteral("MODE_AUTO_SAVE_DIR_MAC"), config);
    // An absent or empty setting falls back to the default folder; the tilde is kept literally
    // here.
    p.autoSaveDir = dir && !dir->isEmpty() ? *dir : QStringLiteral("~/Documents/Quorix_AutoSave");
    p.configRecDirSpecify =
        QuorixUtils::GetSystemEnvString(QStringLiteral("MODE_REC_DIR_SPECIFY_MAC"), config);
    p.configMp4VideoQuality = configInt(config, "MODE_RECORDING_MP4_VIDEO_QUALITY", 10);
    p.configMp4AacKbps = configInt(config, "MODE_RECORDING_MP4_AAC_KBPS", 96);
    // When TIMEREC_INFO is not "Y", isEnableTimeStamp keeps whatever RecordingParams gives it.
    if (flag("MODE_RECORDING_TIMEREC_INFO")) {
        UserDefaults& defaults = UserDefaults::standard();
        const QString dateCheck = QStringLiteral("KeyRecordingDateCheck");
        const bool stored = defaults.hasKey(dateCheck);
        // Only a stored value of exactly 1 counts as on; a stored 2 reads as off.
        const bool storedOn = stored && defaults.integerForKey(dateCheck) == 1;
        const bool hasDefault = has(config, "MODE_RECORDING_TIMEREC_DEFAULT_CHECK");
        // Without the config key the case is 0. With 0 or 1 the stored preference wins when
        // present, and otherwise the result is off for 0 and on for 1. With 3 it is on regardless
        // of the preference. Any other value is off. For example, with 1 and KeyRecordingDateCheck
        // stored as 0 the result is false; with nothing stored it is true.
        switch (hasDefault ? configInt(config, "MODE_RECORDING_TIMEREC_DEFAULT_CHECK", 0) : 0) {
            case 3:
                p.isEnableTimeStamp = true;
                break;
            case 1:
                p.isEnableTimeStamp = stored ? storedOn : true;
                break;
            case 0:
                p.isEnableTimeStamp = stored ? storedOn : false;
                break;
            default:
                p.isEnableTimeStamp = false;
                break;
        }
    }
    p.isRecDesktop = flag("RECORDING_ALL");
    p.isRecMp4 = flag("MODE_RECORDING_MP4");
    p.confFpsDesktop = configInt(config, "MODE_RECORDING_ALL_FPS", 0);
    p.recDefaultFormat = configInt(config, "MODE_REC_DEFAULT_FORMAT", 1);
    p.recDefaultType = configInt(config, "MODE_DEFAULT_REC_TYPE", 0);
    p.isRecVideoOnly = flag("MODE_RECORDING_MP4_VIDEO_ONLY");
    p.timeRecColorOfString = colourText(config, "MODE_RECORDING_TIMEREC_STRING_COLOR", Qt::white);
    p.timeRecColorOfBack = colourText(config, "MODE_RECORDING_TIMEREC_BACK_COLOR", Qt::black);
    p.autoSaveDirPattern = configInt(config, "MODE_AUTO_SAVE_DIR_PATTERN", 0);
    p.myUserId = myUserId;
    return p;
}

// Hands out a copy of the pointer taken under the lock. A caller on another thread, such as an
// audio callback, keeps the manager alive even if setRecordingManager replaces it at the same
// time.
std::shared_ptr<LoginRecordingManager> LoginManager::recordingManagerRef() const {
    std::lock_guard lock(recordingMutex_);
    return recordingManager_;
}

// Drops the previous manager first, so every early return leaves the login with no manager at all.
// The new one is configured before it is published.
void LoginManager::setRecordingManager() {
    {
        std::lock_guard lock(recordingMutex_);
        recordingManager_.reset();
    }
    const QVariantMap config = configDataDict();
    if (!isFlagOn(config, "RECORDING") || !features_.recordingManager) return;
    std::shared_ptr<LoginRecordingManager> made =
        features_.recordingManager(*this, recordingParams(config, myInfo_->userId()));
    if (!made) return;
    recordingConfigSetting(config);
    // A new manager starts with auto-recording not done, so checkAutoRecStartSelfVideoForManyMtg
    // may start it once for this manager.
    made->setIsAutoRecStartSelfVideoForManyMtg(false);
    // Stored last, so other threads never see a manager before its defaults are seeded and its
    // flag is cleared.
    std::lock_guard lock(recordingMutex_);
    recordingManager_ = std::move(made);
}

// Each key is written only when absent. Values the user has already stored survive later logins,
// and later config changes do not overwrite them.
void LoginManager::recordingConfigSetting(const QVariantMap& config) {
    UserDefaults& defaults = UserDefaults::standard();
    const auto seed = [&defaults](const char* key, std::int64_t value) {
        const QString k = QString::fromLatin1(key);
        if (!defaults.hasKey(k)) defaults.setInteger(k, value);
    };
    const int minutes = configInt(config, "MODE_DEFAULT_RECORD_TIME", 0);
    // An absent, zero or negative MODE_DEFAULT_RECORD_TIME seeds 180; a setting of 60 seeds 60.
    seed("KeyRecordingDefaultRecTimeStartUp", minutes >= 1 ? minutes : 180);
    seed("KeyRecordingMovRotateVal", 1024);
    seed("KeyRecordingMp4RotateVal", 1024);
    seed("KeyRecordingAudioRotateVal", 1024);
    if (config.value(QStringLiteral("MODE_RECORDING_TIMEREC_INFO")).toString() != u"Y") return;
    if (has(config, "MODE_RECORDING_TIMEREC_DEFAULT_SIZE")) {
        const int size = configInt(config, "MODE_RECORDING_TIMEREC_DEFAULT_SIZE", 0);
        // 125 seeds 1, 150 seeds 2, and any other size seeds 0. An absent key seeds nothing,
        // whereas KeyRecordingPoint below is seeded with 0 even when its key is absent.
        seed("KeyRecordingDateSize", size == 125 ? 1 : size == 150 ? 2 : 0);
    }
    seed("KeyRecordingPoint", configInt(config, "MODE_RECORDING_TIMEREC_DEFAULT_POINT", 0));
}

// Starts at most once per manager, because the flag set at the end is cleared only when
// setRecordingManager makes a new manager.
void LoginManager::checkAutoRecStartSelfVideoForManyMtg() {
    auto recording = recordingManagerRef();
    if (!recording || recording->isAutoRecStartSelfVideoForManyMtg()) return;
    const QVariantMap config = configDataDict();
    if (!QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_MANY_MTG_REC_ONEUSER"), config)) return;
    int mode = configInt(config, "MODE_AUTO_SAVE_REC_ONLY_NORMALUSER", 0);
    // A nonzero ONLY_NORMALUSER value is itself the mode, and users whose id starts with '/' are
    // skipped. For example, 5 with id "/abc" starts nothing, while 5 with id "abc" uses mode 5.
    // Otherwise MODE_AUTO_SAVE_REC decides.
    if (mode != 0) {
        if (myInfo_->userId().startsWith(u'/')) return;
    } else {
        mode = configInt(config, "MODE_AUTO_SAVE_REC", 0);
    }
    // Any other mode returns before the flag is set, so a later call checks the config again.
    if (mode != 1 && mode != 5 && mode != 10) return;
    recording->startAutoSaveRecording(
        mode, myInfo_->userId(), myInfo_->userName(), config.value(QStringLiteral("CLASSNAME")).toString(),
        CameraSettings::getWidth(2), CameraSettings::getHeight(2), recording->getTimerCountVal());
    recording->setIsAutoRecStartSelfVideoForManyMtg(true);
}

namespace {

// Directly on the main thread, else queued to it.
void onMainThread(const QObject* context, std::function<void()> task) {
    if (mainQueue().isCurrent())
        task();
    else
        mainQueue().async(context, std::move(task));
}

}  // namespace

void LoginManager::onStartRecording(const std::shared_ptr<RecordingInfo>& recording, int fileType,
                                    int targetType) {
    // The shared pointer is copied into the task, so the recording info lives until a queued call
    // runs. The delegate is looked up when the task runs, not when it is queued.
    onMainThread(this, [this, recording, fileType, targetType] {
        if (auto* d = delegate()) d->onStartRecording(recording, fileType, targetType);
    });
    // Audio recording starts for every file type except 3. The start comes from the calling thread
    // and may run before a queued delegate notice.
    if (fileType != 3 && mAudioManager) mAudioManager->startRecording(true);
}

void LoginManager::onStopRecording(const std::shared_ptr<RecordingInfo>& recording, int fileType,
                                   int targetType, bool isStopAudio) {
    // Audio stops before the delegate is told, and only when the caller asks for it.
    if (isStopAudio && mAudioManager) mAudioManager->startRecording(false);
    onMainThread(this, [this, recording, fileType, targetType] {
        if (auto* d = delegate()) d->onStopRecording(recording, fileType, targetType);
    });
}

// Runs on the calling thread, unlike the start and stop notices, and does nothing without a
// delegate.
void LoginManager::onRecordingError(const QString& error) {
    if (auto* d = delegate()) d->onRecordingError(error);
}

void LoginManager::onRecordingErrorStr(const QString& message, const QString& title, int alertType) {
    if (auto* d = delegate()) d->onRecordingErrorStr(message, title, alertType);
}

void LoginManager::updateRecSystemMenu() {
    if (auto* d = delegate()) d->updateRecSystemMenu();
}

// The speaker state is read at the moment each buffer arrives. Buffers are dropped while no
// manager exists.
void LoginManager::onAudioPlayerSampleBuffer(const QByteArray& pcm, int rate) {
    if (auto recording = recordingManagerRef())
        recording->onAudioPlayerSampleBuffer(pcm, rate, bIsSpeakerOn.load());
}

// The microphone state is read per buffer, in the same way as the player's speaker state.
void LoginManager::onAudioRecoderSampleBuffer(const QByteArray& pcm, int rate) {
    if (auto recording = recordingManagerRef())
        recording->onAudioRecoderSampleBuffer(pcm, rate, bIsMicOn.load());
}

// Only when MODE_CLOUDREC_AUTO_START is enabled. A missing CLOUDREC_OPTION is sent as a null
// string, alongside an empty text and two zeros.
void LoginManager::sendCloudRecStartIfAuto() {
    const QVariantMap config = configDataDict();
    if (!QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_CLOUDREC_AUTO_START"), config)) return;
    const auto option = QuorixUtils::GetSystemEnvString(QStringLiteral("CLOUDREC_OPTION"), config);
    bridge()->SendCloudRecStart(myInfo_->userId(), myInfo_->userName(), QString(""), 0, 0,
                                option.value_or(QString()));
}
