/*
 * Reads and writes the app's settings in the shared UserDefaults store under fixed key strings. It
 * covers connection and proxy choice, audio volumes and devices, echo and noise modes, start-up
 * mute flags, camera background, the document-sharing address, notification toggles, recording
 * limits and saved layouts. Many loads supply a default when a key is missing or its value is out
 * of range. Some keys are shared between methods. The connect and proxy type keys are written both
 * by the single-value save methods and by saveConnection. The echo-cancel mode key is read by both
 * loadAudioEchoCancelMode and loadEchoCancelChoice.
 */
#include "services/DataSaveManager.h"

#include <algorithm>

#include "platform/UserDefaults.h"

namespace {

const QString kKeyConnectType = QStringLiteral("KeyConnectType");
const QString kKeyProxyType = QStringLiteral("KeyProxyType");
const QString kKeyProxyHost = QStringLiteral("SettingView_Host");
const QString kKeyProxyPort = QStringLiteral("SettingView_Port");
const QString kKeyMicrophoneVolume = QStringLiteral("KeyMicrophoneVolume");
const QString kKeySpeakerVolume = QStringLiteral("KeySpeakerVolume");
const QString kKeyOtherSpeakerVolume = QStringLiteral("KeyOtherSpeakerVolume");
const QString kKeySelectInputDevice = QStringLiteral("KeySelectInputDevice");
const QString kKeySelectOutputDevice = QStringLiteral("KeySelectOutputDevice");
const QString kKeyEchoCancelMode = QStringLiteral("KeyEchoCancelMode");
const QString kKeyEchoCancelLevel = QStringLiteral("KeyEchoCancelLevel");
const QString kKeyNoiseReductionMode = QStringLiteral("KeyNoiseReductionMode");

// Used by loadAudioVolume when no volume is stored for the microphone or speaker.
constexpr float kDataSaveManagerDefaultVolume = 0.65f;
// Volume for another participant who has no stored entry.
constexpr float kDefaultOtherVolume = 0.33f;
// Returned by loadChoice when the key was never written, which keeps "unset" apart from a stored
// 0.
constexpr std::int64_t kNoAudioChoice = -1;

UserDefaults& defaults() {
    return UserDefaults::standard();
}

std::int64_t loadChoice(const QString& key) {
    return defaults().hasKey(key) ? defaults().integerForKey(key) : kNoAudioChoice;
}

}  // namespace

void DataSaveManager::saveConnectType(int type) {
    defaults().setInteger(kKeyConnectType, type);
}

int DataSaveManager::loadConnectType() {
    return static_cast<int>(defaults().integerForKey(kKeyConnectType));
}

void DataSaveManager::saveProxyConnectType(int type) {
    defaults().setInteger(kKeyProxyType, type);
}

int DataSaveManager::loadProxyConnectType() {
    return static_cast<int>(defaults().integerForKey(kKeyProxyType));
}

void DataSaveManager::saveProxyHost(const QString& host) {
    defaults().setString(kKeyProxyHost, host);
}

QString DataSaveManager::loadProxyHost() {
    return defaults().stringForKey(kKeyProxyHost).value_or(QString());
}

void DataSaveManager::saveProxyPort(int port) {
    defaults().setInteger(kKeyProxyPort, port);
}

int DataSaveManager::loadProxyPort() {
    return static_cast<int>(defaults().integerForKey(kKeyProxyPort));
}

void DataSaveManager::saveAudioVolume(bool speaker, float volume) {
    defaults().setFloat(speaker ? kKeySpeakerVolume : kKeyMicrophoneVolume, volume);
}

float DataSaveManager::loadAudioVolume(bool speaker) {
    const QString& key = speaker ? kKeySpeakerVolume : kKeyMicrophoneVolume;
    return defaults().hasKey(key) ? defaults().floatForKey(key) : kDataSaveManagerDefaultVolume;
}

void DataSaveManager::saveAudioVolumeOthers(const QString& address, const QString& userId, float volume) {
    // Per-participant volumes live in one nested map: address, then userId, then volume. The whole
    // map is read, changed and written back, so the other entries survive. A missing address
    // starts an empty inner map.
    QVariantMap all = defaults().dictionaryForKey(kKeyOtherSpeakerVolume);
    QVariantMap perAddress = all.value(address).toMap();
    perAddress.insert(userId, static_cast<double>(volume));
    all.insert(address, perAddress);
    defaults().setObject(kKeyOtherSpeakerVolume, all);
}

float DataSaveManager::loadAudioVolumeOthers(const QString& address, const QString& userId) {
    // Any missing level yields an invalid variant, which falls back to the default.
    const QVariant volume =
        defaults().dictionaryForKey(kKeyOtherSpeakerVolume).value(address).toMap().value(userId);
    return volume.isValid() ? volume.toFloat() : kDefaultOtherVolume;
}

bool DataSaveManager::saveAudioDevice(bool output, const QString& device) {
    const QString& key = output ? kKeySelectOutputDevice : kKeySelectInputDevice;
    // An unchanged device is reported as written without touching the store. A missing key
    // compares unequal to any device string, so that case is written.
    if (defaults().stringForKey(key) == device) return true;
    return defaults().setString(key, device);
}

std::optional<QString> DataSaveManager::loadAudioDevice(bool output) {
    return defaults().stringForKey(output ? kKeySelectOutputDevice : kKeySelectInputDevice);
}

bool DataSaveManager::saveAudioEchoCancelMode(std::int64_t mode) {
    return defaults().setInteger(kKeyEchoCancelMode, mode);
}

std::int64_t DataSaveManager::loadAudioEchoCancelMode() {
    return loadChoice(kKeyEchoCancelMode);
}

void DataSaveManager::saveAudioEchoCancelLevel(std::int64_t level) {
    defaults().setInteger(kKeyEchoCancelLevel, level);
}

std::int64_t DataSaveManager::loadAudioEchoCancelLevel() {
    return loadChoice(kKeyEchoCancelLevel);
}

void DataSaveManager::saveAudioNoiseReductionMode(std::int64_t mode) {
    defaults().setInteger(kKeyNoiseReductionMode, mode);
}

std::int64_t DataSaveManager::loadAudioNoiseReductionMode() {
    return loadChoice(kKeyNoiseReductionMode);
}

// ---- The settings window's keys ----

namespace {

const QString kKeyMicOff = QStringLiteral("SettingView_micsetting");
const QString kKeySpeakerOff = QStringLiteral("SettingView_spksetting");
const QString kKeyCameraOff = QStringLiteral("SettingView_camerasetting");
const QString kDataSaveManagerKeyCameraBgMode = QStringLiteral("KeyCameraBgMode");
const QString kKeyCameraBgCustomImgData = QStringLiteral("KeyCameraBgModeCustomImgData");
const QString kKeyDocShareDefaultUrl = QStringLiteral("SettingView_defaultURL");
const QString kKeyNotifyChat = QStringLiteral("KeyNotifyChat");
const QString kKeyManyMtgDispSpeakerBtn = QStringLiteral("KeyManyMtgDispSpeakerBtn");
const QString kKeyRecTimeLimit = QStringLiteral("KeyRecordingDefaultRecTimeStartUp");
const QString kKeyRecMovRotateVal = QStringLiteral("KeyRecordingMovRotateVal");
const QString kKeyRecMp4RotateVal = QStringLiteral("KeyRecordingMp4RotateVal");
const QString kKeyRecAudioRotateVal = QStringLiteral("KeyRecordingAudioRotateVal");
const QString kKeyRecMp4Rotate = QStringLiteral("KeyRecordingMp4Rotate");
const QString kKeyRecAudioRotate = QStringLiteral("KeyRecordingAudioRotate");
const QString kKeyRecDateCheck = QStringLiteral("KeyRecordingDateCheck");
const QString kKeyRecDateSize = QStringLiteral("KeyRecordingDateSize");
const QString kKeyRecPoint = QStringLiteral("KeyRecordingPoint");

constexpr int kDefaultProxyPort = 8080;
constexpr int kMaxRecordingMinutes = 1440;
constexpr int kMaxMovRotateMB = 1024;
constexpr int kMaxRotateMB = 100000;

// The stored integer kept in lo..hi; anything outside reads as `fallback`.
int boundedInteger(const QString& key, int lo, int hi, int fallback) {
    const std::int64_t value = defaults().integerForKey(key);
    // Example: a stored 2000 for the recording time limit (range 0..1440) reads as its fallback 0.
    return value < lo || value > hi ? fallback : static_cast<int>(value);
}

bool setFlag(const QString& key, bool on) {
    // Flags are stored as 1 or 0. The load methods test == 1 or != 0, depending on which default
    // they need.
    return defaults().setInteger(key, on ? 1 : 0);
}

}  // namespace

bool DataSaveManager::loadMicOffAtStart() {
    // Only a stored 1 counts as off.
    return defaults().integerForKey(kKeyMicOff) == 1;
}
bool DataSaveManager::saveMicOffAtStart(bool off) {
    return setFlag(kKeyMicOff, off);
}
bool DataSaveManager::loadSpeakerOffAtStart() {
    return defaults().integerForKey(kKeySpeakerOff) == 1;
}
bool DataSaveManager::saveSpeakerOffAtStart(bool off) {
    return setFlag(kKeySpeakerOff, off);
}
bool DataSaveManager::loadCameraOffAtStart() {
    return defaults().integerForKey(kKeyCameraOff) == 1;
}
bool DataSaveManager::saveCameraOffAtStart(bool off) {
    return setFlag(kKeyCameraOff, off);
}

// Reads the same key as loadAudioEchoCancelMode, so any mode saved there other than 0 shows here
// as automatic.
int DataSaveManager::loadEchoCancelChoice() {
    // Only two choices exist (off, automatic); anything but a stored 0 is automatic.
    return defaults().hasKey(kKeyEchoCancelMode) && defaults().integerForKey(kKeyEchoCancelMode) == 0 ? 0 : 1;
}

int DataSaveManager::loadCameraBgMode() {
    // Three modes, 0 to 2; anything else reads as 0.
    return boundedInteger(kDataSaveManagerKeyCameraBgMode, 0, 2, 0);
}

std::optional<QByteArray> DataSaveManager::loadCameraBgCustomImgData() {
    const QByteArray data = defaults().objectForKey(kKeyCameraBgCustomImgData).toByteArray();
    // Empty stored data is treated the same as none. This matches saveCameraBgCustomImgData, which
    // removes the key when given empty data.
    if (data.isEmpty()) return std::nullopt;
    return data;
}

bool DataSaveManager::saveCameraBgCustomImgData(const std::optional<QByteArray>& data) {
    if (!data || data->isEmpty()) return defaults().removeObjectForKey(kKeyCameraBgCustomImgData);
    return defaults().setObject(kKeyCameraBgCustomImgData, *data);
}

// Trims whitespace at both ends and removes every inner ASCII space, so "  a b.com " becomes
// "ab.com". Other inner whitespace stays.
QString DataSaveManager::normalizedAddress(const QString& text) {
    QString result = text.trimmed();
    result.remove(QLatin1Char(' '));
    return result;
}

std::optional<QString> DataSaveManager::loadDocShareDefaultUrl() {
    return defaults().stringForKey(kKeyDocShareDefaultUrl);
}

bool DataSaveManager::saveDocShareDefaultUrl(const QString& address) {
    const QString value = normalizedAddress(address);
    // An address that is empty after normalizing deletes the key, and loadDocShareDefaultUrl then
    // returns nothing.
    if (value.isEmpty()) return defaults().removeObjectForKey(kKeyDocShareDefaultUrl);
    return defaults().setString(kKeyDocShareDefaultUrl, value);
}

int DataSaveManager::loadConnectionChoice() {
    // Connect type 1 or 2 means tunneling. Type 3 is a proxy: manual only when the proxy type is 3
    // and a host is stored, otherwise the system proxy. Any other value, such as 0, is direct.
    switch (defaults().integerForKey(kKeyConnectType)) {
        case 1:
        case 2:
            return SETTING_CONNECTION_TUNNELING;
        case 3:
            return defaults().integerForKey(kKeyProxyType) == 3 && defaults().hasKey(kKeyProxyHost)
                       ? SETTING_CONNECTION_MANUAL_PROXY
                       : SETTING_CONNECTION_SYSTEM_PROXY;
        default:
            return SETTING_CONNECTION_DIRECT;
    }
}

QString DataSaveManager::loadProxyPortText() {
    // Out-of-range ports read as 8080, so a stored 70000 shows as "8080".
    return QString::number(boundedInteger(kKeyProxyPort, 1, 65535, kDefaultProxyPort));
}

bool DataSaveManager::saveConnection(int choice, const QString& host, int port) {
    const bool proxy = choice == SETTING_CONNECTION_SYSTEM_PROXY || choice == SETTING_CONNECTION_MANUAL_PROXY;
    // The stored connect type is 1 for tunneling, 3 for either proxy and 0 otherwise;
    // loadConnectionChoice maps these back.
    bool written = defaults().setInteger(kKeyConnectType, choice == SETTING_CONNECTION_TUNNELING ? 1
                                                          : proxy                                ? 3
                                                                                                 : 0);
    // The proxy type key holds the choice constant itself and is removed when no proxy is chosen.
    written &=
        proxy ? defaults().setInteger(kKeyProxyType, choice) : defaults().removeObjectForKey(kKeyProxyType);
    const QString trimmedHost = normalizedAddress(host);
    // An empty host removes the key, and loadConnectionChoice then reports a manual choice as the
    // system proxy.
    written &= trimmedHost.isEmpty() ? defaults().removeObjectForKey(kKeyProxyHost)
                                     : defaults().setString(kKeyProxyHost, trimmedHost);
    // The port is written as given; it is range-checked only on load, in loadProxyPortText.
    written &= defaults().setInteger(kKeyProxyPort, port);
    // &= does not short-circuit, so every write runs even after one fails. The result is true only
    // if all writes and the flush succeeded.
    written &= defaults().synchronize();
    return written;
}

bool DataSaveManager::loadNotifyChat() {
    // Defaults to on: only a stored 0 turns chat notification off.
    return !defaults().hasKey(kKeyNotifyChat) || defaults().integerForKey(kKeyNotifyChat) != 0;
}
bool DataSaveManager::saveNotifyChat(bool notify) {
    return setFlag(kKeyNotifyChat, notify);
}

bool DataSaveManager::loadManyMtgDispSpeakerBtn() {
    return !defaults().hasKey(kKeyManyMtgDispSpeakerBtn) ||
           defaults().integerForKey(kKeyManyMtgDispSpeakerBtn) != 0;
}
bool DataSaveManager::saveManyMtgDispSpeakerBtn(bool show) {
    return setFlag(kKeyManyMtgDispSpeakerBtn, show);
}

// Each value is range-checked on load. Out-of-range rotation sizes fall back to their maximum:
// 1024 for mov, 100000 for mp4 and audio. The time limit, date size and date point fall back to 0.
RecordingStoredSettings DataSaveManager::loadRecordingSettings() {
    RecordingStoredSettings s;
    s.timeLimitMinutes = boundedInteger(kKeyRecTimeLimit, 0, kMaxRecordingMinutes, 0);
    s.movRotateMB = boundedInteger(kKeyRecMovRotateVal, 0, kMaxMovRotateMB, kMaxMovRotateMB);
    s.mp4RotateMB = boundedInteger(kKeyRecMp4RotateVal, 0, kMaxRotateMB, kMaxRotateMB);
    s.audioRotateMB = boundedInteger(kKeyRecAudioRotateVal, 0, kMaxRotateMB, kMaxRotateMB);
    // Only a stored 1 means no splitting.
    s.mp4NoSplit = defaults().integerForKey(kKeyRecMp4Rotate) == 1;
    s.audioNoSplit = defaults().integerForKey(kKeyRecAudioRotate) == 1;
    s.dateSize = boundedInteger(kKeyRecDateSize, 0, 2, 0);
    s.datePoint = boundedInteger(kKeyRecPoint, 0, 3, 0);
    return s;
}

// Date size and date point are written only when withOverlay is set, clamped to 0..2 and 0..3;
// otherwise their stored values stay. The other fields are written unclamped and are bounded when
// loaded.
bool DataSaveManager::saveRecordingSettings(const RecordingStoredSettings& s, bool withOverlay) {
    bool written = defaults().setInteger(kKeyRecTimeLimit, s.timeLimitMinutes);
    written &= defaults().setInteger(kKeyRecMovRotateVal, s.movRotateMB);
    written &= defaults().setInteger(kKeyRecMp4RotateVal, s.mp4RotateMB);
    written &= defaults().setInteger(kKeyRecAudioRotateVal, s.audioRotateMB);
    written &= setFlag(kKeyRecMp4Rotate, s.mp4NoSplit);
    written &= setFlag(kKeyRecAudioRotate, s.audioNoSplit);
    if (withOverlay) {
        written &= defaults().setInteger(kKeyRecDateSize, std::clamp(s.dateSize, 0, 2));
        written &= defaults().setInteger(kKeyRecPoint, std::clamp(s.datePoint, 0, 3));
    }
    return written;
}

bool DataSaveManager::saveRecordingDateCheck(bool on) {
    return setFlag(kKeyRecDateCheck, on);
}

// Each layout is stored as its dictionary in one list, under a key built from the room category
// and suffix. The launch index goes under a separate key built from the same pair.
void DataSaveManager::saveLayouts(int roomCategory, const QString& suffix,
                                  const std::vector<SaveLayoutInfo>& layouts, std::int64_t launchIndex) {
    QVariantList list;
    for (const SaveLayoutInfo& layout : layouts) list.push_back(layout.dict());
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(SaveLayoutInfo::arrayKey(roomCategory, suffix), list);
    defaults.setInteger(SaveLayoutInfo::launchKey(roomCategory, suffix), launchIndex);
}

std::vector<SaveLayoutInfo> DataSaveManager::loadLayouts(int roomCategory, const QString& suffix) {
    std::vector<SaveLayoutInfo> layouts;
    const QVariant stored =
        UserDefaults::standard().objectForKey(SaveLayoutInfo::arrayKey(roomCategory, suffix));
    // A missing or non-list value gives an empty vector; each entry is rebuilt from its map.
    for (const QVariant& entry : stored.toList()) layouts.emplace_back(entry.toMap());
    return layouts;
}

std::int64_t DataSaveManager::loadLayoutLaunchIndex(int roomCategory, const QString& suffix) {
    return UserDefaults::standard().integerForKey(SaveLayoutInfo::launchKey(roomCategory, suffix));
}
