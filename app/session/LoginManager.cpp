/*
 * Implements the session section of LoginManager: construction, teardown order, full and feature
 * resets, logout, locked accessors and the core's log and error events. Construction picks a
 * bridge provider, obtains the bridge, then builds each feature manager only when its factory is
 * given. Shared state is split across locks: dataMutex_ guards the login texts, configuration and
 * list, shareMutex_ the sharing dialogue, recordingMutex_ the recording manager, and modesMutex_
 * the mode managers, with status and flags held in atomics. Only startReconnecting moves the
 * status from logged in to reconnecting, by a compare-exchange, and lost connections reported
 * during a login are parked until the login finishes.
 */
#include "session/LoginManager.h"

#include "model/MessageInfo.h"
#include "model/QuestionnaireInfo.h"
#include "model/TextBoxData.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "services/DataSaveManager.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "session/Quorix.h"

// Without a provider, the bridge comes from Quorix::GetInstance. Every feature is optional except
// questionnaireInfo_, which falls back to a plain QuestionnaireInfo.
LoginManager::LoginManager(LoginManagerFeatures features, BridgeProvider bridgeProvider)
    : features_(std::move(features)),
      bridgeProvider_(bridgeProvider ? std::move(bridgeProvider)
                                     : BridgeProvider([](QuorixInterface* r) -> QuorixBridge* {
                                           return Quorix::GetInstance(r);
                                       })),
      loginQueue_(DispatchQueue::createSerial("login_queue")),
      myInfo_(std::make_shared<UserInfo>(QString(""), QString(""), QString(USER_TYPE_S0))),
      textBoxDataArry_(std::make_shared<SharedArray<TextBoxData>>()),
      messageDataArry_(std::make_shared<SharedArray<MessageInfo>>()),
      seminarListQueue_(DispatchQueue::createSerial("seminar_list_queue")),
      // A forced leave's logout runs on the login queue: off the receive thread
      // it joins, and waited for before this object goes.
      logoutRunner_([this](std::function<void()> task) { loginQueue_->async(std::move(task)); }) {
    // The bridge is set before the factories run, so the managers built below already find
    // bridge() non-null.
    obtainBridge();
    mSaveManager = std::make_unique<DataSaveManager>();
    if (features_.docShareManager) mDocShareManager = features_.docShareManager(*this);
    if (features_.remoteStgManager) remoteStgManager_ = features_.remoteStgManager(*this);
    if (features_.audioManager) mAudioManager = features_.audioManager(*this);
    questionnaireInfo_ = features_.questionnaireInfo ? features_.questionnaireInfo(*this)
                                                     : std::make_unique<QuestionnaireInfo>();
    if (features_.permissionManager) permissionManager_ = features_.permissionManager(*this);
    if (features_.settingNotificator) settingNotificator_ = features_.settingNotificator();
}

LoginManager::~LoginManager() {
    // The teardown order is: give up logins, stop the camera-off chain, drop the queues, then end
    // the core and release the receiver before the managers are freed.
    shuttingDown_.store(true);
    cancelLogins();
    setTimerSendCameraOff(false);
    loginQueue_.reset();  // queued attempts are skipped; the running one ends first
    seminarListQueue_.reset();
    // End the core before this receiver goes: no event may reach a freed object.
    if (QuorixBridge* b = bridge()) b->Term();
    Quorix::releaseReceiver(this);
    releaseAllObject();
}

// Any previous bridge is terminated first. The provider must answer a bridge, because fresh is
// used without a check. It is stored before Init, so bridge() already answers it while Init runs.
void LoginManager::obtainBridge() {
    if (QuorixBridge* old = bridge()) old->Term();
    QuorixBridge* fresh = bridgeProvider_(this);
    mQuorix.store(fresh);
    fresh->Init();
    fresh->setDelegate(this);
}

void LoginManager::waitForLoginQueue() {
    // An empty synchronous block returns once everything queued earlier has run. This does nothing
    // once the destructor has dropped the queue.
    if (loginQueue_) loginQueue_->sync([] {});
}

void LoginManager::resetAll() {
    std::shared_ptr<UserListInfo> list;
    {
        std::lock_guard lock(dataMutex_);
        configDataDict_.clear();
        configOptionDict_.clear();
        ownerIdStr_.clear();
        mServerIpStr.clear();
        mPasswordStr.clear();
        mServerUrlStr.clear();
        mTopRoomIdStr.clear();
        mRoomIdStr.clear();
        mCompanyCodeStr.clear();
        mVersionNoStr.clear();
        mAppVersionStr.clear();
        mAdditionalParamsStr.clear();
        exitMessageStr_.clear();
        // The list pointer is copied under the lock, and its data is reset below, after the lock
        // is released.
        list = mUserListInfo;
    }
    myInfo_->setUserId(QString(""));
    myInfo_->setUserName(QString(""));
    myInfo_->setUserType(QString(USER_TYPE_S0));
    iRoomCategory_ = 0;
    iMaxParticipant_ = 0;
    miRoomSampling = 0;
    iConnectionType_ = 0;
    // All twelve room flags are cleared, so the next configuration sets them afresh.
    for (auto* flag : {&bCaptainFree_, &bForceLeave_, &bSupportSampling_, &bSupportHighRes_, &bSupportHW_,
                       &bSupportQuestion_, &bSupportTunneling_, &bSupportDSPointer_, &bSupportManyMtg_,
                       &bSupportRemoteStg_, &bSupportASServer_, &bSupportClientInfo_})
        flag->store(false);
    if (list) list->resetData(false);
    if (remoteStgManager_) remoteStgManager_->resetInfo();
    if (permissionManager_) permissionManager_->resetParameters(true);
    mbIsSeminarSpeaker = false;
    mbIsManySpeaker = false;
    manyStartAsked_ = 0;
    mbIsReserve = false;
    miMainUserClientNo = -1;
    bIsHideMyVideo = false;
    resetFeatureState();
}

void LoginManager::resetFeatureState() {
    textBoxDataArry_->clear();
    messageDataArry_->clear();
    bIsDocShareStarted = false;
    apShareStatus_ = 0;
    // The lock covers only the request dialogue fields that follow, and it is held to the end of
    // the function.
    std::lock_guard lock(shareMutex_);
    apShareRequestStatus_ = 0;
    apShareStartAwaited_ = false;
    apShareRequesterStr_.clear();
    apShareRequesteeStr_.clear();
    apSharerIdStr_.clear();
    apSharerNameStr_.clear();
    apOperatorIdStr_.clear();
    apOperatorNameStr_.clear();
}

void LoginManager::logout(bool keepList) {
    // A forced leave's logout (login queue) and the user's own (main thread)
    // may meet: one ends the core, the other finds nothing left to end.
    std::lock_guard logoutLock(logoutMutex_);
    // The check runs under logoutMutex_, so of two logouts that meet, the second finds the status
    // idle (after a full logout) and returns.
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    // The many-meeting stop and the video-reception stop are sent while the bridge still runs,
    // before Term ends it.
    sendStopForManyMtg();
    setTimerSendCameraOff(false);
    status_ = LOGIN_STATUS_LOGGING_OUT;
    sendVideoReceptionAll(false);
    if (mAudioManager) mAudioManager->reset();
    bridge()->Term();
    // Clearing the pending start request makes a start-answer wait that falls due later find no
    // request to end.
    manyStartAsked_ = 0;
    if (!keepList) {
        resetAll();
        status_ = LOGIN_STATUS_IDLE;
    } else if (auto list = userListInfo()) {
        list->resetData(false);
    }
}

void LoginManager::releaseAllObject() {
    status_ = LOGIN_STATUS_IDLE;
    {
        std::lock_guard lock(dataMutex_);
        configDataDict_.clear();
        configOptionDict_.clear();
        mUserListInfo.reset();
    }
    mSaveManager.reset();
    remoteStgManager_.reset();
    questionnaireInfo_.reset();
    remoteSupportManager_.reset();
    permissionManager_.reset();
    mAudioManager.reset();
    {
        // Audio threads take the recording manager through recordingManagerRef under this lock, so
        // it is dropped under the same lock.
        std::lock_guard recording(recordingMutex_);
        recordingManager_.reset();
    }
    std::lock_guard lock(modesMutex_);
    webinarManager_.reset();
    localParamForManyMtg_.reset();
}

void LoginManager::reportLoginError(int kind, int code, int subCode) {
    if (auto* d = delegate()) d->onLoginError(kind, code, subCode);
}

bool LoginManager::isFlagOn(const QVariantMap& config, const char* key) const {
    // Only the exact text "Y" counts as on. A missing key, "y" or "YES" answers false.
    return config.value(QString::fromLatin1(key)).toString() == u"Y";
}

// ---- Accessors ----

std::shared_ptr<UserListInfo> LoginManager::userListInfo() const {
    std::lock_guard lock(dataMutex_);
    return mUserListInfo;
}

// Each getter copies its member under dataMutex_, so callers get a snapshot and never a reference
// into the guarded state.
#define QUORIX_LOCKED_GETTER(Type, name, member) \
    Type LoginManager::name() const {            \
        std::lock_guard lock(dataMutex_);        \
        return member;                           \
    }
QUORIX_LOCKED_GETTER(QVariantMap, configDataDict, configDataDict_)
QUORIX_LOCKED_GETTER(QVariantMap, configOptionDict, configOptionDict_)
QUORIX_LOCKED_GETTER(QString, serverIp, mServerIpStr)
QUORIX_LOCKED_GETTER(QString, serverUrl, mServerUrlStr)
QUORIX_LOCKED_GETTER(QString, password, mPasswordStr)
QUORIX_LOCKED_GETTER(QString, topRoomId, mTopRoomIdStr)
QUORIX_LOCKED_GETTER(QString, roomId, mRoomIdStr)
QUORIX_LOCKED_GETTER(QString, additionalParams, mAdditionalParamsStr)
QUORIX_LOCKED_GETTER(QString, versionNo, mVersionNoStr)
QUORIX_LOCKED_GETTER(QString, appVersion, mAppVersionStr)
QUORIX_LOCKED_GETTER(QString, companyCode, mCompanyCodeStr)
QUORIX_LOCKED_GETTER(QString, ownerIdStr, ownerIdStr_)
QUORIX_LOCKED_GETTER(QString, exitMessageStr, exitMessageStr_)
#undef QUORIX_LOCKED_GETTER

// ---- Events of the session itself ----

void LoginManager::OnQuorixLog(int level, const QString& strMessage) {
    LogFileManager::write(strMessage, level, true);
}

void LoginManager::OnError(int iErrorKind, int iErrorNo, const QString& /*strError*/) {
    LogFileManager::write(StringWithFormat(kLogMsgDisconnectNetwork, iErrorKind), 0, false);
    const int64_t status = status_.load();
    // In any other status the call goes to startReconnecting, which does nothing unless the status
    // is logged in.
    if (status == LOGIN_STATUS_LOGGING_IN || status == LOGIN_STATUS_RECONNECTING) {
        // The core logged in and lost the connection before the login has
        // finished: the core says so only once, so the loss is kept until
        // the login is done (loginForServer takes it up then).
        lostConnectionNo_.store(iErrorNo);
        lostDuringLogin_.store(true);
        // The login may have finished meanwhile without seeing it.
        if (status_.load() == LOGIN_STATUS_LOGGED_IN) takeUpLostConnection();
        return;
    }
    startReconnecting(iErrorNo);
}

void LoginManager::takeUpLostConnection() {
    // exchange(false) lets only one of the two takers, this event or loginForServer, start
    // reconnecting. For example, if both run, the second one reads false and does nothing.
    if (lostDuringLogin_.exchange(false)) startReconnecting(lostConnectionNo_.load());
}

void LoginManager::startReconnecting(int iErrorNo) {
    int64_t expected = LOGIN_STATUS_LOGGED_IN;
    // Only a logged-in session starts reconnecting. For example, status 1 becomes 4 here, and a
    // second OnError then finds 4 and returns.
    if (!status_.compare_exchange_strong(expected, LOGIN_STATUS_RECONNECTING)) return;
    // A start request went with the lost connection.
    manyStartAsked_ = 0;
    if (auto list = userListInfo()) list->resetData(true);
    // Only a running questionnaire (status 1) with a non-empty issuer id is stopped and reset, and
    // the delegate is told before the stop.
    if (questionnaireInfo_ && questionnaireInfo_->status() == 1 && !questionnaireInfo_->issuedUserId().isEmpty()) {
        if (auto* d = delegate()) d->onQuestionStop();
        questionnaireInfo_->stopQuestionnaire();
        questionnaireInfo_->resetQuestionnaire();
    }
    // The reference keeps the recording manager alive for the call, even if a new login replaces
    // it meanwhile.
    if (auto recording = recordingManagerRef()) recording->stopAllRecording();
    if (auto* d = delegate()) d->onConnectionError(iErrorNo);
}
