// The feature managers that LoginManager owns, as far as the login and the
// session's lifecycle drive them. The feature subsystems implement these
// interfaces; LoginManager creates them through the factories it is given and
// works without any of them (a missing manager is simply not asked).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/LoginQuestionnaireInfo.h"
#include "model/UserInfo.h"
#include "media/AudioDeviceInfo.h"
#include "media/AudioInfo.h"

class AudioManagerViewInterface;

class LoginManager;
class QWidget;
class RecordingInfo;  // one running recording, the recording subsystem's

// Audio devices (captured audio reaches LoginManager through its own callback).
class LoginAudioManager {
public:
    virtual ~LoginAudioManager() = default;
    virtual void setup(int roomSampling, const QVariantMap& configData) = 0;
    virtual void start() = 0;
    virtual void reset() = 0;
    virtual int roomSampleRate() const = 0;
    // Received audio to the speaker (mix level, PCM).
    virtual void playAudio(int level, const QByteArray& pcm) = 0;
    virtual float inputVolume() const = 0;
    virtual float outputVolume() const = 0;
    virtual void setMicVolume(float volume) = 0;
    virtual void setSpeakerVolume(float volume) = 0;
    virtual int64_t echoCancelMode() const = 0;
    // The names of the microphones (output NO) or speakers (YES).
    virtual QStringList deviceNameList(bool output) const = 0;
    // The listed devices as (unique id, name), microphones or speakers.
    virtual std::vector<std::pair<QString, QString>> devices(bool output) const = 0;
    virtual bool setMicDeviceWithName(const QString& name) = 0;
    virtual bool setSpeakerDeviceWithName(const QString& name) = 0;
    virtual void setEchoCancelMode(int64_t mode, int64_t level) = 0;
    // The sample copies for local recording start or stop.
    virtual void startRecording(bool on) = 0;
    virtual void changeAudioSettings(const std::optional<AudioDeviceInfo>& input,
                                     const std::optional<AudioDeviceInfo>& output, int64_t echoCancelMode,
                                     int64_t echoCancelLevel, int64_t noiseReductionMode) = 0;
    // The audio state: the device lists as the settings show them (with the
    // system entry and each device's kind and error), the devices in use, volumes.
    virtual AudioInfo audioInfo() const = 0;
    // Who is told of devices that fail and of a new system device (none: nobody).
    virtual void setViewInterface(AudioManagerViewInterface* view) = 0;
};

class LoginRemoteStgManager {
public:
    virtual ~LoginRemoteStgManager() = default;
    virtual void setOptions(const QVariantMap& configData) = 0;
    virtual void setMyInfo(const UserInfoRef& myInfo) = 0;
    virtual void resetInfo() = 0;
    // A participant appeared (with the all-users window open his settings are asked for); one left.
    virtual void updateClientList(const UserInfoRef& info, bool isDispCheck) = 0;
    virtual void removeUserSettings(const QString& userId) = 0;
    // The four remote-settings free messages (sender id, value, text).
    virtual void recvRemoteStgReq(const QString& senderId, int code, const QString& data) = 0;
    virtual void recvRemoteStgRes(const QString& senderId, int code, const QString& data) = 0;
    virtual void recvRemoteStgChangeReq(const QString& senderId, int code, const QString& data) = 0;
    virtual void recvRemoteStgChangeRes(const QString& senderId, int code, const QString& data) = 0;
    // A remote microphone change waits for the many-meeting result, which
    // changeManySpeaker brings to whoever asked for the change.
    virtual bool isManyMtgMicChanging() const = 0;
    virtual void setIsManyMtgMicChanging(bool changing) = 0;
    virtual void setResMessage(const std::optional<QString>& message) = 0;
    virtual void changeManySpeaker(bool isMicOn) = 0;
};

class LoginDocShareManager {
public:
    virtual ~LoginDocShareManager() = default;
    virtual void setMyInfo(const UserInfoRef& myInfo) = 0;
    virtual void setOptions(const QVariantMap& configData) = 0;
    // Writes a document-sharing text ("Type", "Key", the value lines) and
    // hands it back through LoginManager::sendDocShareData.
    virtual void sendDocShareMessage(const QString& type, int clientId,
                                     const std::optional<QStringList>& value) = 0;
    virtual void startDocShare(const UserInfoRef& leader, bool isOwner, bool hasPermission) = 0;
    virtual void stopDocShare(bool resetData) = 0;
    // A received document-sharing text; runs on the relay's receive thread.
    virtual void OnDocShareData(const QString& senderId, const QString& text) = 0;
    virtual void changeSpeaker(bool isSpeaker) = 0;
    virtual void changeDocSharePermission(bool permitted) = 0;
    // The sharing model: whether it runs, its leader, and whether the user may operate it.
    virtual bool isStarted() const = 0;
    virtual UserInfoRef ownerInfo() const = 0;
    virtual bool hasOperationRight() const = 0;
};

class LoginPermissionManager {
public:
    virtual ~LoginPermissionManager() = default;
    virtual void setParameters(const UserInfoRef& myInfo, const QVariantMap& configData) = 0;
    virtual void resetParameters(bool all) = 0;
    // The permission table follows the participants.
    virtual void addUser(const UserInfoRef& info) = 0;
    virtual void deleteUser(const QString& userId) = 0;
    virtual void setUser(const std::vector<UserInfoRef>& users) = 0;
    // Announces the user's permission flags, with delay after a random wait.
    virtual void sendMyPermission(const QString& ownerId, bool isDelay) = 0;
    // A received command from `senderId` meant for `addresseeId` (empty: for
    // nobody in particular).
    virtual void recvPermissionCmd(const QString& senderId, const QString& addresseeId, int command, int code,
                                   int funcFlgs, int permitFlgs) = 0;
    // The user's own permission entry: the function is supported, enabled and permitted (type 0 to 2).
    virtual bool isSupportFunc() const = 0;
    virtual bool getEnable(int type) const = 0;
    virtual bool getPermission(int type) const = 0;
};

class LoginRecordingManager {
public:
    virtual ~LoginRecordingManager() = default;
    virtual void stopAllRecording() = 0;
    virtual void setIsAutoRecStartSelfVideoForManyMtg(bool started) = 0;
    virtual bool isAutoRecStartSelfVideoForManyMtg() const = 0;
    // The time limit in seconds of an automatic recording.
    virtual int getTimerCountVal() const = 0;
    virtual void startAutoSaveRecording(int mode, const QString& userId, const QString& userName,
                                        const QString& roomName, int width, int height,
                                        int timerCountVal) = 0;
    virtual bool isRecordingUser(const QString& userId) const = 0;
    // A running recording of the own camera records the camera-off picture instead.
    virtual void setCameraOffForRec(bool off) = 0;
    virtual void stopRecording(const QString& userId) = 0;
    // The file types of the running recordings (3: video only).
    virtual std::vector<int> recordingFileTypes() const = 0;
    // Played and captured sound (16-bit mono PCM), silenced when the flag is off.
    virtual void onAudioPlayerSampleBuffer(const QByteArray& pcm, int rate, bool isSpkOn) = 0;
    virtual void onAudioRecoderSampleBuffer(const QByteArray& pcm, int rate, bool isMicOn) = 0;
    // Waits until every stopped recording has been written out; false when
    // the time ran out first.
    virtual bool waitUntilFinished(std::chrono::milliseconds timeout) = 0;
    // The conference window's side: the record button of a tile (its size in
    // pixels, empty without a view), the frames of the own camera and of the
    // tiles, the overlay switch, the count of automatic recordings of other
    // participants, the status menu's stops and the running recordings.
    virtual void dispRecordingMenu(const QString& userId, const QString& userName, QWidget* window,
                                   QSize tilePixels, int roomCategory, bool isSpeaker,
                                   bool isManyMtgRecOneUser) = 0;
    virtual void onMyVideo(const QImage& image) = 0;
    virtual void onOtherVideo(const QImage& image, const QString& userId) = 0;
    virtual void setIsEnableTimeStamp(bool on) = 0;
    // Whether new recordings get the date and time overlay.
    virtual bool isEnableTimeStamp() const = 0;
    virtual bool isMaxAutoRecOtherVideoCount() const = 0;
    virtual bool setAutoRecStartOtherVideoCount(int mode, bool isRecStart) = 0;
    virtual void stopRecordingFromMenu(std::int64_t tag) = 0;
    virtual std::vector<std::shared_ptr<RecordingInfo>> recordings() const = 0;
};

// The recording settings of a login, from the room configuration.
struct RecordingParams {
    bool param = false;
    QString autoSaveDir;
    std::optional<QString> configRecDirSpecify;
    int configMp4VideoQuality = 10;
    int configMp4AacKbps = 96;
    bool isEnableTimeStamp = false;
    bool isRecDesktop = false;
    bool isRecMp4 = false;
    int confFpsDesktop = 0;
    int recDefaultFormat = 1;
    int recDefaultType = 0;
    bool isRecVideoOnly = false;
    QString timeRecColorOfString;  // "#rrggbb"
    QString timeRecColorOfBack;
    int autoSaveDirPattern = 0;
    QString myUserId;
};

class LoginRemoteSupportManager {
public:
    virtual ~LoginRemoteSupportManager() = default;
    // The display-control free messages (sender id, value, text).
    virtual void recvDispControlReq(const QString& senderId, int code, const QString& data) = 0;
    virtual void recvDispControlRes(const QString& senderId, int code, const QString& data) = 0;
    virtual void recvDispControlRep(const QString& senderId, int code, const QString& data) = 0;
    // The owner asks one participant (or everybody, without a user id) to show a screen.
    virtual void requestDispControl(const std::optional<QString>& userId, int64_t screenType,
                                    const std::optional<QString>& detail) = 0;
};

// The webinar layout that the chair decides for everybody.
class LoginWebinarManager {
public:
    virtual ~LoginWebinarManager() = default;
    virtual void convertFromModeToSyncdata(bool isFuncMainStart, int mode) = 0;
    // A received layout text; reported back through LoginManager::onChangeLayoutOfWebinarView.
    virtual void updataAndConvertStrWinSync(const QString& text) = 0;
    virtual QString strWinSync() const = 0;
    // The layout of the current text (the function-main flag, the mode); none without a reading.
    virtual std::optional<std::pair<bool, int>> convertFromStrWinSyncToMode() const = 0;
    // Sends the current text to every participant.
    virtual void sendWebinarFreeMsg() = 0;
};

// The per-participant video budget of a many-meeting room.
class LoginLocalParamForManyMtg {
public:
    virtual ~LoginLocalParamForManyMtg() = default;
    // True when the per-participant values changed.
    virtual bool changeLocalParam(int maxParticipant, int manyMtgSpeaker, int roomSampling, int manyMtgMaxRate,
                                  int currentUserCount) = 0;
    virtual int getManyMtgParticipantWidth() const = 0;
    virtual int getManyMtgParticipantHeight() const = 0;
    virtual double getManyMtgParticipantFps() const = 0;
};

// The settings window's camera notices, so that an open settings window
// follows a camera change made from afar (posted on the main queue).
class LoginSettingNotificator {
public:
    virtual ~LoginSettingNotificator() = default;
    virtual void requestChangeCamDeviceNotification(const QString& name, const QStringList& allDevice, int index) = 0;
    virtual void requestChangeResolutionNotification(const QSize& size) = 0;
    virtual void requestChangeFpsNotification(int frameRate) = 0;
};

// The own application share (the sharer), as the conference window drives
// it; made at the first own share of a conference. Relay events reach it on
// the thread they arrive on; it moves window and injection work to the main
// queue itself. What it sends goes through LoginManager.
struct LoginAPShareServerOptions {
    bool isWebinar = false;
    bool isMainUser = false;            // the room's owner
    bool isShowFullScreenMenu = false;  // the menu offers the full-screen option
    bool disableApplication = false;    // desktop sharing only
    bool isASControlIgnoreOption = false;  // the room refuses every control request
};

// The notices the sharer asks the conference window for (any thread).
class LoginAPShareServerViewAction {
public:
    virtual ~LoginAPShareServerViewAction() = default;
    virtual void showASServerMessageAlert(const QString& alertId, const QString& message) = 0;
    virtual void endAPShareForWebinar() = 0;
};

class LoginAPShareServer {
public:
    virtual ~LoginAPShareServer() = default;
    // Shows the sharing menu; with `start` the desktop share starts at once.
    virtual void start(bool start, bool isRequested) = 0;
    // Stops a running share (announced only once it was sharing).
    virtual void stop(bool closeMenu, const std::optional<QString>& message) = 0;
    // Closes the menu without any stop being sent.
    virtual void forceStopAPShare() = 0;
    virtual void onStartPermit(uint32_t value) = 0;
    virtual void onStartRefuse(uint32_t value) = 0;
    virtual void onControlReq(uint32_t kind, const QString& userId, const QString& userName) = 0;
    virtual void onControlRet() = 0;
    virtual void onControllChange(const QString& sharerId, const QString& sharerName,
                                  const QString& operatorId, const QString& operatorName,
                                  int controlStatus) = 0;
    virtual void onMouseEvent(uint16_t kind, uint16_t x, uint16_t y) = 0;
    virtual void onMouseWheelEvent(int delta) = 0;
    virtual void onKeyEvent(uint32_t key, uint32_t updown) = 0;
    virtual void onClipBoardText(const QByteArray& utf8) = 0;
    // Withdraws an open control question of this participant (his speech ended).
    virtual void checkOperatorRequester(const QString& userId, const QString& userName) = 0;
};

// How LoginManager makes its feature managers; an empty factory makes none.
struct LoginManagerFeatures {
    std::function<std::unique_ptr<LoginAudioManager>(LoginManager&)> audioManager;
    std::function<std::unique_ptr<LoginRemoteStgManager>(LoginManager&)> remoteStgManager;
    std::function<std::unique_ptr<LoginDocShareManager>(LoginManager&)> docShareManager;
    std::function<std::unique_ptr<LoginQuestionnaireInfo>(LoginManager&)> questionnaireInfo;
    std::function<std::unique_ptr<LoginPermissionManager>(LoginManager&)> permissionManager;
    std::function<std::unique_ptr<LoginRemoteSupportManager>(LoginManager&)> remoteSupportManager;
    // Made at each login whose room records, with the login's recording settings.
    std::function<std::unique_ptr<LoginRecordingManager>(LoginManager&, const RecordingParams&)> recordingManager;
    std::function<std::unique_ptr<LoginWebinarManager>(LoginManager&)> webinarManager;
    std::function<std::unique_ptr<LoginLocalParamForManyMtg>()> localParamForManyMtg;
    std::function<std::unique_ptr<LoginSettingNotificator>()> settingNotificator;
    // The own application share, made by the conference window.
    std::function<std::unique_ptr<LoginAPShareServer>(LoginManager&, const LoginAPShareServerOptions&,
                                                      LoginAPShareServerViewAction*)>
        apShareServer;
};
