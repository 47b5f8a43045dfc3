/*
 * Drives the conference's audio. setup builds an AudioRecorder and an AudioPlayer at a room rate
 * from the configuration, on the saved devices or the system default, then starts
 * AudioDeviceMonitor with this object as listener. Later calls switch devices, volumes and the
 * echo-cancel mode. The monitor's reports rebuild the device lists, follow the system default,
 * rebind on rate changes and restart lost streams. Each entry point holds the recursive
 * stateMutex(); the player pointer is also guarded by playerMutex_, since playAudio reaches it
 * from the mix thread.
 */
#include "media/AudioManager.h"

#include <cmath>

#include "media/AudioDeviceManager.h"
#include "media/AudioDeviceNotificator.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "services/DataSaveManager.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "services/QuorixUtils.h"

namespace {

// Log level passed to every LogFileManager::write in this file.
constexpr int kAudioManagerLogInfo = 2;
// Passed as the interval argument to every recorder setup; kPlayerInterval is the player's.
constexpr std::uint32_t kRecorderInterval = 200;
constexpr std::uint32_t kPlayerInterval = 20;
// First argument to the view's error and device-change calls, naming which side the message is
// about.
constexpr int kMicrophone = 0;
constexpr int kSpeaker = 1;

AudioDeviceManager& audioManagerDevices() {
    return AudioDeviceManager::sharedInstance();
}
AudioDeviceNotificator& notificator() { return AudioDeviceNotificator::sharedNotificator(); }

// The pseudo-device kSystemAudioDeviceUid becomes none, the same argument setup passes when no
// device is saved; any other uid is passed on.
std::optional<QString> deviceArgument(const QString& uid) {
    if (uid == kSystemAudioDeviceUid) return std::nullopt;
    return uid;
}

// With MODE_OPUS the configured rate is kept only when it is one of the five listed, else 48000 is
// used (44100 gives 48000). Otherwise samplingCode picks from the table: 0 gives 8000, 3 gives
// 22050, 4 or more gives 32000, and -2 is treated as 0.
int roomRateFor(bool opus, int samplingCode, const QVariantMap& config) {
    if (opus) {
        int rate = QuorixUtils::GetSystemEnvInteger(QStringLiteral("MODE_OPUS_SAMPLING_RATE"), config, 48000);
        switch (rate) {
            case 8000:
            case 12000:
            case 16000:
            case 24000:
            case 48000:
                return rate;
            default:
                return 48000;
        }
    }
    static constexpr int kRates[] = {8000, 11025, 16000, 22050};
    if (samplingCode < 0) samplingCode = 0;  // a negative code would index before the table
    return samplingCode < 4 ? kRates[samplingCode] : 32000;
}

}  // namespace

AudioManager::AudioManager(AUDIO_INPUT_CALLBACK callback, void* userData)
    : mCallbackFunc(callback), mUserData(userData), deviceMonitor_(std::make_unique<AudioDeviceMonitor>()) {
    deviceMonitor_->setListener(this);
}

AudioManager::~AudioManager() {
    reset();
    deviceMonitor_->setListener(nullptr);
}

// A copy taken under stateMutex(), so a reader never sees a half-updated AudioInfo.
AudioInfo AudioManager::audioInfoSnapshot() const {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());
    return audioInfo_;
}

// Only stored; setup hands these to the units it builds, so a change takes effect at the next
// setup.
void AudioManager::setEchoFunctions(const AudioEchoFunctions& functions) { echo_ = functions; }

// Static entry for the recorder's callback; the user data that setup and setupRecorder pass is
// this AudioManager.
void AudioManager::_OnAudioInput(const std::uint8_t* pcm, int size, void* manager) {
    static_cast<AudioManager*>(manager)->OnAudioInput(pcm, size);
}

void AudioManager::OnAudioInput(const std::uint8_t* pcm, int size) {
    // Tags each buffer with the recorder's latest rate, which can differ from roomSampleRate after
    // a device change; this path takes no lock, so the rate is atomic.
    if (mCallbackFunc != nullptr) mCallbackFunc(pcm, size, inputSampleRate.load(), mUserData, 1.0);
}

// Rebuilds the recorder on the device at the room rate, unlike setup with no keyword and false in
// place of setup's true. It takes no lock of its own, so callers hold stateMutex(); every caller
// treats 0 as success.
std::int64_t AudioManager::setupRecorder(std::int64_t mode, const std::optional<QString>& device) {
    return audioRecorder_->setupRecorder(mode, std::uint32_t(roomSampleRate), device, std::nullopt, false,
                                         kRecorderInterval, _OnAudioInput, this, isModeOpus);
}

std::int64_t AudioManager::setupPlayer(const std::optional<QString>& device) {
    std::lock_guard<std::mutex> lock(playerMutex_);  // the mix thread waits while the player is rebuilt
    return audioPlayer_->setupPlayer(std::uint32_t(roomSampleRate), device, std::nullopt, false, kPlayerInterval);
}

// Reports the player's actual rate, not roomSampleRate; delegate_ is read atomically and may be
// null.
void AudioManager::tellSpeakerRate() {
    if (AudioManagerDelegate* d = delegate_.load()) d->onChangeSpeakerSamplingRate(int(audioPlayer_->playSampleRate()));
}

void AudioManager::setup(int samplingCode, const QVariantMap& configData) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // Tears down any earlier setup, the monitor included, so setup may be called again.
    reset();
    isModeOpus = QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_OPUS"), configData);
    // Both rates start at the room rate and are replaced by the rates the units report once bound.
    roomSampleRate = roomRateFor(isModeOpus, samplingCode, configData);
    inputSampleRate.store(roomSampleRate);
    outputSampleRate = roomSampleRate;

    // Each list starts with the system pseudo-entry, so index 0 always means follow the system.
    audioInfo_.inputDevices = createDeviceList(false, audioManagerDevices().getInputDevices());
    audioInfo_.outputDevices = createDeviceList(true, audioManagerDevices().getOutputDevices());
    systemDefInputDevice = audioManagerDevices().getDefInputDevice();
    systemDefOutputDevice = audioManagerDevices().getDefOutputDevice();

    std::optional<QString> inputKeyword, outputKeyword;
    // Only with AUDIO_DEFAULT_DEVICE_FORCE do the configured keywords reach the units' setup;
    // otherwise both stay none.
    if (QuorixUtils::IsSystemEnableFunc(QStringLiteral("AUDIO_DEFAULT_DEVICE_FORCE"), configData)) {
        inputKeyword = QuorixUtils::GetSystemEnvString(QStringLiteral("AUDIO_DEFAULT_INPUT_DEVICE"), configData);
        outputKeyword = QuorixUtils::GetSystemEnvString(QStringLiteral("AUDIO_DEFAULT_OUTPUT_DEVICE"), configData);
        LogFileManager::write(
            StringWithFormat(kLogMsgAudioForceDeviceInput, inputKeyword.value_or(QString())),
            kAudioManagerLogInfo, false);
        LogFileManager::write(
            StringWithFormat(kLogMsgAudioForceDeviceOutput, outputKeyword.value_or(QString())),
            kAudioManagerLogInfo, false);
    }

    const bool aecOff = QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_DEFAULT_AEC_OFF"), configData);
    QStringList aecOffDevices;
    // Input devices whose unique id contains the keyword, ignoring case; a microphone among them
    // starts without echo cancelling.
    if (auto keyword = QuorixUtils::GetSystemEnvString(QStringLiteral("DEFAULT_AEC_OFF_DEVICE"), configData))
        aecOffDevices = audioManagerDevices().getInputDevicesWithKeyword(*keyword);
    audioInfo_.inputVolume = DataSaveManager::loadAudioVolume(false);
    audioInfo_.outputVolume = DataSaveManager::loadAudioVolume(true);
    const std::int64_t savedMode = DataSaveManager::loadAudioEchoCancelMode();
    // The saved mode counts only under MODE_DEFAULT_AEC_OFF and when one was saved (-1 is none);
    // otherwise the mode is 1. With the flag off and 0 saved, the mode is still 1.
    audioInfo_.echoCancelMode = (aecOff && savedMode != -1) ? savedMode : 1;
    const std::int64_t savedNoise = DataSaveManager::loadAudioNoiseReductionMode();
    audioInfo_.noiseReductionMode = savedNoise != -1 ? savedNoise : 0;

    // Microphone.
    std::optional<QString> savedInput = DataSaveManager::loadAudioDevice(false);
    if (savedInput == kSystemAudioDeviceUid) savedInput.reset();
    audioRecorder_ = std::make_unique<AudioRecorder>();
    audioRecorder_->setDelegate(this);
    audioRecorder_->setEchoFunctions(echo_);
    // Under MODE_DEFAULT_AEC_OFF the unit opens in mode 0 whatever the mode above; otherwise that
    // mode is 1, so the unit opens in mode 1.
    const bool voiceProcessing = !aecOff && audioInfo_.echoCancelMode == 1;
    if (audioRecorder_->setupRecorder(voiceProcessing ? 1 : 0, std::uint32_t(roomSampleRate), savedInput,
                                      inputKeyword, true, kRecorderInterval, _OnAudioInput, this, isModeOpus) == 0) {
        // Checked after setup because only then is the bound device known; the stored mode drops
        // to 0 along with the unit.
        if (voiceProcessing && aecOffDevices.contains(audioRecorder_->currentDeviceUid())) {
            audioRecorder_->changeRecorderMode(0);
            audioInfo_.echoCancelMode = 0;
        }
        // While following the system, the pseudo uid stays current, so the lists show that entry
        // as chosen rather than whichever device the default was.
        audioInfo_.currentInputDeviceUid = savedInput ? audioRecorder_->currentDeviceUid() : kSystemAudioDeviceUid;
        inputSampleRate.store(int(audioRecorder_->recordSampleRate()));
        // Applies the saved volume to the device just bound.
        audioManagerDevices().setSystemInputVolume(audioInfo_.inputVolume);
    } else {
        // The recorder object is kept even when its setup fails, so later switches and restarts
        // have one to work on.
        markOpenFailure(false, savedInput);
    }

    // Speaker.
    std::optional<QString> savedOutput = DataSaveManager::loadAudioDevice(true);
    if (savedOutput == kSystemAudioDeviceUid) savedOutput.reset();
    {
        // Built and given its delegate and echo functions before it is published under
        // playerMutex_, so playAudio never sees a half-prepared player.
        auto player = std::make_unique<AudioPlayer>();
        player->setDelegate(this);
        player->setEchoFunctions(echo_);
        std::lock_guard<std::mutex> lock(playerMutex_);
        audioPlayer_ = std::move(player);
    }
    std::int64_t playerResult;
    {
        std::lock_guard<std::mutex> lock(playerMutex_);
        playerResult =
            audioPlayer_->setupPlayer(std::uint32_t(roomSampleRate), savedOutput, outputKeyword, true, kPlayerInterval);
    }
    if (playerResult == 0) {
        // The player's echo side follows whether the recorder's unit cancels echo; the recorder
        // exists here even when its setup failed.
        audioPlayer_->setEchoActive(audioRecorder_->usesCoreEchoCancel());
        audioInfo_.currentOutputDeviceUid = savedOutput ? audioPlayer_->currentDeviceUid() : kSystemAudioDeviceUid;
        outputSampleRate = int(audioPlayer_->playSampleRate());
        audioManagerDevices().setSystemOutputVolume(audioInfo_.outputVolume);
        tellSpeakerRate();
    } else {
        markOpenFailure(true, savedOutput);
    }

    // Comes last, so the monitor's first snapshot holds the devices and rates just bound and the
    // first tick reports only later changes.
    deviceMonitor_->startMonitor(true, true, true, true);
}

void AudioManager::start() {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    started_ = true;
    // Read at start and written back at stop. setup has already applied the saved volume by then,
    // and -1 comes back without a binding.
    systemDefInputVolume = audioManagerDevices().getSystemInputVolume();
    if (audioRecorder_) audioRecorder_->start();
    systemDefOutputVolume = audioManagerDevices().getSystemOutputVolume();
    if (audioPlayer_) {
        tellSpeakerRate();
        audioPlayer_->start();
    }
}

void AudioManager::stop() {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    started_ = false;
    if (audioRecorder_) {
        audioRecorder_->stop();
        audioManagerDevices().setSystemInputVolume(systemDefInputVolume);
    }
    if (audioPlayer_) {
        audioPlayer_->stop();
        audioManagerDevices().setSystemOutputVolume(systemDefOutputVolume);
    }
}

void AudioManager::reset() {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // First, so that no monitor report runs while the audioManagerDevices are released.
    deviceMonitor_->stopMonitor();
    if (audioRecorder_) {
        audioRecorder_->resetRecorder();
        audioRecorder_.reset();
    }
    // Moved out under playerMutex_ and reset after the lock is released, so playAudio waits only
    // for the move and then finds no player.
    std::unique_ptr<AudioPlayer> player;
    {
        // The mix thread may be inside playAudio: it finishes before the player goes.
        std::lock_guard<std::mutex> lock(playerMutex_);
        player = std::move(audioPlayer_);
    }
    if (player) player->resetPlayer();
    // Clearing the loudspeaker level and hold state makes getMicBoostLevel start at full gain
    // after the next setup.
    audioInfo_.resetInfo();
    started_ = false;
    lostInput_ = false;
    lostOutput_ = false;
    recordingCopies_.store(false);
    m_iSpkVol.store(0);
    m_iAesVol = 0;
    m_iAesLevel = 0;
    m_bAesStart = false;
    m_iSuppressFrameCount = 0;
}

void AudioManager::playAudio(int level, const std::uint8_t* buffer, int size) {
    // Stored before the size test, so even an empty frame updates the level that getMicBoostLevel
    // reads.
    m_iSpkVol.store(level);
    if (size <= 0) return;
    std::lock_guard<std::mutex> lock(playerMutex_);
    if (audioPlayer_) audioPlayer_->setBuffer(buffer, std::uint32_t(size));
}

// The unit mode comes from the current echoCancelMode: 1 stays 1, and any other mode opens as 0.
bool AudioManager::setMicDevice(const QString& uid) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    if (!audioRecorder_) return false;
    std::int64_t result = setupRecorder(audioInfo_.echoCancelMode == 1 ? 1 : 0, deviceArgument(uid));
    // On failure the device's entry is marked, the view is told the setup result, and nothing is
    // saved or posted.
    if (result != 0) {
        markOpenFailure(false, deviceArgument(uid));
        if (viewInterface_ != nullptr) viewInterface_->showDeviceConnectionError(kMicrophone, result);
        return false;
    }
    audioInfo_.currentInputDeviceUid =
        uid == kSystemAudioDeviceUid ? kSystemAudioDeviceUid : audioRecorder_->currentDeviceUid();
    inputSampleRate.store(int(audioRecorder_->recordSampleRate()));
    if (audioPlayer_) audioPlayer_->setEchoActive(audioRecorder_->usesCoreEchoCancel());
    audioRecorder_->start();
    keepRecordingCopies();
    // Saves uid as given, so a choice of kSystemAudioDeviceUid is restored by setup as following
    // the system.
    DataSaveManager::saveAudioDevice(false, uid);
    notificator().requestChangeCurrentInputDeviceNotification(audioInfo_.getCurrentDeviceInfo(false));
    return true;
}

bool AudioManager::setSpeakerDevice(const QString& uid) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // Unlike setMicDevice, a failure here is not shown in the view.
    if (!audioPlayer_) return false;
    if (setupPlayer(deviceArgument(uid)) != 0) {
        markOpenFailure(true, deviceArgument(uid));
        return false;
    }
    audioInfo_.currentOutputDeviceUid =
        uid == kSystemAudioDeviceUid ? kSystemAudioDeviceUid : audioPlayer_->currentDeviceUid();
    outputSampleRate = int(audioPlayer_->playSampleRate());
    tellSpeakerRate();
    audioPlayer_->start();
    keepRecordingCopies();
    DataSaveManager::saveAudioDevice(true, uid);
    notificator().requestChangeCurrentOutputDeviceNotification(audioInfo_.getCurrentDeviceInfo(true));
    return true;
}

bool AudioManager::setMicDeviceWithName(const QString& name) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // The first entry with that name wins; a name that is already current returns true without a
    // rebuild.
    for (int i = 0; i < audioInfo_.inputDevices.size(); ++i) {
        if (audioInfo_.inputDevices[i].deviceName != name) continue;
        const QString uid = audioInfo_.inputDevices[i].deviceUid;
        if (audioInfo_.currentInputDeviceUid == uid) return true;
        if (setMicDevice(uid)) return true;
        // setMicDevice marked the entry as an init failure; for a choice by name it is overwritten
        // with the rate error once the entry at i is confirmed to be that device. The view then
        // gets a second report, the rate error.
        if (i < audioInfo_.inputDevices.size() && audioInfo_.inputDevices[i].deviceUid == uid)
            audioInfo_.inputDevices[i].errorCode = AUDIO_DEVICE_ERROR_RATE;
        if (viewInterface_ != nullptr) viewInterface_->showDeviceConnectionError(kMicrophone, AUDIO_DEVICE_ERROR_RATE);
        return false;
    }
    return false;
}

bool AudioManager::setSpeakerDeviceWithName(const QString& name) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    for (const AudioDeviceInfo& info : audioInfo_.outputDevices) {
        if (info.deviceName == name) return setSpeakerDevice(info.deviceUid);
    }
    return false;
}

void AudioManager::setMicVolume(float volume) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // The device volume changes at once. The next monitor tick sees it, when it differs from the
    // last one seen, and posts it through onSystemMicVolumeChanged.
    audioManagerDevices().setSystemInputVolume(volume);
    audioInfo_.inputVolume = volume;
    DataSaveManager::saveAudioVolume(false, volume);
}

void AudioManager::setSpeakerVolume(float volume) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    audioManagerDevices().setSystemOutputVolume(volume);
    audioInfo_.outputVolume = volume;
    DataSaveManager::saveAudioVolume(true, volume);
}

void AudioManager::setEchoCancelMode(std::int64_t mode, std::int64_t level) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    const std::int64_t saved = DataSaveManager::loadAudioEchoCancelMode();
    const std::int64_t old = audioInfo_.echoCancelMode;
    // The mode in use counts too: outside rooms that honour the saved mode,
    // capture starts with echo cancelling whatever was saved.
    if (saved == -1 || saved != mode || old != mode) {
        // Only a switch to or from echo cancelling (1) changes the recorder's
        // unit; a mode the recorder cannot take is not kept.
        const bool unitChanges = old != mode && (old == 1 || mode == 1);
        // Example: saved 0, mode 0, and the room started with 1. The test passes and the unit
        // switches from 1 to 0. When switchRecorderMode refuses, neither the saved nor the current
        // mode changes and nothing is posted; a change such as 0 to 2 touches no unit and is kept
        // at once.
        if (!unitChanges || switchRecorderMode(old, mode)) {
            DataSaveManager::saveAudioEchoCancelMode(mode);
            audioInfo_.echoCancelMode = mode;
            notificator().requestChangeEchoCancelNotification(mode);
        }
    }
    // The level is saved unless it is non-negative and equal to the saved level, so -1 is written
    // every time.
    if (!(level >= 0 && level == DataSaveManager::loadAudioEchoCancelLevel())) {
        DataSaveManager::saveAudioEchoCancelLevel(level);
        audioInfo_.echoCancelLevel = level;
    }
}

// Without input, the mode changes on the unit in place. With input, the recorder is rebuilt on
// that device, the pseudo-device meaning the system default. Returns whether the new mode and
// device took; on false, the old mode and device have been tried again.
bool AudioManager::switchRecorderMode(std::int64_t old, std::int64_t mode,
                                      const std::optional<AudioDeviceInfo>& input) {
    // With no recorder, the mode is simply kept for the next setup.
    if (!audioRecorder_) return true;
    const std::int64_t status = audioRecorder_->status();
    // Only mode 1 selects the echo-cancelling unit; every other mode opens as 0.
    const auto unitMode = [](std::int64_t m) -> std::int64_t { return m == 1 ? 1 : 0; };
    bool switched;
    if (!input) {
        switched = audioRecorder_->changeRecorderMode(unitMode(mode)) == 0;
    } else {
        const bool pseudo = input->deviceType == AUDIO_DEVICE_TYPE_SYSTEM;
        switched = setupRecorder(unitMode(mode),
                                 pseudo ? std::nullopt : std::optional<QString>(input->deviceUid)) == 0;
        if (switched)
            audioInfo_.currentInputDeviceUid =
                pseudo ? kSystemAudioDeviceUid : audioRecorder_->currentDeviceUid();
    }
    // No microphone was open: the mode waits for the next one.
    if (!switched && status == AudioRecorder::kNotSetUp) return true;
    // Otherwise a failed switch goes back to the old mode on the microphone
    // in use, and capture on as it was.
    const auto restored = [&] {
        if (!input) return audioRecorder_->changeRecorderMode(unitMode(old)) == 0;
        return setupRecorder(
                   unitMode(old),
                   deviceArgument(audioInfo_.currentInputDeviceUid.value_or(kSystemAudioDeviceUid))) == 0;
    };
    if (switched || restored()) {
        inputSampleRate.store(int(audioRecorder_->recordSampleRate()));
        if (audioPlayer_) audioPlayer_->setEchoActive(audioRecorder_->usesCoreEchoCancel());
        // Starts capture when the switch took, or when a restore put back a recorder that was
        // running; an idle recorder stays idle after a failed switch.
        if ((switched || status == AudioRecorder::kRunning) &&
            audioRecorder_->status() != AudioRecorder::kRunning)
            audioRecorder_->start();
        keepRecordingCopies();
    }
    return switched;
}

void AudioManager::setNoiseReductionMode(std::int64_t mode) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // Only a change is saved; the mode is not passed to either unit here.
    if (mode == audioInfo_.noiseReductionMode) return;
    DataSaveManager::saveAudioNoiseReductionMode(mode);
    audioInfo_.noiseReductionMode = mode;
}

void AudioManager::changeAudioSettings(const std::optional<AudioDeviceInfo>& input,
                                       const std::optional<AudioDeviceInfo>& output, std::int64_t echoCancelMode,
                                       std::int64_t /*echoCancelLevel*/, std::int64_t /*noiseReductionMode*/) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());
    // A side counts as changed only when it is given and its uid differs from the one in use; the
    // last two parameters are ignored.
    const bool inputChanged = input && audioInfo_.currentInputDeviceUid != input->deviceUid;
    const bool outputChanged = output && audioInfo_.currentOutputDeviceUid != output->deviceUid;
    const std::int64_t old = audioInfo_.echoCancelMode;
    // Only a switch to or from echo cancelling (1) changes the recorder's
    // unit; a mode the recorder cannot take is not kept, and a microphone
    // that cannot be set up leaves capture on the one in use.
    const bool unitChanges = echoCancelMode != old && (old == 1 || echoCancelMode == 1);
    // True when the recorder has nothing to do; otherwise the result of one switchRecorderMode
    // call that applies both the new mode and, if one was chosen, the new microphone.
    const bool taken = !(inputChanged || unitChanges) ||
                       switchRecorderMode(old, echoCancelMode, inputChanged ? input : std::nullopt);
    // Example: a change from 1 to 2 that is refused keeps 1 and writes 1 back over the saved 2,
    // while a change from 0 to 2 touches no unit and is saved directly.
    if (unitChanges && !taken) {
        // The settings window has saved its choice already: the mode in use
        // is what the next login and a later switch compare with.
        if (DataSaveManager::loadAudioEchoCancelMode() != old) DataSaveManager::saveAudioEchoCancelMode(old);
    } else if (echoCancelMode != old) {
        DataSaveManager::saveAudioEchoCancelMode(echoCancelMode);
        audioInfo_.echoCancelMode = echoCancelMode;
    }
    // Playback switches only when a different output is given. A failed setup leaves the
    // current-device fields as they were and marks no entry.
    if (outputChanged && audioPlayer_) {
        const bool pseudo = output->deviceType == AUDIO_DEVICE_TYPE_SYSTEM;
        if (setupPlayer(pseudo ? std::nullopt : std::optional<QString>(output->deviceUid)) == 0) {
            audioInfo_.currentOutputDeviceUid = pseudo ? kSystemAudioDeviceUid : audioPlayer_->currentDeviceUid();
            outputSampleRate = int(audioPlayer_->playSampleRate());
            tellSpeakerRate();
            if (audioPlayer_->status() != AudioPlayer::kRunning) audioPlayer_->start();
            keepRecordingCopies();
        }
    }
}

void AudioManager::startRecording(bool on) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // The flag outlives the units, so keepRecordingCopies can turn copies back on after any
    // rebuild.
    recordingCopies_.store(on);
    if (audioPlayer_) audioPlayer_->setStartRecording(on);
    if (audioRecorder_) audioRecorder_->setStartRecording(on);
}

void AudioManager::keepRecordingCopies() {
    if (recordingCopies_.load()) startRecording(true);
}

// Marks AUDIO_DEVICE_ERROR_INIT on the list entry of the device tried. With no uid, the device
// tried is the system default. When there is no default, or it is not in the list (filtered out,
// for example), the pseudo entry at index 0 is marked instead.
void AudioManager::markOpenFailure(bool output, const std::optional<QString>& uid) {
    AudioDeviceInfoList& list = output ? audioInfo_.outputDevices : audioInfo_.inputDevices;
    auto mark = [&](const QString& wanted) {
        for (AudioDeviceInfo& info : list)
            if (info.deviceUid == wanted) {
                info.errorCode = AUDIO_DEVICE_ERROR_INIT;
                return true;
            }
        return false;
    };
    // Following the system: the default device is the one that failed.
    const std::optional<QString> tried =
        uid ? uid : (output ? audioManagerDevices().getDefOutputDevice() : audioManagerDevices().getDefInputDevice());
    if (!tried || !mark(*tried)) mark(kSystemAudioDeviceUid);
}

void AudioManager::onAudioStatusChecked() {
    // Runs after each monitor tick, and also takes stateMutex().
    const std::lock_guard<std::recursive_mutex> state(stateMutex());
    restartLostStreams();
}

// A restarted sound server ends every stream of the old connection; the
// choices stay, so capture and playback are set up again on them.
void AudioManager::restartLostStreams() {
    // Does nothing while stopped, so a stopped unit is never counted as lost.
    if (!started_) return;
    auto logStream = [](const char* format, const char* which) {
        LogFileManager::write(StringWithFormat(format, QString::fromLatin1(which)), kAudioManagerLogInfo, false);
    };
    // A recorder that reports running but no longer captures is taken as lost once. Its mode is
    // kept so the rebuild uses the same echo setting, and the loss is logged a single time.
    if (audioRecorder_ && !lostInput_ && audioRecorder_->status() == AudioRecorder::kRunning &&
        !audioRecorder_->isCapturing()) {
        lostInput_ = true;
        lostInputMode_ = audioRecorder_->mode();
        logStream(kLogMsgAudioStreamLost, "input");
    }
    if (audioPlayer_ && !lostOutput_ && audioPlayer_->status() == AudioPlayer::kRunning &&
        !audioPlayer_->isPlaying()) {
        lostOutput_ = true;
        logStream(kLogMsgAudioStreamLost, "output");
    }
    if (!lostInput_ && !lostOutput_) return;
    // Not before the server answers again: each try would log a failure.
    if (!audioManagerDevices().hardware().devices(false)) return;
    if (lostInput_ && audioRecorder_) {
        const std::optional<QString> device =
            deviceArgument(audioInfo_.currentInputDeviceUid.value_or(kSystemAudioDeviceUid));
        // Rebuilt on the device still chosen. The flag clears only when setup and start both
        // succeed, so a failure is retried on the next tick.
        if (setupRecorder(lostInputMode_, device) == 0 && audioRecorder_->start() == 0) {
            lostInput_ = false;
            inputSampleRate.store(int(audioRecorder_->recordSampleRate()));
            if (audioPlayer_) audioPlayer_->setEchoActive(audioRecorder_->usesCoreEchoCancel());
            logStream(kLogMsgAudioStreamRestored, "input");
        }
    }
    if (lostOutput_ && audioPlayer_) {
        const std::optional<QString> device =
            deviceArgument(audioInfo_.currentOutputDeviceUid.value_or(kSystemAudioDeviceUid));
        if (setupPlayer(device) == 0 && audioPlayer_->start() == 0) {
            lostOutput_ = false;
            outputSampleRate = int(audioPlayer_->playSampleRate());
            tellSpeakerRate();
            logStream(kLogMsgAudioStreamRestored, "output");
        }
    }
    keepRecordingCopies();
}

double AudioManager::getMicBoostLevel() {
    // Full gain while the loudspeaker is quiet; above the threshold the gain
    // falls logarithmically with its level and holds for nine calls.
    constexpr int kThreshold = 10;
    constexpr int kHoldCalls = 9;
    // Worked values with threshold 10: speaker 31 gives log10(3.1)/log10(10) = 0.49, level 49,
    // gain 0.51; speaker 100 gives level 100 and gain 0; above 100 the clamp holds the gain at 0.
    // After the last loud call the countdown is 9: the 1st to 8th quiet calls keep the level, and
    // the 9th clears it.
    const int speaker = m_iSpkVol.load();
    if (speaker > kThreshold) {
        m_bAesStart = true;
        m_iAesVol = speaker;
        m_iAesLevel = int(std::lround(100.0 * std::log10(double(speaker) / kThreshold) / std::log10(100.0 / kThreshold)));
        m_iSuppressFrameCount = kHoldCalls;
    } else if (m_bAesStart && --m_iSuppressFrameCount <= 0) {
        m_bAesStart = false;
        m_iAesLevel = 0;
        m_iAesVol = 0;
    }
    return std::clamp(1.0 - m_iAesLevel / 100.0, 0.0, 1.0);
}

AudioDeviceInfo AudioManager::createDeviceInfo(bool output, const QString& uid) {
    AudioDeviceInfo info;
    info.deviceUid = uid;
    if (uid == kSystemAudioDeviceUid) {
        info.deviceName = LocalizedString("dfSETTINGS_AUDIO_DEVICE_USE_SYSTEM");
        info.deviceType = AUDIO_DEVICE_TYPE_SYSTEM;
        return info;
    }
    info.deviceName = audioManagerDevices().getDeviceName(uid).value_or(QString());
    const int kind = audioManagerDevices().getDeviceType(uid);
    // Kinds 0 to 4 from getDeviceType map to 1 to 5, so HDMI 1 gives 2; kind 5, other or not
    // found, becomes AUDIO_DEVICE_TYPE_OTHER.
    info.deviceType = kind >= 0 && kind <= 4 ? kind + 1 : AUDIO_DEVICE_TYPE_OTHER;
    // A device that cannot carry roomSampleRate stays listed but is marked with the rate error;
    // the pseudo entry returned above is never rate-checked.
    if (!audioManagerDevices().isSupportDeviceSampleRate(output, uid, roomSampleRate))
        info.errorCode = AUDIO_DEVICE_ERROR_RATE;
    return info;
}

AudioDeviceInfoList AudioManager::createDeviceList(bool output, const QStringList& uids) {
    // The pseudo entry always comes first, which is why index 0 means the system.
    AudioDeviceInfoList list{createDeviceInfo(output, kSystemAudioDeviceUid)};
    for (const QString& uid : uids) {
        AudioDeviceInfo info = createDeviceInfo(output, uid);
        // Dropped from the list: entries typed AUDIO_DEVICE_TYPE_UNKNOWN, and built-in inputs that
        // the manager also reports as outputs.
        if (info.deviceType == AUDIO_DEVICE_TYPE_UNKNOWN) continue;
        if (!output && info.deviceType == AUDIO_DEVICE_TYPE_BUILTIN &&
            audioManagerDevices().isOutputDevice(uid))
            continue;
        list << info;
    }
    return list;
}

void AudioManager::listChanged(bool output, const QStringList& uids) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    AudioDeviceInfoList& list = output ? audioInfo_.outputDevices : audioInfo_.inputDevices;
    list = createDeviceList(output, uids);
    const std::optional<QString>& current = output ? audioInfo_.currentOutputDeviceUid : audioInfo_.currentInputDeviceUid;
    // The device the unit is actually bound to, empty without a unit; while following the system,
    // this is the default it landed on.
    const QString bound = output ? (audioPlayer_ ? audioPlayer_->currentDeviceUid() : QString())
                                 : (audioRecorder_ ? audioRecorder_->currentDeviceUid() : QString());
    int found = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (!bound.isEmpty() && list[i].deviceUid == bound) {
            found = i;
            break;
        }
    }
    auto post = [&](int index) {
        if (output)
            notificator().requestChangeOutputDeviceListNotification(list, index);
        else
            notificator().requestChangeInputDeviceListNotification(list, index);
    };
    if (found >= 0) {
        // The posted index is 0 while following the system; otherwise it is the bound device's
        // place in the new list.
        post(current == kSystemAudioDeviceUid ? 0 : found);
        return;
    }
    // The bound device is not in the new list (unplugged, filtered out, or no unit bound). Index 0
    // is posted, and a side with a unit falls back to the system default whatever was chosen.
    post(0);
    // The device in use is gone: capture or playback falls back to the system default.
    if (output) {
        if (audioPlayer_) setSpeakerDevice(kSystemAudioDeviceUid);
    } else {
        if (audioRecorder_) setMicDevice(kSystemAudioDeviceUid);
    }
}

void AudioManager::onSystemInputDeviceListChanged(const QStringList& uids) { listChanged(false, uids); }

void AudioManager::onSystemOutputDeviceListChanged(const QStringList& uids) { listChanged(true, uids); }

void AudioManager::onDefaultInputDeviceChanged(const QString& uid) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    LogFileManager::write(StringWithFormat(kLogMsgAudioSystemInputDeviceChanged, uid), kAudioManagerLogInfo,
                          false);
    systemDefInputDevice = uid;
    // Acts only while following the system, and only when the unit is not already on the new
    // default.
    if (audioInfo_.currentInputDeviceUid != kSystemAudioDeviceUid || !audioRecorder_ ||
        audioRecorder_->currentDeviceUid() == uid)
        return;
    setMicDevice(kSystemAudioDeviceUid);
    // The view is told only when the rebind landed on the new default, using the device's name,
    // else its uid.
    if (audioRecorder_->currentDeviceUid() == uid && viewInterface_ != nullptr)
        viewInterface_->showChangeSystemDevice(kMicrophone,
                                               audioManagerDevices().getDeviceName(uid).value_or(uid));
}

void AudioManager::onDefaultOutputDeviceChanged(const QString& uid) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    LogFileManager::write(StringWithFormat(kLogMsgAudioSystemOutputDeviceChanged, uid), kAudioManagerLogInfo,
                          false);
    systemDefOutputDevice = uid;
    if (audioInfo_.currentOutputDeviceUid != kSystemAudioDeviceUid || !audioPlayer_ ||
        audioPlayer_->currentDeviceUid() == uid)
        return;
    setSpeakerDevice(kSystemAudioDeviceUid);
    if (audioPlayer_->currentDeviceUid() == uid && viewInterface_ != nullptr)
        viewInterface_->showChangeSystemDevice(kSpeaker,
                                               audioManagerDevices().getDeviceName(uid).value_or(uid));
}

void AudioManager::onSystemMicVolumeChanged(float volume) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    // Kept and posted but not saved; only a volume set through setMicVolume is saved.
    audioInfo_.inputVolume = volume;
    notificator().requestChangeInputVolumeNotification(volume);
}

void AudioManager::onSystemSpeakerVolumeChanged(float volume) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    audioInfo_.outputVolume = volume;
    notificator().requestChangeOutputVolumeNotification(volume);
}

void AudioManager::onInputSamplingRateChanged(int rate) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    LogFileManager::write(StringWithFormat(kLogMsgAudioInputSamplingRateChanged, rate), kAudioManagerLogInfo,
                          false);
    // Rebinds to the same choice only when the bound device can no longer carry roomSampleRate; a
    // choice of the pseudo-device rebinds to the current default.
    if (audioRecorder_ && audioInfo_.currentInputDeviceUid &&
        !audioManagerDevices().isSupportDeviceSampleRate(false, audioRecorder_->currentDeviceUid(),
                                                         roomSampleRate))
        setMicDevice(*audioInfo_.currentInputDeviceUid);
}

void AudioManager::onOutputSamplingRateChanged(int rate) {
    const std::lock_guard<std::recursive_mutex> state(stateMutex());

    LogFileManager::write(StringWithFormat(kLogMsgAudioOutputSamplingRateChanged, rate), kAudioManagerLogInfo,
                          false);
    if (audioPlayer_ && audioInfo_.currentOutputDeviceUid &&
        !audioManagerDevices().isSupportDeviceSampleRate(true, audioPlayer_->currentDeviceUid(),
                                                         roomSampleRate))
        setSpeakerDevice(*audioInfo_.currentOutputDeviceUid);
}

void AudioManager::audioRecoderSampleBuffer(const QByteArray& pcm, double rate, std::int64_t ns) {
    // Forwarded to delegate_ when one is set, with no lock taken.
    if (AudioManagerDelegate* d = delegate_.load()) d->onAudioRecoderSampleBuffer(pcm, rate, ns);
}

void AudioManager::audioPlayerSampleBuffer(const QByteArray& pcm, double rate, std::int64_t ns) {
    if (AudioManagerDelegate* d = delegate_.load()) d->onAudioPlayerSampleBuffer(pcm, rate, ns);
}
