// Document sharing, remote settings and permissions: LoginManager starts and
// stops document sharing on the core and carries its texts both ways, answers
// the remote-settings manager about the user's own devices and applies the
// changes another participant asks for, and carries the permission commands.
// Remote changes arrive on the conference receive thread: device changes are
// handed to the main queue and never waited for there.
#include <QDir>

#include "media/CameraSettings.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "services/Common.h"
#include "services/DataSaveManager.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "session/LoginManager.h"
#include "services/QuorixUtils.h"

namespace {

// Document-sharing log lines go out at level 2.
void loginManagerDocShareLogInfo(const QString& text) {
    LogFileManager::write(text, 2, false);
}

}  // namespace

// Only bit 0 counts: 3 resets the shared data, 2 does not, and a missing key (0) does not.
bool LoginManager::docShareResetFlag() const {
    return (QuorixUtils::GetSystemEnvInteger(QStringLiteral("MODE_DOCSHARE_DATA_RESET"), configDataDict(),
                                             0) &
            1) != 0;
}

// ---- Document sharing ----

std::optional<QString> LoginManager::getDocShareDefaultUrl() const {
    // A saved, non-empty address wins over the room configuration's DOCSHARE_DEFAULT_URL.
    const auto stored = DataSaveManager::loadDocShareDefaultUrl();
    if (stored && !stored->isEmpty()) return stored;
    return QuorixUtils::GetSystemEnvString(QStringLiteral("DOCSHARE_DEFAULT_URL"), configDataDict());
}

// Takes one of three paths. If sharing already runs, it asks the leader for the current state and
// opens the view as a non-owner. If operation state 0 is not 3, the core is asked to start, and
// its answer arrives in OnDocShareStartResult. Otherwise, in any room but a seminar, the view
// opens with the current owner, or with null when there is no manager.
void LoginManager::startDocShare() {
    if (mDocShareManager && mDocShareManager->isStarted()) {
        mDocShareManager->sendDocShareMessage(QStringLiteral("WEBESCORT_REQUEST"), 0, std::nullopt);
        if (auto* d = delegate()) d->startDocShare(mDocShareManager->ownerInfo(), false);
        return;
    }
    if (getOperationState(0) != 3) {
        bridge()->StartDocShare();
        return;
    }
    if (iRoomCategory_.load() == ROOM_CATEGORY_SEMINAR) return;
    if (auto* d = delegate())
        d->startDocShare(mDocShareManager ? mDocShareManager->ownerInfo() : nullptr, false);
}

void LoginManager::stopDocShare() {
    // Only a participant holding the operation right can stop. The core is told first, then the
    // local model is stopped, resetting data per MODE_DOCSHARE_DATA_RESET.
    if (!mDocShareManager || !mDocShareManager->hasOperationRight()) return;
    bridge()->StopDocShare();
    mDocShareManager->stopDocShare(docShareResetFlag());
}

void LoginManager::sendDocShareData(const QString& block) {
    bridge()->SendDocShareData(block);
}

void LoginManager::onDocShareActive() {
    if (auto* d = delegate()) d->onDocShareActive();
}

// Builds "Type: WEBESCORT_REQUEST\r\nKey: -1\r\n\r\n"; the blank line ends the header block.
void LoginManager::sendDocShareRequest() {
    bridge()->SendDocShareData(
        StringWithFormat("Type: %@\r\nKey: %d\r\n\r\n", QStringLiteral("WEBESCORT_REQUEST"), -1));
}

// Empties common app directory 0 but keeps the directory itself. Hidden and system entries are
// included. A symlink to a directory is removed as a link, so its target is left untouched.
void LoginManager::deleteDocShareTmpFiles() {
    const auto folder = Common::getCommonAppDirectory(0);
    if (!folder) return;
    QDir dir(*folder);
    if (!dir.exists()) return;
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void LoginManager::OnDocShareStart(const QString& strUserId, const QString& strUserName) {
    // A negative room number means no room is current, so late core events are dropped.
    if (roomNumber() < 0) return;  // a room the window has left
    bIsDocShareStarted = true;
    // Another participant started sharing; a UserInfo is built for that leader, with type
    // USER_TYPE_S0.
    auto leader = std::make_shared<UserInfo>(strUserId, strUserName, QString(USER_TYPE_S0));
    // Permission type 0 is the one passed to the document-sharing model.
    const bool permitted = permissionManager_ && permissionManager_->getPermission(0);
    if (mDocShareManager) mDocShareManager->startDocShare(leader, false, permitted);
    if (auto* d = delegate()) d->startDocShare(leader, true);
}

// Result 0 means the user's own start succeeded, and the user becomes leader. Result 1, when the
// user is already the leader, only reactivates the view. Result 1 with another leader, and result
// 2, ask the leader for the current state. Result 3 is reported to the delegate as an error. Other
// codes are ignored.
void LoginManager::OnDocShareStartResult(int iResult) {
    if (roomNumber() < 0) return;
    switch (iResult) {
        case 0: {
            const bool permitted = permissionManager_ && permissionManager_->getPermission(0);
            if (mDocShareManager) mDocShareManager->startDocShare(myInfo_, true, permitted);
            if (auto* d = delegate()) d->startDocShare(myInfo_, true);
            bIsDocShareStarted = true;
            return;
        }
        case 1: {
            const UserInfoRef leader = mDocShareManager ? mDocShareManager->ownerInfo() : nullptr;
            if (leader && leader->userId() == myInfo_->userId()) {
                if (auto* d = delegate()) d->onDocShareActive();
                return;
            }
            [[fallthrough]];
        }
        case 2:
            if (mDocShareManager)
                mDocShareManager->sendDocShareMessage(QStringLiteral("WEBESCORT_REQUEST"), 0, std::nullopt);
            return;
        case 3:
            if (auto* d = delegate()) d->startDocShareError(3);
            return;
        default:
            return;
    }
}

void LoginManager::OnDocShareStop(const QString& strUserId) {
    // A stop is honored only from the current leader. Because a leader was found, mDocShareManager
    // is known to be non-null at the last line.
    if (roomNumber() < 0) return;
    const UserInfoRef leader = mDocShareManager ? mDocShareManager->ownerInfo() : nullptr;
    if (!leader || leader->userId() != strUserId) return;
    bIsDocShareStarted = false;
    if (auto* d = delegate()) d->stopDocShare(strUserId);
    mDocShareManager->stopDocShare(docShareResetFlag());
}

void LoginManager::OnDocShareData(const QString& strUserId, const QString& strDocShareData) {
    // Received sharing text is passed on only while a room is current.
    if (roomNumber() < 0) return;
    if (mDocShareManager) mDocShareManager->OnDocShareData(strUserId, strDocShareData);
}

// ---- Remote settings: the user's own state ----

int LoginManager::getCurrentMicVolume() const {
    // A volume of 0.5 gives 50; the fraction is truncated, so 0.999 gives 99.
    return mAudioManager ? int(mAudioManager->inputVolume() * 100) : 0;
}
int LoginManager::getCurrentSpkVolume() const {
    return mAudioManager ? int(mAudioManager->outputVolume() * 100) : 0;
}
bool LoginManager::getCurrentEchoOnOff() const {
    // Any nonzero echo-cancel mode counts as on.
    return mAudioManager && mAudioManager->echoCancelMode() != 0;
}

std::optional<QStringList> LoginManager::getAllMicDevice() const {
    if (!mAudioManager) return std::nullopt;
    // false lists microphones and true lists speakers, as in the audio manager's interface.
    return mAudioManager->deviceNameList(false);
}

std::optional<QStringList> LoginManager::getAllSpkDevice() const {
    if (!mAudioManager) return std::nullopt;
    return mAudioManager->deviceNameList(true);
}

void LoginManager::sendRemoteStgMsg(uint32_t code, const QString& userId, int value, const QString& data) {
    // Passed straight to the core as a free message, with the code, addressee, value and text
    // unchanged.
    bridge()->SendFreeMessageData(code, userId, value, data);
}

// ---- Remote settings: changes asked for by another participant ----

bool LoginManager::remoteChangeMicOnOff(const UserInfoRef& /*requester*/, bool isMicOn) {
    // Asking for the current state succeeds with no change. changeMicOnOff is given no target
    // state and is reached only when the state differs.
    if (bIsMicOn.load() == isMicOn) return true;
    if (iRoomCategory_.load() == ROOM_CATEGORY_MANYMTG) {
        auto list = userListInfo();
        const size_t senders =
            list ? list->manySpeakerList().value_or(std::vector<SpeakerInfoRef>{}).size() : 0;
        // In a many-meeting room, turning on is refused once the speaker list is full. With a
        // limit of 4 and 4 speakers, the request returns false.
        if (isMicOn && int(senders) >= iManySpeaker_.load()) return false;
        // Only a start waits for the relay's answer; a stop is done at once.
        if (isMicOn && remoteStgManager_) remoteStgManager_->setIsManyMtgMicChanging(true);
    }
    changeMicOnOff();
    if (auto* d = delegate())
        d->onChangeMicStatus(bIsMicOn.load(), mAudioManager ? mAudioManager->inputVolume() : 0);
    return true;
}

bool LoginManager::remoteChangeMicVolume(const UserInfoRef& /*requester*/, int volume) {
    // 75 becomes 0.75. With no audio manager, or the same volume already set, nothing changes and
    // true is still returned.
    const float value = float(volume) / 100.0f;
    if (!mAudioManager || mAudioManager->inputVolume() == value) return true;
    changeMicVolume(value);
    if (auto* d = delegate()) d->onChangeMicStatus(bIsMicOn.load(), mAudioManager->inputVolume());
    return true;
}

bool LoginManager::remoteChangeSpeakerOnOff(const UserInfoRef& /*requester*/, bool isSpeakerOn) {
    if (bIsSpeakerOn.load() == isSpeakerOn) return true;
    // CLIENT_NO_SELF applies the speaker change to the user's own client.
    changeSpeakerOnOff(CLIENT_NO_SELF);
    if (auto* d = delegate())
        d->onChangeSpeakerStatus(bIsSpeakerOn.load(), mAudioManager ? mAudioManager->outputVolume() : 0);
    return true;
}

bool LoginManager::remoteChangeSpeakerVolume(const UserInfoRef& /*requester*/, int volume) {
    const float value = float(volume) / 100.0f;
    if (!mAudioManager || mAudioManager->outputVolume() == value) return true;
    changeSpeakerVolume(CLIENT_NO_SELF, value);
    if (auto* d = delegate()) d->onChangeSpeakerStatus(bIsSpeakerOn.load(), mAudioManager->outputVolume());
    return true;
}

// The remote-settings manager applies every change on the main thread, where
// the audio devices are changed, so a device change answers with its outcome:
// a device that is not listed or fails to open is not reported as changed.
bool LoginManager::remoteChangeMicDevice(const UserInfoRef& /*requester*/, const QString& deviceName) {
    // Returns false when there is no audio manager.
    return mAudioManager && mAudioManager->setMicDeviceWithName(deviceName);
}

bool LoginManager::remoteChangeSpeakerDevice(const UserInfoRef& /*requester*/, const QString& deviceName) {
    return mAudioManager && mAudioManager->setSpeakerDeviceWithName(deviceName);
}

bool LoginManager::remoteChangeEchoCancel(const UserInfoRef& /*requester*/, bool isEchoCancelOn) {
    // Sets mode 1 or 0 with level 4, then reads the mode back. It returns whether the device
    // actually ended up in the requested state.
    if (!mAudioManager) return false;
    mAudioManager->setEchoCancelMode(isEchoCancelOn ? 1 : 0, 4);
    return (mAudioManager->echoCancelMode() != 0) == isEchoCancelOn;
}

bool LoginManager::remoteChangeCameraOnOff(const UserInfoRef& /*requester*/, bool isCameraOn) {
    // Same rule as the microphone: the current state is accepted without a change.
    if (bIsCameraOn.load() == isCameraOn) return true;
    changeCameraOnOff();
    if (auto* d = delegate()) d->onChangeCameraStatus(bIsCameraOn.load());
    return true;
}

// Looks up the name among the cameras to get its unique id; an unknown name returns false. The
// device switch and the settings-window notice run later on the main queue, so true means
// accepted, not yet applied. The lambda captures copies, so nothing refers to this call's locals.
bool LoginManager::remoteChangeCameraDevice(const UserInfoRef& /*requester*/, const QString& deviceName) {
    const auto cameras = QuorixUtils::getCameraDevices();
    QStringList names;
    for (const CaptureDevice& c : cameras) names << c.localizedName;
    const int index = int(names.indexOf(deviceName));
    if (index < 0) return false;
    const QString uniqueId = cameras[index].uniqueID;
    mainQueue().async(this, [this, uniqueId, deviceName, names, index] {
        bridge()->SetCameraDevice(uniqueId);
        if (settingNotificator_)
            settingNotificator_->requestChangeCamDeviceNotification(deviceName, names, index);
    });
    return true;
}

bool LoginManager::remoteChangeResolution(const UserInfoRef& /*requester*/, const QSize& size) {
    // Only a size in the table of settings set 2 is accepted. A listed size with a zero or
    // negative side is accepted without any change.
    if (CameraSettings::getResolutionPos(2, size.width(), size.height()) < 0) return false;
    if (size.width() <= 0 || size.height() <= 0) return true;
    CameraSettings::setWidth(2, size.width());
    CameraSettings::setHeight(2, size.height());
    // The stored settings change at once; the core is updated on the main queue. A many-meeting
    // listener reapplies its many-mode video so the new size takes effect.
    mainQueue().async(this, [this, size] {
        bridge()->setSelfVideoSize(size.width(), size.height());
        if (iRoomCategory_.load() == ROOM_CATEGORY_MANYMTG && !mbIsManySpeaker.load())
            setVideoInManyMode(true, true);
        if (settingNotificator_) settingNotificator_->requestChangeResolutionNotification(size);
    });
    return true;
}

bool LoginManager::remoteChangeFps(const UserInfoRef& /*requester*/, int fps) {
    // An unlisted rate is refused. A listed rate is stored, but the core gets it only when it is
    // above 0; the settings window is told either way.
    if (CameraSettings::getFrameRatePos(fps) < 0) return false;
    CameraSettings::setFrameRate(2, fps);
    mainQueue().async(this, [this, fps] {
        if (fps > 0) {
            bridge()->setSelfVideoFrameRate(fps);
            if (iRoomCategory_.load() == ROOM_CATEGORY_MANYMTG && !mbIsManySpeaker.load())
                setVideoInManyMode(true, true);
        }
        if (settingNotificator_) settingNotificator_->requestChangeFpsNotification(fps);
    });
    return true;
}

namespace {

// The name of the device whose unique id is stored under `key`: the first
// device when nothing is stored, the last when nothing matches.
std::optional<QString> selectedDeviceName(const std::vector<std::pair<QString, QString>>& devices,
                                          const char* key) {
    // No listed devices gives no name.
    if (devices.empty()) return std::nullopt;
    const auto stored = UserDefaults::standard().stringForKey(QString::fromLatin1(key));
    if (!stored) return devices.front().second;
    // The stored value is compared with the unique id, the first element of each pair.
    for (const auto& [uid, name] : devices)
        if (uid == *stored) return name;
    return devices.back().second;
}

}  // namespace

std::optional<QString> LoginManager::getCurrentMicDevice() const {
    // Microphones use the stored KeySelectInputDevice id.
    return mAudioManager ? selectedDeviceName(mAudioManager->devices(false), "KeySelectInputDevice")
                         : std::nullopt;
}

std::optional<QString> LoginManager::getCurrentSpkDevice() const {
    // Speakers use the stored KeySelectOutputDevice id.
    return mAudioManager ? selectedDeviceName(mAudioManager->devices(true), "KeySelectOutputDevice")
                         : std::nullopt;
}

std::optional<QString> LoginManager::getCurrentCamDevice() const {
    const auto cameras = QuorixUtils::getCameraDevices();
    if (cameras.isEmpty()) return std::nullopt;
    const auto stored = UserDefaults::standard().stringForKey(QStringLiteral("KeySelectedDeviceID"));
    // With nothing stored, or no camera matching the stored id, the loop finds nothing.
    for (const CaptureDevice& c : cameras)
        if (stored && c.uniqueID == *stored) return c.localizedName;
    return cameras.front().localizedName;  // the system's default camera
}

QSize LoginManager::getCurrentResolution() const {
    // The size at the current position of settings set 2.
    const int pos = CameraSettings::getCurrentResolutionPos(2);
    return QSize(CameraSettings::getWidthAt(2, pos), CameraSettings::getHeightAt(2, pos));
}

int LoginManager::getCurrentFrameRate() const {
    return CameraSettings::getFrameRate(2);
}

QStringList LoginManager::getAllCamDevice() const {
    QStringList names;
    for (const CaptureDevice& c : QuorixUtils::getCameraDevices()) names << c.localizedName;
    return names;
}

std::vector<QSize> LoginManager::getAllResolution() const {
    // Resolutions of settings set 2, in table order.
    std::vector<QSize> sizes;
    for (int i = 0; i < CameraSettings::getResolutionCount(2); ++i)
        sizes.emplace_back(CameraSettings::getWidthAt(2, i), CameraSettings::getHeightAt(2, i));
    return sizes;
}

QStringList LoginManager::getAllFrameRate() const {
    QStringList rates;
    // Frame rates as decimal text, in table order.
    for (int i = 0; i < CameraSettings::getFrameRateCount(); ++i)
        rates << StringWithFormat("%d", CameraSettings::getFrameRateAt(i));
    return rates;
}

// ---- Permissions ----

void LoginManager::sendPermissionCmd(const QString& userId, int command, int code, int funcFlgs,
                                     int permitFlgs) {
    // Commands are sent only while logged in, and always with the user's own id as sender.
    if (status_.load() != LOGIN_STATUS_LOGGED_IN) return;
    bridge()->SendUserPermissionCmd(myInfo_->userId(), userId, command, code, funcFlgs, permitFlgs);
}

void LoginManager::onChangeMyPermission(const std::map<int, bool>& permissions) {
    if (status_.load() != LOGIN_STATUS_LOGGED_IN) return;
    // Only entry 0, the document-sharing permission, is passed on; other entries are ignored here.
    if (auto it = permissions.find(0); it != permissions.end() && mDocShareManager)
        mDocShareManager->changeDocSharePermission(it->second);
}

void LoginManager::OnUserPermissionCmd(const QString& userId, const QString& addresseeId, int iCmd, int iCode,
                                       int iFuncFlgs, int iPermitFlgs) {
    if (roomNumber() < 0) return;  // a room the window has left
    // Each received command is logged before it is handed on, even when there is no permission
    // manager.
    loginManagerDocShareLogInfo(
        StringWithFormat(kLogMsgRcvUserPermissionCmd, userId, iCmd, iCode, iFuncFlgs, iPermitFlgs));
    if (permissionManager_)
        permissionManager_->recvPermissionCmd(userId, addresseeId, iCmd, iCode, iFuncFlgs, iPermitFlgs);
}
