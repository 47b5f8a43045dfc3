/*
 * Process-wide front for the audio server: it lists input and output devices by uid, binds audio
 * units to a device at a sample rate, and runs one echo-cancel pair that links a capture input to
 * an output. The hardware is made lazily as PulseAudioHardware unless setHardware gave another.
 * mutex_ guards the hardware, the cached lists and the bound uids; echoMutex_ guards the echo pair
 * and the capture and playback units. Binding an output through setAudioDevice keeps the playback
 * unit on the echo pair, rebuilding the pair when the output changes, but only after
 * startEchoCancel has made a pair.
 */
#include "media/AudioDeviceManager.h"

#include <cmath>

#include "platform/AudioUnit.h"
#include "platform/PulseAudioHardware.h"
#include "platform/StringFormat.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"

namespace {

constexpr int kAudioDeviceManagerLogError = 0;

QStringList uids(const std::vector<AudioHardwareDevice>& devices) {
    QStringList list;
    for (const AudioHardwareDevice& d : devices) list << d.uid;
    return list;
}

QStringList withKeyword(const QStringList& list, const QString& keyword) {
    QStringList found;
    for (const QString& uid : list) {
        if (uid.contains(keyword, Qt::CaseInsensitive)) found << uid;
    }
    return found;
}

}  // namespace

AudioDeviceManager& AudioDeviceManager::sharedInstance() {
    // Made on the first call, where the static's initialization is thread-safe, and never deleted.
    static AudioDeviceManager* instance = new AudioDeviceManager();  // lives to the end of the process
    return *instance;
}

void AudioDeviceManager::setHardware(std::shared_ptr<AudioHardware> hardware) {
    std::lock_guard<std::mutex> lock(mutex_);
    hardware_ = std::move(hardware);
}

// Returns a shared copy, so a caller keeps using the same hardware even if setHardware swaps it
// meanwhile.
std::shared_ptr<AudioHardware> AudioDeviceManager::hardwarePtr() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hardware_) hardware_ = std::make_shared<PulseAudioHardware>();
    return hardware_;
}

AudioHardware& AudioDeviceManager::hardware() {
    return *hardwarePtr();
}

// A query the server did not answer (a busy or restarting server) keeps the
// list last seen: read as empty, it would look as if every device had been
// unplugged, and the monitor would move capture and playback off them.
QStringList AudioDeviceManager::getInputDevices() {
    // The server is asked outside the lock; only the cache update holds it.
    auto devices = hardwarePtr()->devices(false);
    std::lock_guard<std::mutex> lock(mutex_);
    if (devices) inputDeviceList_ = uids(*devices);
    return inputDeviceList_;
}

QStringList AudioDeviceManager::getOutputDevices() {
    auto devices = hardwarePtr()->devices(true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (devices) outputDeviceList_ = uids(*devices);
    return outputDeviceList_;
}

QStringList AudioDeviceManager::getInputDevicesWithKeyword(const QString& keyword) {
    return withKeyword(getInputDevices(), keyword);
}

QStringList AudioDeviceManager::getOutputDevicesWithKeyword(const QString& keyword) {
    return withKeyword(getOutputDevices(), keyword);
}

std::optional<QString> AudioDeviceManager::getDefInputDevice() {
    return hardwarePtr()->defaultDevice(false);
}

std::optional<QString> AudioDeviceManager::getDefOutputDevice() {
    return hardwarePtr()->defaultDevice(true);
}

// Asks the server on each call rather than using the cached lists. An empty uid or a failed query
// gives nothing.
std::optional<AudioHardwareDevice> AudioDeviceManager::find(bool output, const QString& uid) {
    if (uid.isEmpty()) return std::nullopt;
    auto devices = hardwarePtr()->devices(output);
    if (!devices) return std::nullopt;
    for (AudioHardwareDevice& d : *devices) {
        if (d.uid == uid) return std::move(d);
    }
    return std::nullopt;
}

// Inputs are searched first, so a uid found in both gives its input entry.
std::optional<AudioHardwareDevice> AudioDeviceManager::findAny(const QString& uid) {
    auto device = find(false, uid);
    return device ? device : find(true, uid);
}

std::optional<QString> AudioDeviceManager::getDeviceName(const QString& uid) {
    auto device = findAny(uid);
    if (!device) return std::nullopt;
    return device->name;
}

int AudioDeviceManager::getDeviceType(const QString& uid) {
    auto device = findAny(uid);
    return device ? int(device->transport) : int(AudioTransport::Other);
}

bool AudioDeviceManager::isInputDevice(const QString& uid) {
    return find(false, uid).has_value();
}

bool AudioDeviceManager::isOutputDevice(const QString& uid) {
    return find(true, uid).has_value();
}

// 0.0 for an unknown device, which bindPreferred's retry then passes on as the rate.
double AudioDeviceManager::getDeviceSampleRate(bool output, const QString& uid) {
    auto device = find(output, uid);
    return device ? device->nominalRate : 0.0;
}

bool AudioDeviceManager::isSupportDeviceSampleRate(bool output, const QString& uid, double rate) {
    auto device = find(output, uid);
    if (!device) return false;
    if (device->nominalRate >= rate) return true;
    const int wanted = int(rate);
    return std::isfinite(rate) && wanted > 0 && hardwarePtr()->streamRate(output, uid, wanted) >= wanted;
}

int AudioDeviceManager::setInputDevice(AudioUnit& unit, const QString& uid, double rate) {
    return setAudioDevice(unit, uid, rate, false);
}

int AudioDeviceManager::setOutputDevice(AudioUnit& unit, const QString& uid, double rate) {
    return setAudioDevice(unit, uid, rate, true);
}

// Returns kBindUnknownDevice, kBindRateUnavailable, kBindRefused or kBindOk, checked in that
// order. The uid is recorded as current only once the unit has accepted it.
int AudioDeviceManager::setAudioDevice(AudioUnit& unit, const QString& uid, double rate, bool output) {
    auto device = find(output, uid);
    if (!device) {
        LogFileManager::write(QString::fromUtf8(kLogMsgAudioDeviceUnknown), kAudioDeviceManagerLogError,
                              false);
        return kBindUnknownDevice;
    }
    const int wanted = int(rate);
    if (!std::isfinite(rate) || wanted <= 0) return kBindRateUnavailable;
    // A device below the rate is still bound at it when the server converts
    // the stream: what reaches us is the stream's rate, not the device's.
    if (device->nominalRate < wanted && hardwarePtr()->streamRate(output, uid, wanted) < wanted) {
        // A Bluetooth microphone switching its rate would drop the headset
        // into its low-quality profile: refused at once.
        bool refused = (!output && device->transport == AudioTransport::Bluetooth) ||
                       !hardwarePtr()->setNominalRate(output, uid, wanted);
        if (refused) {
            LogFileManager::write(StringWithFormat(kLogMsgAudioUnsupportSamplerate, uid),
                                  kAudioDeviceManagerLogError, false);
            return kBindRateUnavailable;
        }
    }
    // The unit is bound at the whole-number rate, not at the fractional one asked for.
    if (!unit.setCurrentDevice(uid, wanted)) {
        LogFileManager::write(
            StringWithFormat(output ? kLogMsgAudioSettingOutputErr : kLogMsgAudioSettingInputErr, -1),
            kAudioDeviceManagerLogError, false);
        return kBindRefused;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (output ? outputDeviceUid_ : inputDeviceUid_) = uid;
    }
    // Only the playback unit is steered, and only while an echo pair exists. When the chosen
    // output is the pair's master, it goes back onto the pair's playback side; otherwise a new
    // pair is built for the new output. echoMutex_ is held here and hardwarePtr takes mutex_
    // inside it, so code holding mutex_ must not then take echoMutex_.
    if (output) {
        std::lock_guard<std::mutex> lock(echoMutex_);
        if (echoPair_ && &unit == playbackUnit_) {
            if (uid == echoOutputMaster_)
                unit.moveTo(echoPair_->playbackUid);
            else
                followOutputLocked(unit, uid);
        }
    }
    return kBindOk;
}

// A filter is made for one output: another output played beside it would be
// heard by the microphone uncancelled. The new filter is made before the old
// one goes, so capture moves from one filtered device to the other.
void AudioDeviceManager::followOutputLocked(AudioUnit& playback, const QString& outputUid) {
    // The caller holds echoMutex_. Without a capture unit the current pair is left as it is.
    if (captureUnit_ == nullptr) return;
    std::optional<AudioHardware::EchoCancelPair> pair = hardwarePtr()->createEchoCancel(echoInput_, outputUid);
    if (!pair) {
        LogFileManager::write(StringWithFormat(kLogMsgAudioSettingOutputErr, -1), kAudioDeviceManagerLogError,
                              false);
        return;
    }
    // If capture cannot move, the new pair is removed and the old one stays in use.
    if (!captureUnit_->moveTo(pair->captureUid)) {
        hardwarePtr()->removeEchoCancel(*pair);
        LogFileManager::write(StringWithFormat(kLogMsgAudioSettingInputErr, -1), kAudioDeviceManagerLogError,
                              false);
        return;
    }
    playback.moveTo(pair->playbackUid);
    // The old pair is copied before echoPair_ is replaced. It is removed last, after both units
    // are on the new pair.
    const AudioHardware::EchoCancelPair old = *echoPair_;
    echoPair_ = pair;
    echoOutputMaster_ = outputUid;
    hardwarePtr()->removeEchoCancel(old);
}

// Tries candidates in order and returns the first that binds: devices whose uid contains keyword,
// then device or else the system default, then others, skipping the one already tried. Each
// candidate gets one retry at its own nominal rate, truncated to a whole number, when the
// requested rate is unavailable: asking 48000 of a 44100 device returns Binding{uid, 44100}.
// Returns nothing when all candidates fail.
std::optional<AudioDeviceManager::Binding> AudioDeviceManager::bindPreferred(
    AudioUnit& unit, bool output, const std::optional<QString>& keyword, const std::optional<QString>& device,
    double rate, const std::optional<QStringList>& others) {
    auto setDevice = [&](const QString& uid, double r) {
        return output ? setOutputDevice(unit, uid, r) : setInputDevice(unit, uid, r);
    };
    auto bind = [&](const QString& uid) -> std::optional<Binding> {
        int result = setDevice(uid, rate);
        double bound = rate;
        if (result == kBindRateUnavailable) {
            bound = double(std::int64_t(getDeviceSampleRate(output, uid)));
            result = setDevice(uid, bound);
        }
        if (result != kBindOk) return std::nullopt;
        return Binding{uid, bound};
    };
    if (keyword && !keyword->isEmpty()) {
        for (const QString& uid :
             output ? getOutputDevicesWithKeyword(*keyword) : getInputDevicesWithKeyword(*keyword)) {
            if (auto b = bind(uid)) return b;
        }
    }
    std::optional<QString> wanted = device ? device : (output ? getDefOutputDevice() : getDefInputDevice());
    if (wanted) {
        if (auto b = bind(*wanted)) return b;
    }
    if (others) {
        for (const QString& uid : *others) {
            if (wanted && uid == *wanted) continue;
            if (auto b = bind(uid)) return b;
        }
    }
    return std::nullopt;
}

// Any earlier pair is removed first. The master is the output bound through this manager, or else
// the system default. Without a master, or when the server cannot build the pair, nothing is
// returned; otherwise the pair's capture uid is returned.
std::optional<QString> AudioDeviceManager::startEchoCancel(const QString& inputUid, AudioUnit* captureUnit) {
    stopEchoCancel();
    std::optional<QString> master = outputDeviceUid();
    if (!master) master = getDefOutputDevice();
    if (!master) return std::nullopt;
    auto pair = hardwarePtr()->createEchoCancel(inputUid, *master);
    if (!pair) return std::nullopt;
    std::lock_guard<std::mutex> lock(echoMutex_);
    echoPair_ = pair;
    echoInput_ = inputUid;
    echoOutputMaster_ = *master;
    captureUnit_ = captureUnit;
    // Playback moves onto the pair only if it is on the master at this moment.
    if (playbackUnit_ != nullptr && playbackUnit_->currentDevice() == *master)
        playbackUnit_->moveTo(pair->playbackUid);
    return pair->captureUid;
}

// The pair is taken and the state cleared under the lock; the server-side removal runs after the
// lock is released. Playback on the filtered side goes back to the master first.
void AudioDeviceManager::stopEchoCancel() {
    std::optional<AudioHardware::EchoCancelPair> pair;
    {
        std::lock_guard<std::mutex> lock(echoMutex_);
        if (!echoPair_) return;
        pair = echoPair_;
        if (playbackUnit_ != nullptr && playbackUnit_->currentDevice() == pair->playbackUid)
            playbackUnit_->moveTo(echoOutputMaster_);
        echoPair_.reset();
        echoInput_.clear();
        echoOutputMaster_.clear();
        captureUnit_ = nullptr;
    }
    hardwarePtr()->removeEchoCancel(*pair);
}

std::optional<QString> AudioDeviceManager::echoCancelOutput() {
    std::lock_guard<std::mutex> lock(echoMutex_);
    if (!echoPair_) return std::nullopt;
    return echoOutputMaster_;
}

void AudioDeviceManager::setPlaybackUnit(AudioUnit* unit) {
    std::lock_guard<std::mutex> lock(echoMutex_);
    playbackUnit_ = unit;
}

// Acts on the device bound through this manager. Returns false when none is bound or its volume
// cannot be set. A failed unmute is logged, but the call still returns true.
bool AudioDeviceManager::setSystemVolume(bool output, float volume) {
    std::optional<QString> uid = output ? outputDeviceUid() : inputDeviceUid();
    if (!uid) return false;
    AudioHardware& hw = hardware();
    if (!hw.setVolume(output, *uid, volume)) {
        LogFileManager::write(
            StringWithFormat(kLogMsgAudioDeviceNoVolumeControl, getDeviceName(*uid).value_or(*uid)),
            kAudioDeviceManagerLogError, false);
        return false;
    }
    if (!hw.setMute(output, *uid, false)) {
        LogFileManager::write(
            StringWithFormat(kLogMsgAudioDeviceNoVolumeControl, getDeviceName(*uid).value_or(*uid)),
            kAudioDeviceManagerLogError, false);
    }
    return true;
}

// -1 when nothing is bound or the server reports a negative volume; otherwise the volume is
// clamped to 0..1.
float AudioDeviceManager::getSystemVolume(bool output) {
    std::optional<QString> uid = output ? outputDeviceUid() : inputDeviceUid();
    if (!uid) return -1.0f;
    float v = hardwarePtr()->volume(output, *uid);
    if (v < 0) return -1.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

bool AudioDeviceManager::setSystemInputVolume(float volume) {
    return setSystemVolume(false, volume);
}
bool AudioDeviceManager::setSystemOutputVolume(float volume) {
    return setSystemVolume(true, volume);
}
float AudioDeviceManager::getSystemInputVolume() {
    return getSystemVolume(false);
}
float AudioDeviceManager::getSystemOutputVolume() {
    return getSystemVolume(true);
}

QStringList AudioDeviceManager::inputDeviceList() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputDeviceList_;
}

std::optional<QString> AudioDeviceManager::inputDeviceUid() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputDeviceUid_;
}

std::optional<QString> AudioDeviceManager::outputDeviceUid() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outputDeviceUid_;
}

// Forgets the cached lists and the bound uids; the hardware and any echo pair are left as they
// are.
void AudioDeviceManager::terminate() {
    std::lock_guard<std::mutex> lock(mutex_);
    inputDeviceList_.clear();
    outputDeviceList_.clear();
    inputDeviceUid_.reset();
    outputDeviceUid_.reset();
}
