// Participants, chair and floor: who enters and leaves, who chairs, who
// speaks and who waits for the floor; the floor commands; the seminar
// audience from the web service; the role tests the rest of the system asks.
#include "model/MessageInfo.h"
#include "model/ListNotificator.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "services/DataSaveManager.h"
#include "session/FreeMessageCodes.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "session/LoginManager.h"
#include "services/WebAccess.h"
#include "services/XMLparse.h"

namespace {

// Every log line of this file goes through here with the same level 2 and false flag, so changing
// them here changes all participant logging.
void loginManagerParticipantsLogInfo(const QString& text) {
    LogFileManager::write(text, 2, false);
}

// An id that starts with a slash counts as a one-time user: "/abc" does, "abc" does not, and an
// empty id does not.
bool isOneTime(const QString& userId) {
    return userId.startsWith(u'/');
}

}  // namespace

// ---- Role tests ----

bool LoginManager::isOwner() const {
    // The owner id compared here is the one OnChangeOwner stores under dataMutex_, so the answer
    // changes as soon as that event has run.
    return myInfo_->userId() == ownerIdStr();
}

// Each room category keeps its own speaker flag: seminars set theirs through nomination and speech
// events, many-meeting rooms through OnManyMtgStart and OnManyMtgStop. Any other category never
// reports a speaker.
bool LoginManager::isSpeaker() const {
    switch (iRoomCategory_.load()) {
        case ROOM_CATEGORY_SEMINAR:
            return mbIsSeminarSpeaker.load();
        case ROOM_CATEGORY_MANYMTG:
            return mbIsManySpeaker.load();
        default:
            return false;
    }
}

// Outside seminars everybody may speak; in a seminar only the owner or a nominated speaker may.
bool LoginManager::isSpeakable() const {
    if (iRoomCategory_.load() != ROOM_CATEGORY_SEMINAR) return true;
    return isOwner() || isSpeaker();
}

// Both conditions are needed: the webinar flag in a many-meeting room, or a seminar without the
// flag, is not a webinar.
bool LoginManager::isWebinar() const {
    return isFlagOn(configDataDict(), "MODE_WEBINAR") && iRoomCategory_.load() == ROOM_CATEGORY_SEMINAR;
}

UserInfoRef LoginManager::getUserInfo(const QString& userId) const {
    auto list = userListInfo();
    return list ? list->getUserInfo(userId) : nullptr;
}

// Returns 0 when the operation is allowed and 3 when it is not. Free mode needs a non-seminar room
// with bCaptainFree_ set. Example: in a normal room without free mode, a non-owner asking for
// operation 5 gets 0 only if permission type 2 is supported, enabled and granted. Operations not
// listed here always get 0.
int LoginManager::getOperationState(int operation) const {
    const bool seminar = iRoomCategory_.load() == ROOM_CATEGORY_SEMINAR;
    const bool free = !seminar && bCaptainFree_.load();
    // A missing permission manager, or one without function support, denies every permission type.
    const auto permitted = [this](int type) {
        return permissionManager_ && permissionManager_->isSupportFunc() &&
               permissionManager_->getEnable(type) && permissionManager_->getPermission(type);
    };
    switch (operation) {
        case 0:
        case 1:
            if (free || isOwner()) return 0;
            // In a seminar the permission manager is not consulted for 0 and 1: only a current
            // speaker gets them.
            if (seminar) return isSpeaker() ? 0 : 3;
            // For operations 0 and 1 the operation number doubles as the permission type.
            return permitted(operation) ? 0 : 3;
        case 5:
            if (free || isOwner()) return 0;
            // Operation 5 is governed by permission type 2, not by its own number.
            return permitted(2) ? 0 : 3;
        case 6:
            return free || isOwner() ? 0 : 3;
        case 7:
        case 8:
            // Free mode denies 7 and 8 to everybody, the owner included.
            if (free) return 3;
            return isOwner() ? 0 : 3;
        default:
            return 0;
    }
}

// The name shown for another participant: hidden between one-time users of
// a webinar that hides their names.
bool LoginManager::nameHidden(const QString& otherId) const {
    // All four tests must hold. Example: with the flag set in a webinar, user "/a" sees no name
    // for "/b", but a user "x" always sees names.
    return isFlagOn(configDataDict(), "MODE_WEBINAR_ONETIMEUSER_NAME_HIDE") && isWebinar() &&
           isOneTime(myInfo_->userId()) && isOneTime(otherId);
}

// A hidden name comes back as an empty string, not as the id.
QString LoginManager::shownName(const QString& otherId, const QString& name) const {
    return nameHidden(otherId) ? QString("") : name;
}

// ---- Commands ----

void LoginManager::changeOwner(const QString& userId) {
    bridge()->ChangeOwner(userId);
}

void LoginManager::forceLeave(const QString& userId) {
    loginManagerParticipantsLogInfo(StringWithFormat(kLogMsgForceLeave, userId));
    bridge()->ForceLeave(userId);
}

void LoginManager::nominateSpeaker(const QString& userId) {
    // The same kind 1 is used when reserveSpeech nominates the user himself, while
    // changeReserveState nominates with kind 0.
    bridge()->SpeechNominate(1, userId);
}

void LoginManager::stopSpeech(const QString& userId) {
    bridge()->SpeechEnd(userId);
}

void LoginManager::endSpeech() {
    // Only a seminar speaker has anything to end; otherwise nothing is sent to the bridge.
    if (!mbIsSeminarSpeaker.load()) return;
    // The camera-off timer is stopped before the camera, so no off-image goes out after the
    // speech.
    setTimerSendCameraOff(false);
    // The camera is stopped only in a webinar or with the own video hidden, the same test
    // OnSpeechEnd uses.
    if (isWebinar() || bIsHideMyVideo.load()) bridge()->StopCamera();
    mbIsSeminarSpeaker = false;
    if (mDocShareManager) mDocShareManager->changeSpeaker(false);
    // The own entry leaves the local speaker list before the bridge is told, so the list does not
    // wait on the relay's answer.
    if (auto list = userListInfo()) list->deleteSpeakerFromId(myInfo_->userId());
    bridge()->StopSpeech();
}

// With cancel set the own reservation is withdrawn; otherwise the config flag chooses between
// nominating oneself directly and asking for a reservation.
void LoginManager::reserveSpeech(bool cancel) {
    if (cancel) {
        bridge()->SpeechReserveCancel(myInfo_->userId());
    } else if (isFlagOn(configDataDict(), "MODE_SPEECH_FROM_MYSELF_IN_USERLIST")) {
        bridge()->SpeechNominate(1, myInfo_->userId());
    } else {
        bridge()->SpeechReserve();
    }
}

void LoginManager::changeReserveState(bool permit, const UserInfoRef& target) {
    // A null target is ignored, so nothing is sent.
    if (!target) return;
    const QString id = target->userId();
    // Only the owner's presses are logged, but any caller's command is sent.
    if (isOwner())
        loginManagerParticipantsLogInfo(
            StringWithFormat(permit ? kLogMsgListSpeechPermitBtn : kLogMsgListSpeechCancelBtn, id));
    if (permit)
        bridge()->SpeechNominate(0, id);
    else
        bridge()->SpeechReserveCancel(id);
}

void LoginManager::reserveOrStopSpeechForWebinar() {
    // The owner never reserves; a non-speaker toggles his reservation (mbIsReserve true cancels
    // it, false requests it), and a speaker hands the stop to the delegate.
    if (isOwner()) return;
    if (!isSpeaker()) {
        reserveSpeech(mbIsReserve.load());
    } else if (auto* d = delegate()) {
        d->stopSpeechForWebinar();
    }
}

// ---- The seminar audience ----

void LoginManager::updateListInSeminarMode() {
    const QString base = requestBaseUrl(normalizedServerUrl(serverUrl()));
    const QString url =
        StringWithFormat("%@user_list_xml.php?trid=%@&rid=%@&urlencode=yes", base, topRoomId(), roomId());
    // The request is synchronous and blocks its thread, which is why OnEnterMember runs this on
    // seminarListQueue_. A failed request or parse leaves the current list unchanged.
    const auto reply = WebAccess::sendSynchronizedHTTPRequest(url);
    if (!reply) return;
    QVariantMap parsed;
    std::optional<XMLparseError> error;
    XMLparse parser;
    parser.parseXMLFile(reply, &error, parsed);
    if (error) return;

    const QVariantMap config = configDataDict();
    const QString me = myInfo_->userId();
    // Computed once for the whole list; unlike nameHidden it reads the raw webinar flag and not
    // the room category.
    const bool hide = isFlagOn(config, "MODE_WEBINAR_ONETIMEUSER_NAME_HIDE") &&
                      isFlagOn(config, "MODE_WEBINAR") && isOneTime(me);
    std::vector<UserInfoRef> users;
    // Only the entries the parser produced are walked, whatever count the
    // document claims.
    for (int i = 0;; ++i) {
        const QVariant entryValue = parsed.value(QString::number(i));
        if (entryValue.typeId() != QMetaType::QVariantMap) break;
        const QVariantMap entry = entryValue.toMap();
        const QString id = entry.value(QStringLiteral("id")).toString();
        // The own entry is left out of the audience list.
        if (id == me) continue;
        QString name =
            entry.contains(QStringLiteral("name")) ? entry.value(QStringLiteral("name")).toString() : id;
        if (hide && isOneTime(id)) name = QString("");
        users.push_back(
            std::make_shared<UserInfo>(id, name, entry.value(QStringLiteral("usertype")).toString()));
    }
    // The whole list is replaced, and the permission manager gets the same vector.
    if (auto list = userListInfo()) list->updateList(users);
    if (permissionManager_) permissionManager_->setUser(users);
}

void LoginManager::waitForSeminarList() {
    // The empty task returns only after every list refresh queued before it has run, so callers
    // can wait for pending refreshes.
    seminarListQueue_->sync([] {});
}

void LoginManager::setLogoutRunner(std::function<void(std::function<void()>)> runner) {
    // The runner must hold a callable before a forced leave or push-out arrives, since both call
    // it directly.
    logoutRunner_ = std::move(runner);
}

// ---- Entering and leaving ----

void LoginManager::OnEnterMember(const QString& strUserId, const QString& strUserName,
                                 const QString& strUserType) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    auto list = userListInfo();
    // Only seminar rooms build their list from enter events.
    if (!list || list->roomCategory() != ROOM_CATEGORY_SEMINAR) return;
    // An event without name or type carries too little to build an entry, so the audience is
    // fetched again from the web service.
    if (strUserName.isNull() || strUserType.isNull()) {
        // The web service knows the newcomer; its request never runs on the
        // receive thread that raised this event.
        seminarListQueue_->async([this, strUserId] {
            // The status is tested again because a logout may come between queuing and running.
            if (status_.load() == LOGIN_STATUS_IDLE) return;
            updateListInSeminarMode();
            // The newcomer is only found if the fetched list already contains him.
            if (UserInfoRef user = getUserInfo(strUserId)) {
                if (remoteStgManager_) remoteStgManager_->updateClientList(user, true);
                if (permissionManager_) permissionManager_->addUser(user);
            }
        });
        return;
    }
    const QString name = shownName(strUserId, strUserName);
    // Types M0 and P0 get no entry, nor any remote-settings or permission record.
    if (strUserType == u"M0" || strUserType == u"P0") return;
    auto user = std::make_shared<UserInfo>(strUserId, name, strUserType);
    list->addClient(user);
    if (remoteStgManager_) remoteStgManager_->updateClientList(user, true);
    if (permissionManager_) permissionManager_->addUser(user);
    // The message thread takes the shown name, so a hidden name stays hidden there too.
    renameMessageThread(strUserId, name, strUserType);
    // The owner sends the current layout to each newcomer but not when his own entry arrives.
    if (isFlagOn(configDataDict(), "MODE_WEBINAR") && isOwner() && strUserId != myInfo_->userId()) {
        QString layout;
        {
            // The layout is copied under modesMutex_ and sent after the lock is released.
            std::lock_guard lock(modesMutex_);
            if (webinarManager_) layout = webinarManager_->strWinSync();
        }
        // No layout yet means nothing is sent.
        if (!layout.isEmpty()) sendFreeMsg(FREEMSG_WEBINAR_WINSYNC, QString(""), 0, layout);
    }
}

void LoginManager::OnLeaveMember(const QString& strUserId) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    auto list = userListInfo();
    // Only seminar lists drop the leaver here; remote settings and permissions are cleared in
    // every room category.
    if (list && list->roomCategory() == ROOM_CATEGORY_SEMINAR) list->deleteClient(strUserId);
    if (remoteStgManager_) remoteStgManager_->removeUserSettings(strUserId);
    if (permissionManager_) permissionManager_->deleteUser(strUserId);
    // A sharer's stop is queued behind its pictures and goes down with its
    // connections when it leaves at once (or its connection drops): the share
    // it ran ends here with its departure instead of staying on screen.
    QString sharerId, sharerName;
    {
        // The sharer is copied under shareMutex_ so OnAPShareStop runs without the lock held.
        std::lock_guard lock(shareMutex_);
        sharerId = apSharerIdStr_;
        sharerName = apSharerNameStr_;
    }
    // Only a viewer whose current sharer is the one leaving ends the share; an empty sharer id
    // never matches.
    if (apShareStatus_.load() == AS_STATUS_VIEWING && !sharerId.isEmpty() && sharerId == strUserId)
        OnAPShareStop(0, sharerId, sharerName);
}

void LoginManager::OnForceLeave(const QString& strUserId, const QString& strUserName) {
    const int64_t status = status_.load();
    // A logout already running is not started a second time.
    if (status == LOGIN_STATUS_IDLE || status == LOGIN_STATUS_LOGGING_OUT) return;
    // A room the window has left ends nothing: its logout would follow the
    // launch link's login and end the next room.
    if (roomNumber() < 0) return;
    loginManagerParticipantsLogInfo(StringWithFormat(kLogMsgRcvForceLeave, strUserId));
    // The core's teardown joins the thread that raised this event: the
    // logout runs elsewhere, and nothing here waits for it or the main thread.
    logoutRunner_([this] { logout(false); });
    if (auto* d = delegate()) {
        // An empty user id reports the forced logout as of unknown cause.
        if (strUserId.isEmpty())
            d->onForceLogout(FORCE_LOGOUT_UNKNOWN, strUserId, strUserName);
        else
            d->onForceLogout(FORCE_LOGOUT_BY_USER, strUserId, strUserName);
    }
}

void LoginManager::OnPushOut() {
    // Same order as OnForceLeave: the logout is handed to the runner and the delegate is told at
    // once.
    if (status_.load() == LOGIN_STATUS_IDLE || roomNumber() < 0) return;
    loginManagerParticipantsLogInfo(QString::fromLatin1(kLogMsgRcvSameIDConnect));
    logoutRunner_([this] { logout(false); });
    if (auto* d = delegate()) d->onForceLogout(FORCE_LOGOUT_PUSHED_OUT, QString(), QString());
}

void LoginManager::OnChangeOwner(const QString& strUserId) {
    // An empty owner id is ignored, so the stored owner never becomes empty through this event.
    if (status_.load() == LOGIN_STATUS_IDLE || strUserId.isEmpty()) return;
    const QString old = ownerIdStr();
    ListNotificator::sharedNotificator().requestChangeOwnerNotification(strUserId);
    // A pending many-meeting microphone change is dropped, since the new owner never answers the
    // old request.
    if (iRoomCategory_.load() == ROOM_CATEGORY_MANYMTG && remoteStgManager_ &&
        remoteStgManager_->isManyMtgMicChanging()) {
        remoteStgManager_->setIsManyMtgMicChanging(false);
        remoteStgManager_->setResMessage(std::nullopt);
    }
    // The own permissions go to the new owner only while logged in and only when that owner is
    // someone else.
    if (status_.load() == LOGIN_STATUS_LOGGED_IN && strUserId != myInfo_->userId() && permissionManager_)
        permissionManager_->sendMyPermission(strUserId, true);
    loginManagerParticipantsLogInfo(StringWithFormat(kLogMsgRcvChangeOwner, strUserId, old));
    {
        std::lock_guard lock(dataMutex_);
        ownerIdStr_ = strUserId;
    }
    if (auto* d = delegate()) d->onChangeOwner(strUserId, old);
    // A former owner outside seminars may lose the right to a running document share.
    if (iRoomCategory_.load() != ROOM_CATEGORY_SEMINAR && old == myInfo_->userId())
        stopDocShareWhenNoLongerAllowed();
}

void LoginManager::stopDocShareWhenNoLongerAllowed() {
    // Only a started share whose operation right is held is checked; it stops only when operation
    // 0 now yields 3.
    if (!mDocShareManager || !mDocShareManager->isStarted() || !mDocShareManager->hasOperationRight()) return;
    if (getOperationState(0) != 3) return;
    stopDocShare();
    if (auto* d = delegate()) d->stopDocShare(myInfo_->userId());
}

// ---- Speech ----

void LoginManager::OnStartSpeech(int iClientNo, const QString& strUserId, const QString& strUserName,
                                 const QString& strUserType, bool bCameraDev, bool bMic) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    QString name = shownName(strUserId, strUserName);
    // When the name is not hidden, an empty name is replaced by the id; a hidden name stays empty.
    if (!nameHidden(strUserId) && name.isEmpty()) name = strUserId;
    loginManagerParticipantsLogInfo(StringWithFormat(kLogMsgRcvSpeechStart, strUserId, name, strUserType,
                                                     LogMessage::conversionSwitchYesNO(bCameraDev),
                                                     LogMessage::conversionSwitchYesNO(bMic)));
    auto speaker = std::make_shared<SpeakerInfo>(iClientNo, strUserId, name, strUserType);
    if (iClientNo == CLIENT_NO_SELF) {
        // The own entry gets the local output volume; others get the volume saved for this server
        // and user, and the bridge gets 0 while their speaker is off.
        if (mAudioManager) speaker->setSpeakerVol(mAudioManager->outputVolume());
    } else {
        speaker->setSpeakerVol(DataSaveManager::loadAudioVolumeOthers(serverUrl(), strUserId));
        bridge()->setSpeakerVolume(iClientNo, speaker->isSpeakerOn() ? speaker->speakerVol() : 0.0f);
    }
    auto list = userListInfo();
    if (list) {
        if (const auto schedule = list->scheduleUserList()) {
            // A scheduled user keeps his sub name on the entry, and OnStopSpeech restores that
            // name when he stops.
            for (const SpeakerInfoRef& s : *schedule)
                if (s->userId() == strUserId) {
                    speaker->setIsScheduler(true);
                    speaker->setSubUserName(s->subUserName());
                    break;
                }
        }
        list->addSpeaker(speaker);
    }
    const int category = iRoomCategory_.load();
    if (category == ROOM_CATEGORY_SEMINAR) {
        // The owner's client number is kept so OnStopSpeech can tell when the owner stops.
        if (strUserId == ownerIdStr()) miMainUserClientNo = iClientNo;
        // The owner never sets the seminar speaker flag, so isSpeakable and endSpeech treat him by
        // ownership alone.
        if (strUserId == myInfo_->userId() && !isOwner()) {
            mbIsSeminarSpeaker = true;
            if (mDocShareManager) mDocShareManager->changeSpeaker(true);
        }
    } else {
        // Outside seminars the enter events add nobody, so speakers are registered with remote
        // settings and permissions here.
        if (remoteStgManager_) remoteStgManager_->updateClientList(speaker, true);
        if (permissionManager_) permissionManager_->addUser(speaker);
    }
    if (auto* d = delegate()) d->onStartSpeech(speaker);
    if (category == ROOM_CATEGORY_MANYMTG) {
        // A current many-meeting speaker sends FREEMSG_MANYMTG_SPEAKER_INFO with the new speaker's
        // id; anyone else refreshes the video mode.
        if (mbIsManySpeaker.load())
            bridge()->SendFreeMessage(FREEMSG_MANYMTG_SPEAKER_INFO, strUserId);
        else
            setVideoInManyMode(true, true);
    }
    renameMessageThread(strUserId, name, strUserType);
    // Video is started last, after the lists and the delegate know the speaker.
    bridge()->StartVideo(iClientNo);
}

void LoginManager::OnStopSpeech(int iClientNo) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    sendVideoReception(iClientNo, false);
    const int category = iRoomCategory_.load();
    if (category == ROOM_CATEGORY_SEMINAR) {
        // When the owner's client stops in a webinar, the own reservation is withdrawn and the own
        // speech ended; resetting the number to -1 keeps later stops from matching.
        if (iClientNo == miMainUserClientNo.load()) {
            miMainUserClientNo = -1;
            if (isFlagOn(configDataDict(), "MODE_WEBINAR")) {
                if (mbIsReserve.load()) reserveSpeech(true);
                if (mbIsSeminarSpeaker.load()) endSpeech();
            }
        }
    } else {
        // Outside seminars all reception pauses while the lists change and resumes after them.
        sendVideoReceptionAll(false);
    }
    auto list = userListInfo();
    SpeakerInfoRef speaker = list ? list->getSpeakerInfo(iClientNo) : nullptr;
    if (speaker) {
        list->deleteSpeaker(iClientNo);
        // A scheduled speaker goes back to his sub name and the scheduled client number before the
        // delegate sees him.
        if (speaker->isScheduler()) {
            speaker->setUserName(speaker->subUserName());
            speaker->setClientNo(CLIENT_NO_SCHEDULED);
        }
        if (auto recording = recordingManagerRef();
            recording && recording->isRecordingUser(speaker->userId()))
            recording->stopRecording(speaker->userId());
        loginManagerParticipantsLogInfo(
            StringWithFormat(kLogMsgRcvSpeechStop, speaker->userId(), speaker->userName()));
        if (auto* d = delegate()) d->onEndSpeech(speaker);
        // When the own speech ends, a running document share is checked against the reduced rights
        // before the speaker role is dropped.
        if (speaker->userId() == myInfo_->userId()) {
            stopDocShareWhenNoLongerAllowed();
            if (mDocShareManager) mDocShareManager->changeSpeaker(false);
        }
        if (mDocShareManager && mDocShareManager->isStarted()) {
            const UserInfoRef leader = mDocShareManager->ownerInfo();
            // A share led by the departing speaker ends with his speech.
            if (leader && leader->userId() == speaker->userId()) {
                mDocShareManager->stopDocShare(docShareResetFlag());
                if (auto* d = delegate()) d->stopDocShare(speaker->userId());
            }
        }
    }
    sendVideoReceptionAll(true);
    // A many-meeting listener refreshes the video mode once the speaker is gone.
    if (category == ROOM_CATEGORY_MANYMTG && !mbIsManySpeaker.load()) setVideoInManyMode(true, true);
}

void LoginManager::OnSpeechNominate(int iKind) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    if (auto* d = delegate()) d->onSpeechNomitate(iKind);
    // The delegate hears of the nomination before the bridge starts the speech.
    bridge()->StartSpeech();
    mbIsSeminarSpeaker = true;
    auto self = std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *myInfo_);
    self->setIsSpeakerOn(bIsSpeakerOn.load());
    if (mAudioManager) self->setSpeakerVol(mAudioManager->outputVolume());
    if (auto list = userListInfo()) list->addSpeaker(self);
    // The camera starts only with a camera device, and in a webinar or with the own video hidden;
    // frames are held while the user's camera is switched off.
    if ((isFlagOn(configDataDict(), "MODE_WEBINAR") || bIsHideMyVideo.load()) && bridge()->hasCameraDevice()) {
        // Started for the floor, but a camera the user switched off sends no picture of him.
        holdCameraFrames(!bIsCameraOn.load());
        bridge()->StartCamera();
    }
    // With the camera off an off-image goes out now and the timer repeats it until endSpeech or
    // OnSpeechEnd stops it.
    if (!bIsCameraOn.load()) {
        sendCameraOffImage();
        setTimerSendCameraOff(true);
    }
    if (mDocShareManager) mDocShareManager->changeSpeaker(true);
    if (auto* d = delegate()) d->onStartSpeech(self);
}

void LoginManager::OnSpeechNominateResult(int iResult) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    if (auto* d = delegate()) d->onSpeechNominateResult(iResult);
}

void LoginManager::OnSpeechEnd() {
    // Unlike endSpeech, this runs whether or not the speaker flag is set and tells the delegate.
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    loginManagerParticipantsLogInfo(QString::fromLatin1(kLogMsgRcvEndSpeech));
    setTimerSendCameraOff(false);
    if (isWebinar() || bIsHideMyVideo.load()) bridge()->StopCamera();
    mbIsSeminarSpeaker = false;
    if (mDocShareManager) mDocShareManager->changeSpeaker(false);
    if (auto* d = delegate()) d->onEndSpeech(std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *myInfo_));
    if (auto list = userListInfo()) list->deleteSpeakerFromId(myInfo_->userId());
    bridge()->StopSpeech();
}

// ---- Reservations ----

void LoginManager::OnSpeechReserve(const QString& strUserId, const QString& strUserName, bool /*bCameraDev*/,
                                   bool /*bMic*/) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    const bool own = strUserId == myInfo_->userId();
    // The own reservation always keeps the real name; others may be hidden.
    const QString name = own ? strUserName : shownName(strUserId, strUserName);
    // mbIsReserve is what reserveOrStopSpeechForWebinar reads to choose between cancelling and
    // reserving.
    if (own) mbIsReserve = true;
    auto user = std::make_shared<UserInfo>(strUserId, name, QString(USER_TYPE_S0));
    if (auto list = userListInfo()) list->addReserver(user);
    if (auto* d = delegate()) d->onSpeechReserve(user);
}

void LoginManager::OnSpeechReserveCancel(int iValue, const QString& strUserId) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    if (auto list = userListInfo()) list->deleteReserver(strUserId);
    const bool own = strUserId == myInfo_->userId();
    if (own) mbIsReserve = false;
    // Only value 2 for the own id and value 1 for another id are reported; other combinations,
    // such as value 1 with the own id, only update the list and the flag.
    if (iValue == 2 && own) {
        loginManagerParticipantsLogInfo(StringWithFormat(kLogMsgRcvCancelSpeech, 2));
        if (auto* d = delegate()) d->onSpeechReserveCancel(2);
    } else if (iValue == 1 && !own) {
        loginManagerParticipantsLogInfo(StringWithFormat(kLogMsgRcvCancelSpeechFrom, strUserId));
        if (isOwner())
            if (auto* d = delegate()) d->onSpeechReserveCancel(1);
    }
}

void LoginManager::OnSpeechReserveResult(int iResult) {
    if (status_.load() == LOGIN_STATUS_IDLE) return;
    // Only result 1 removes the own reservation; every result goes to the delegate.
    if (iResult == 1)
        if (auto list = userListInfo()) list->deleteReserver(myInfo_->userId());
    if (auto* d = delegate()) d->onSpeechReserveResult(iResult);
}
