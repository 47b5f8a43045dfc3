// The floor and the chair in the conference window: the login's floor events
// turned into tiles, notices and closed windows, the user's floor commands
// turned into login commands, and the user menu of a participant.
//
// Threads: the floor events arrive on a core receive thread. What they decide
// from the login's state (atomics and locked fields of LoginManager) is
// decided there; everything that reads or changes this controller's own
// state (the open confirmations, the windows, the video area) runs on the
// main queue, so no receive thread reads a field the main thread writes and
// none waits for the main thread.
#include <QFileInfo>

#include "conference/StartViewController.h"
#include "conference/FeatureWindowPlacement.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/PersonSegmentation.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "services/DataSaveManager.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "services/QuorixUtils.h"
#include "session/FreeMessageCodes.h"
#include "ui/CommonAlert.h"

namespace {
// Each id names one alert to CommonAlert, so a later hide with the same id closes the alert shown
// under it. The reserve, change-owner and force-leave ids are closed here when the participant or
// the chair they ask about changes.
const QString kFloorReserveAlert = QStringLiteral("alert_id_speech_reserve");
const QString kFloorChangeOwnerAlert = QStringLiteral("alert_id_change_owner");
const QString kFloorForceLeaveAlert = QStringLiteral("alert_id_force_leave");
const QString kChangeOwnerInfo = QStringLiteral("alert_id_change_owner_info");
const QString kAsRequestAlert = QStringLiteral("alert_id_as_request");
const QString kSpeechCancelInfo = QStringLiteral("alert_id_speech_cancel");
const QString kReserveCancelInfo = QStringLiteral("alert_id_speech_reserve_cancel");
const QString kReserveOkInfo = QStringLiteral("alert_id_speech_reserve_ok");
const QString kReserveErr = QStringLiteral("alert_id_seminar_reserve_err");
const QString kNominateErr = QStringLiteral("alert_id_seminar_nominate_err");
const QString kNominateInfo = QStringLiteral("alert_id_speech_nominate");
const QString kManySpeechErr = QStringLiteral("alert_id_manymtg_speech_err");
const QString kManySpeechNoAnswer = QStringLiteral("alert_id_manymtg_speech_no_answer");
const QString kDisableDuringAs = QStringLiteral("alert_id_disable_during_as");

// Operations of LoginManager::getOperationState.
constexpr int kOperationAPShare = 1;
// Operation numbers passed to LoginManager::getOperationState. Only a returned state equal to
// kNotAllowed blocks the matching command.
constexpr int kOperationRemoteStg = 5;
constexpr int kOperationQuestionnaire = 6;
constexpr int kOperationUserPermission = 7;
// The one state that blocks an operation. The allowed() check in onSelectMenuItem and the share
// check in onChangeOwner compare against it, so every other state lets the operation through.
constexpr int kNotAllowed = 3;

// Floor events and commands are logged at level 2.
void floorLogInfo(const QString& text) {
    LogFileManager::write(text, 2, false);
}

// Failed results are logged at level 0, with the same final argument as floorLogInfo.
void logError(const QString& text) {
    LogFileManager::write(text, 0, false);
}

// A missing key gives an empty string and so false. Only the exact text "Y" counts, so "y" or
// "YES" read as off.
bool floorIsY(const QVariantMap& config, const char* key) {
    return config.value(QString::fromLatin1(key)).toString() == u"Y";
}

// The layouts that show the shared document.
bool isDocShareLayout(int mode) {
    // The cast makes a negative mode a very large unsigned value, which matches none of the four
    // modes.
    const unsigned m = static_cast<unsigned>(mode);
    return m == 2 || m == 5 || m == 9 || m == 12;
}

// An absent list (nullopt) is treated like an empty one. The scan stops at the first speaker whose
// id matches.
bool listHas(const std::optional<std::vector<SpeakerInfoRef>>& list, const QString& id) {
    if (!list) return false;
    for (const SpeakerInfoRef& s : *list)
        if (s->userId() == id) return true;
    return false;
}

// This does the same as the speaker overload, for user lists such as the reserve list.
bool listHas(const std::optional<std::vector<UserInfoRef>>& list, const QString& id) {
    if (!list) return false;
    for (const UserInfoRef& u : *list)
        if (u->userId() == id) return true;
    return false;
}
}  // namespace

// ---- Speech ----

void StartViewController::onStartSpeech(const SpeakerInfoRef& speaker) {
    // A null speaker, or no login, drops the event before anything is queued.
    if (!speaker || !mLoginManager) return;
    // The login's state is read here on the receive thread. Only the copied results are captured
    // by the main-queue block.
    const bool own = speaker->userId() == mLoginManager->myInfo()->userId();
    const bool webinar = mLoginManager->isWebinar();
    // The block keeps its own reference to the speaker, so the tile update still has it after the
    // receive thread returns.
    mainQueue().async(this, [this, speaker, own] {
        MainViewController* area = mainViewController();
        // Before the area's first appearance the participant is left to it:
        // he is in the speaker list it reads then.
        if (area != nullptr && area->hasAppeared()) {
            // A participant on the schedule turns its placeholder live.
            if (speaker->isScheduler()) {
                // The flag true makes the scheduled participant's placeholder live. onEndSpeech
                // passes false to undo this.
                area->updateSpeakerForScheduleUser(speaker, true);
            } else {
                // A participant who is not on the schedule gets a new tile in the area.
                area->addSpeaker(speaker);
            }
        }
        // If the own user starts speaking while viewing a shared application, the viewer's
        // operation request turns on. A scheduler's start never does this.
        if (own && !speaker->isScheduler() && services_.windows->hasAPShareViewer())
            services_.windows->changeOperationRequestStatus(true);
    });
    // The rest applies only to webinars, and never to a participant on the schedule.
    if (!webinar || speaker->isScheduler()) return;
    if (own) {
        // The own user speaking in a webinar turns the own microphone and speaker on. The end of
        // the own speech turns them off again.
        setMicAndSpeakerForWebinar(true);
    } else if (speaker->userId() == mLoginManager->ownerIdStr()) {
        // The owner's speech is the webinar running: attendees may ask for the floor.
        const QVariantMap config = mLoginManager->configDataDict();
        // The hand and list buttons appear only when their config keys read exactly "Y".
        // onEndSpeech hides them under the same keys.
        if (floorIsY(config, "MODE_WEBINAR_RESERVE_BTN")) dispSpeakerBtnForWebinar(true);
        if (floorIsY(config, "USERLISTMODE")) dispListBtnForWebinar(true);
    }
}

// The end of a speech removes the tile, then cleans up what depended on that speaker's floor. For
// the own user that means sharing and requests; for others it means open confirmations, share
// requests, a questionnaire, and, for a webinar owner, the whole webinar view.
void StartViewController::onEndSpeech(const SpeakerInfoRef& speaker) {
    if (!speaker || !mLoginManager) return;
    const QString id = speaker->userId();
    const bool own = id == mLoginManager->myInfo()->userId();
    mainQueue().async(this, [this, speaker] {
        MainViewController* area = mainViewController();
        // Unlike the start, which waits for the area's first appearance, the end needs an
        // initialized area. Otherwise nothing is removed.
        if (area == nullptr || !area->isInitialized()) return;
        if (speaker->isScheduler()) {
            area->updateSpeakerForScheduleUser(speaker, false);
        } else {
            area->leaveSpeaker(speaker);
        }
    });
    // The request status is read once here, so the own and the other branch decide from the same
    // value.
    const int64_t requestStatus = mLoginManager->apShareRequestStatus();
    if (own) {
        // Both share facts are read on the receive thread and passed by value, so the main block
        // acts on the state as it was when the speech ended.
        const bool requestPending = requestStatus == AS_REQUEST_SENT;
        const bool sharing = mLoginManager->apShareStatus() == AS_STATUS_SHARING;
        mainQueue().async(this, [this, requestPending, sharing] {
            LoginDocShareManager* ds = mLoginManager->docShareManager();
            // A document share is stopped and its window closed only if this client holds its
            // operation right. Otherwise the window stays open.
            if (services_.windows->isDocShareWindowOpen() && ds != nullptr && ds->hasOperationRight()) {
                mLoginManager->stopDocShare();
                services_.windows->closeDocShareWindow();
            }
            // The order is: cancel the pending request, drop the viewer's operation request, stop
            // the own share, close the request alert, then tell the user the floor is gone.
            if (requestPending) services_.windows->cancelAPShareRequest();
            if (services_.windows->hasAPShareViewer()) services_.windows->changeOperationRequestStatus(false);
            if (sharing) services_.windows->stopAPShare(std::nullopt);
            CommonAlert::sharedInstance().hideNormalAlert(kAsRequestAlert);
            CommonAlert::sharedInstance().showInformationAlert(
                kSpeechCancelInfo, LocalizedString("dfMAINVIEW_ALERT_CANCEL_SPK"), {}, nullptr,
                window_ ? window_->frame() : QRectF());
        });
        // A webinar attendee's microphone and speaker follow the floor and go off here. This is
        // done on the receive thread, like the matching call in onStartSpeech.
        if (mLoginManager->isWebinar()) setMicAndSpeakerForWebinar(false);
        return;
    }
    // True when a share request links us with the departing speaker. Example: we sent a request
    // and its requestee is this id, or we received one whose requester is this id. In either case
    // the request is cancelled on the main queue.
    const bool requestOfSpeaker =
        (requestStatus == AS_REQUEST_SENT && mLoginManager->apShareRequesteeStr() == id) ||
        (requestStatus == AS_REQUEST_RECEIVED && mLoginManager->apShareRequesterStr() == id);
    // The name is copied now so checkOperatorRequester can name the participant after the speaker
    // object has changed.
    const QString name = speaker->userName();
    mainQueue().async(this, [this, id, name, requestOfSpeaker] {
        // A confirmation about a participant who lost the floor closes.
        if (mSelectedUserForChangeOwner == id)
            CommonAlert::sharedInstance().hideNormalAlert(kFloorChangeOwnerAlert);
        // Each confirmation closes only when its stored selection equals the departing id; one
        // about another participant stays open.
        if (mSelectedUserForForceLeave == id)
            CommonAlert::sharedInstance().hideNormalAlert(kFloorForceLeaveAlert);
        if (requestOfSpeaker) services_.windows->cancelAPShareRequest();
        // While this client shares an application, the sharer side is told which participant left
        // the floor.
        if (services_.windows->hasAPShareSharer()) services_.windows->checkOperatorRequester(id, name);
    });
    // A running questionnaire (any nonzero status) whose issuer is the departing speaker is
    // stopped.
    if (LoginQuestionnaireInfo* q = mLoginManager->questionnaireInfo();
        q != nullptr && q->status() != 0 && q->issuedUserId() == id)
        onQuestionStop();
    // Only the end of the owner's own speech in a webinar tears down the webinar views; a
    // scheduler with the owner's id does not.
    if (mLoginManager->isWebinar() && !speaker->isScheduler() && id == mLoginManager->ownerIdStr()) {
        // The webinar ends with the owner's speech: its contents, the hand and the list go.
        mainQueue().async(this, [this] { cleanupWebinarViews(); });
        // The buttons are hidden under the same config keys that showed them in onStartSpeech.
        const QVariantMap config = mLoginManager->configDataDict();
        if (floorIsY(config, "MODE_WEBINAR_RESERVE_BTN")) dispSpeakerBtnForWebinar(false);
        if (floorIsY(config, "USERLISTMODE")) dispListBtnForWebinar(false);
    }
}

// The area update and the own controls run in one block, so the tile changes before the own header
// and buttons are refreshed.
void StartViewController::onStartManySpeech(const SpeakerInfoRef& speaker) {
    onMainInRoom([this, speaker] {
        if (MainViewController* area = mainViewController()) area->startSpeechInManyMode(speaker);
        showOwnManySpeech(speaker, true);
    });
}

// This mirrors onStartManySpeech: the tile stops, and the own controls follow the microphone flag.
void StartViewController::onEndManySpeech(const SpeakerInfoRef& speaker) {
    onMainInRoom([this, speaker] {
        if (MainViewController* area = mainViewController()) area->stopSpeechInManyMode(speaker);
        showOwnManySpeech(speaker, false);
    });
}

// The own start or end of speaking: the login's microphone flag has changed
// with it, and the header, the own tile, the speak button and the status-bar
// item show it.
void StartViewController::showOwnManySpeech(const SpeakerInfoRef& speaker, bool started) {
    // A null speaker, or no login, leaves the controls as they are.
    if (!speaker || !mLoginManager) return;
    const UserInfoRef me = mLoginManager->myInfo();
    // A speaker counts as the own user by either the self client number or a matching user id. A
    // null myInfo leaves only the client-number check.
    const bool own = speaker->clientNo() == CLIENT_NO_SELF || (me && speaker->userId() == me->userId());
    if (!own) return;
    const bool webinar = mLoginManager->isWebinar();
    // The microphone flag is read from the login after it has changed, so every control below
    // shows the same value.
    const bool micOn = mLoginManager->isMicOn();
    if (MainViewController* area = mainViewController()) {
        area->changeMicOnOff(micOn);
        // Only in a webinar does the own speaker output change with the floor.
        if (webinar) area->changeSpeakerOnOff(CLIENT_NO_SELF, mLoginManager->isSpeakerOn());
    }
    // In a webinar the hand shows whether speaking started; elsewhere it shows the microphone
    // flag.
    if (mSpeakerBtnWindowController) mSpeakerBtnWindowController->onChangeMicStatus(webinar ? started : micOn);
    if (mSystemMenu) mSystemMenu->changeMicStatus(micOn);
}

// Only two results are acted on: no answer, and 3. Every other result is ignored without a notice.
void StartViewController::onErrorStartManySpeech(int result) {
    if (result == MANYMTG_START_NO_ANSWER) {
        // The controls show the microphone as it is (off, unless a start
        // notice came meanwhile) and ask again at the next press.
        onMainInRoom([this] {
            // The flag is read on the main queue. A start notice that arrived in the meantime
            // leaves it on, and the controls show that.
            const bool micOn = mLoginManager->isMicOn();
            if (MainViewController* area = mainViewController()) area->changeMicOnOff(micOn);
            updateManyMtgMicStatus(micOn);
            CommonAlert::sharedInstance().showWarningAlert(kManySpeechNoAnswer,
                                                           LocalizedString("dfMANYMTG_ERROR_NO_ANSWER"),
                                                           window_ ? window_->frame() : QRectF());
        });
        return;
    }
    // Result 3 gets the speaker-limit warning; any other result except no answer ends here.
    if (result != 3) return;
    onMainInRoom([this] {
        CommonAlert::sharedInstance().showWarningAlert(kManySpeechErr,
                                                       LocalizedString("dfMANYMTG_ERROR_SPEAKER_HAS_LIMIT"),
                                                       window_ ? window_->frame() : QRectF());
    });
}

// ---- The chair ----

void StartViewController::onChangeOwner(const QString& ownerId, const QString& oldOwnerId) {
    // The chair of a room the window has left asks and stops nothing.
    if (!mLoginManager || mLoginManager->roomNumber() < 0) return;
    // The ids are compared as strings, so the own user is whoever's id equals the new owner's or
    // the old owner's.
    const QString me = mLoginManager->myInfo()->userId();
    const bool own = ownerId == me;
    const bool seminar = mLoginManager->iRoomCategory() == ROOM_CATEGORY_SEMINAR;
    // The new-chair notice appears only outside seminars and only when the room's chair is not
    // free.
    if (own && !seminar && !mLoginManager->bCaptainFree()) {
        onMainInRoom([this] {
            MainViewController* area = mainViewController();
            // The notice waits for an initialized area, but the document-share check below runs
            // either way.
            if (area != nullptr && area->isInitialized())
                CommonAlert::sharedInstance().showInformationAlert(
                    kChangeOwnerInfo, LocalizedString("dfMAINVIEW_CHANGE_OWNER"), {}, nullptr,
                    window_ ? window_->frame() : QRectF());
            LoginDocShareManager* ds = mLoginManager->docShareManager();
            // An open document-share window without a started share asks the new chair to start
            // it. A null manager counts as not started.
            if (services_.windows->isDocShareWindowOpen() && (ds == nullptr || !ds->isStarted()))
                showDocShareStartAlert();
        });
    }
    if (!own) {
        // If a participant other than the new chair is sharing while sharing is forbidden and no
        // permission was granted, the share stops with a notice naming the new chair.
        const bool shareForbidden = mLoginManager->getOperationState(kOperationAPShare) == kNotAllowed;
        const int64_t requestStatus = mLoginManager->apShareRequestStatus();
        if (!seminar && shareForbidden && requestStatus != AS_REQUEST_PERMITTED &&
            mLoginManager->apShareStatus() == AS_STATUS_SHARING) {
            const UserInfoRef owner = mLoginManager->getUserInfo(ownerId);
            // An owner missing from the user list is named by the owner's id instead.
            const QString message =
                LocalizedFormat("dfAPSHARE_STOPPED_CHANGE_OWNER", owner ? owner->userName() : ownerId);
            onMainInRoom([this, message] { services_.windows->stopAPShare(message); });
        }
        // This runs only for the previous chair, when the chair moves to someone else.
        if (oldOwnerId == me) {
            // The own user lost the chair: the chair's questions and windows go.
            const bool cancelRequest = shareForbidden && requestStatus == AS_REQUEST_SENT;
            // These hides are called on the receive thread, before the main-queue block that
            // cancels the request.
            CommonAlert::sharedInstance().hideNormalAlert(kFloorChangeOwnerAlert);
            CommonAlert::sharedInstance().hideNormalAlert(kFloorForceLeaveAlert);
            CommonAlert::sharedInstance().hideInformationAlert(kChangeOwnerInfo);
            if (cancelRequest) onMainInRoom([this] { services_.windows->cancelAPShareRequest(); });
            // This closes the participant controls that only the chair may use.
            closeParticipantControlAfterOwnerLoss();
        }
        // Issuing belongs to the chair: the editor and the result window go.
        // An answer window stays, so a questionnaire not yet answered is kept.
        onMainInRoom([this] {
            services_.windows->closeQuestionnaireWindow();
            services_.windows->closeQuesResultWindow();
        });
    }
    const bool webinar = mLoginManager->isWebinar();
    // Every user's area learns the new owner id; only the new chair of a webinar goes on to the
    // document check.
    onMainInRoom([this, ownerId, own, webinar] {
        if (MainViewController* area = mainViewController()) area->updateOwner(ownerId, own);
        if (!webinar || !own) return;
        // The new chair of a webinar whose layout shows the document takes it over.
        // The layout text's fields are video, content and text box: its mode
        // comes from the manager's reading of all three.
        const std::optional<std::pair<bool, int>> layout = getConvertFromStrWinSyncToModeForWebinar();
        // The share starts only when the layout text could be read, its mode is one of the
        // document layouts, and no webinar document view exists yet. This keeps a second start
        // from running.
        if (layout && isDocShareLayout(layout->second) && !services_.windows->hasDocShareWebinarView())
            mLoginManager->startDocShare();
    });
}

// ---- Reservations and nominations ----

void StartViewController::onSpeechReserve(const UserInfoRef& info) {
    // Only the chair handles a request for the floor; other clients drop it without a log.
    if (!info || !mLoginManager || !mLoginManager->isOwner()) return;
    floorLogInfo(StringWithFormat(kLogMsgRcvAcceceptSpeechFrom, info->userId()));
    onMainInRoom([this, info] { showOnSpeechReserveAlert(*info); });
}

// Only kinds 1 and 2 are handled; any other kind is ignored.
void StartViewController::onSpeechReserveCancel(int kind) {
    if (kind == 2) {
        // The chair cancelled the own reservation.
        onMainInRoom([this] {
            CommonAlert::sharedInstance().showInformationAlert(
                kReserveCancelInfo, LocalizedString("dfMAINVIEW_MSG_REP_RSV_CANSEL_FORCE"), {}, nullptr,
                window_ ? window_->frame() : QRectF());
            // In a webinar the hand also comes down when the chair cancels the reservation.
            if (mLoginManager->isWebinar() && mSpeakerBtnWindowController)
                mSpeakerBtnWindowController->onChangeMicStatus(false);
        });
    } else if (kind == 1) {
        // The participant withdrew his request: the chair's question about it goes.
        CommonAlert::sharedInstance().hideNormalAlert(kFloorReserveAlert);
    }
}

// Result 0 is logged as information; any other result is logged as an error with its number.
void StartViewController::onSpeechReserveResult(int result) {
    if (result == 0) {
        floorLogInfo(QString::fromLatin1(kLogMsgRcvAcceceptSpeech));
    } else {
        logError(StringWithFormat(kLogMsgRcvFailAcceptSpeech, result));
    }
    // Results 1, 2 and 3 have their own warnings, and every other nonzero result shows the system
    // error. Example: result 7 reaches default.
    onMainInRoom([this, result] {
        const QRectF frame = window_ ? window_->frame() : QRectF();
        switch (result) {
            case 0:
                CommonAlert::sharedInstance().showInformationAlert(
                    kReserveOkInfo, LocalizedString("dfMAINVIEW_MSG_RES_OK"), {}, nullptr, frame);
                // A webinar reservation that succeeded raises the hand; a failure leaves it as the
                // command set it.
                if (mLoginManager->isWebinar() && mSpeakerBtnWindowController)
                    mSpeakerBtnWindowController->onChangeMicStatus(true);
                return;
            case 1:
                CommonAlert::sharedInstance().showWarningAlert(
                    kReserveErr, LocalizedString("dfMAINVIEW_MSG_RES_RSV_MAXOVER"), frame);
                return;
            case 2:
                CommonAlert::sharedInstance().showWarningAlert(
                    kReserveErr, LocalizedString("dfMAINVIEW_MSG_RES_RSV_RSVEXIST"), frame);
                return;
            case 3:
                CommonAlert::sharedInstance().showWarningAlert(
                    kReserveErr, LocalizedString("dfMAINVIEW_MSG_RES_RSV_SPCEXIST"), frame);
                return;
            default:
                CommonAlert::sharedInstance().showWarningAlert(
                    kReserveErr, LocalizedString("dfMAINVIEW_MSG_RES_RSV_SYSTEM_ERROR"), frame);
                return;
        }
    });
}

// Every kind is logged, but only kinds 0 and 1 show a notice. Example: kind 2 is logged with its
// number and nothing appears.
void StartViewController::onSpeechNomitate(int kind) {
    if (kind == 0) {
        floorLogInfo(QString::fromLatin1(kLogMsgRcvSpeechReservePermit));
    } else {
        floorLogInfo(StringWithFormat(kLogMsgRcvDesignateSpeech, kind));
    }
    if (kind != 0 && kind != 1) return;
    onMainInRoom([this, kind] {
        CommonAlert::sharedInstance().showInformationAlert(
            kNominateInfo,
            kind == 0 ? LocalizedString("dfMAINVIEW_MSG_REP_SPC_NORMAL")
                      : LocalizedString("dfMAINVIEW_MSG_REP_SPC_FORCE"),
            {}, nullptr, window_ ? window_->frame() : QRectF());
    });
}

// This works differently for the chair and for others.
void StartViewController::onSpeechNominateResult(int result) {
    if (!mLoginManager) return;
    // A participant who is not the chair logs success and stops there; a failure is logged, then
    // warned of like the chair's.
    if (!mLoginManager->isOwner()) {
        if (result == 0) {
            floorLogInfo(QString::fromLatin1(kLogMsgRcvNominateSpeech));
            return;
        }
        logError(StringWithFormat(kLogMsgRcvFailNominateSpeech, result));
    }
    // The chair logs nothing, and only results 1 to 4 warn. Example: result 4 reaches default and
    // shows the limit text; results 0 and 5 show nothing.
    if (result < 1 || result > 4) return;
    onMainInRoom([this, result] {
        QString text;
        switch (result) {
            case 1:
                text = LocalizedString("dfMAINVIEW_MSG_RES_SPC_NOEXIST");
                break;
            case 2:
                text = LocalizedString("dfMAINVIEW_MSG_RES_SPC_NORSV");
                break;
            case 3:
                text = LocalizedString("dfMAINVIEW_MSG_RES_SPC_ONSPC");
                break;
            default:
                text = LocalizedString("dfMAINVIEW_MSG_RES_SPC_MAXOVER");
                break;
        }
        CommonAlert::sharedInstance().showWarningAlert(kNominateErr, text,
                                                       window_ ? window_->frame() : QRectF());
    });
}

// ---- Commands of the window ----

void StartViewController::changeMicStatus() {
    // This runs synchronously on the caller's thread. The login command is sent first, then the
    // flag is read back.
    const bool webinar = mLoginManager->isWebinar();
    // In a many-meeting room this asks to start speaking (the flag follows
    // the relay's answer) or stops at once.
    if (webinar)
        mLoginManager->reserveOrStopSpeechForWebinar();
    else
        mLoginManager->changeMicOnOff();
    // The flag is read after the command, so the area and the system menu show the state the
    // command left.
    const bool micOn = mLoginManager->isMicOn();
    if (MainViewController* area = mainViewController()) area->changeMicOnOff(micOn);
    // The hand goes up or down at once; the floor's answers set it again.
    if (mSpeakerBtnWindowController)
        mSpeakerBtnWindowController->onChangeMicStatus(webinar ? !getSpeakerBtnStatusForWebinar() : micOn);
    if (mSystemMenu) mSystemMenu->changeMicStatus(micOn);
}

// The button press is logged, then handled like any other microphone toggle.
void StartViewController::speakerButtonAction() {
    floorLogInfo(QString::fromLatin1(kLogMsgManyMtgSpeakBtn));
    changeMicStatus();
}

// This toggles only while the microphone is off, so repeating it cannot turn the microphone back
// off.
void StartViewController::sendReqStartSpeaking() {
    if (!mLoginManager->isMicOn()) changeMicStatus();
}

// This toggles only while the microphone is on, the reverse of sendReqStartSpeaking.
void StartViewController::sendReqStopSpeaking() {
    if (mLoginManager->isMicOn()) changeMicStatus();
}

// A cancel clears the area's reservation mark at once. A new reservation leaves the area unchanged
// and waits for onSpeechReserveResult.
void StartViewController::reserveSpeech(bool cancel) {
    mLoginManager->reserveSpeech(cancel);
    if (cancel) {
        if (MainViewController* area = mainViewController()) area->changeReserveState(false);
        floorLogInfo(QString::fromLatin1(kLogMsgCancelReserve));
    }
}

// A null user is ignored. Otherwise the chair's answer is sent, then the chair's question closes
// if it was about this user.
void StartViewController::changeReserveStateUserInfo(bool allow, const UserInfoRef& user) {
    if (!user) return;
    mLoginManager->changeReserveState(allow, user);
    if (mSelectedUserForReserve && mSelectedUserForReserve->userId() == user->userId())
        CommonAlert::sharedInstance().hideNormalAlert(kFloorReserveAlert);
}

// This sends the stop for another user's speech. The tile goes when onEndSpeech arrives.
void StartViewController::endSpeech(const UserInfoRef& user) {
    if (!user) return;
    mLoginManager->stopSpeech(user->userId());
    floorLogInfo(StringWithFormat(kLogMsgStopSpeech, user->userId()));
}

// This does nothing unless the own user holds the floor.
void StartViewController::stopSpeech() {
    if (!mLoginManager->isSpeaker()) return;
    // myInfo is read before endSpeech; its id is used for the log line and the tile below.
    const UserInfoRef me = mLoginManager->myInfo();
    mLoginManager->endSpeech();
    floorLogInfo(StringWithFormat(kLogMsgStopSpeech, me->userId()));
    // The own tile is removed at once, through a SpeakerInfo built from the self client number and
    // the own user, without waiting for the end event.
    if (MainViewController* area = mainViewController())
        area->leaveSpeaker(std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *me));
    LoginDocShareManager* ds = mLoginManager->docShareManager();
    // The document share is stopped only while its window is open and this client holds the
    // operation right, as in onEndSpeech.
    if (services_.windows->isDocShareWindowOpen() && ds != nullptr && ds->hasOperationRight()) {
        mLoginManager->stopDocShare();
        services_.windows->closeDocShareWindow();
    }
    if (mLoginManager->apShareRequestStatus() == AS_REQUEST_SENT) services_.windows->cancelAPShareRequest();
    if (mLoginManager->apShareStatus() == AS_STATUS_SHARING) services_.windows->stopAPShare(std::nullopt);
    if (services_.windows->hasAPShareViewer()) services_.windows->changeOperationRequestStatus(false);
}

// Clicking a video offers the chair change only to the chair, outside seminars, for another user.
void StartViewController::onClickVideoStatus(const UserInfoRef& user) {
    if (!user || !mLoginManager) return;
    if (mLoginManager->iRoomCategory() == ROOM_CATEGORY_SEMINAR || !mLoginManager->isOwner()) return;
    if (user->userId() == mLoginManager->myInfo()->userId()) return;
    // A free chair or a target of type H0 gets no offer.
    if (floorIsY(mLoginManager->configDataDict(), "CAPTAIN_FREE") || user->userType() == u"H0") return;
    // Only one change-owner confirmation may be open at a time; a click while one is open does
    // nothing.
    if (mSelectedUserForChangeOwner) return;
    // The confirmation appears only when no application share is running; otherwise a warning
    // explains why.
    if (mLoginManager->apShareStatus() == AS_STATUS_NONE) {
        showChangeOwnerAlert(*user);
    } else {
        CommonAlert::sharedInstance().showWarningAlert(
            kDisableDuringAs, LocalizedString("dfCONFIG_APSHARE_CANNOT_CHANGE_CHAIMAN"),
            window_ ? window_->frame() : QRectF());
    }
}

// ---- The user menu ----

UserMenuContext StartViewController::userMenuContext(const UserInfoRef& target, int type) const {
    // The snapshot collects everything the menu decides its items from. A null target gives an
    // empty id, which matches no own user or sharer.
    UserMenuContext c;
    c.menuType = type;
    const UserInfoRef me = mLoginManager->myInfo();
    const QString targetId = target ? target->userId() : QString();
    c.isSelf = targetId == me->userId();
    c.roomCategory = mLoginManager->iRoomCategory();
    c.chairman = mLoginManager->isOwner();
    c.ownFloor = mLoginManager->isSpeaker();
    // In seminars the target's floor and reservation come from the speaker and reserve lists. In
    // many-meeting rooms the floor comes from the many-speaker list. Other rooms keep the
    // defaults.
    if (const std::shared_ptr<UserListInfo> lists = mLoginManager->userListInfo()) {
        if (c.roomCategory == ROOM_CATEGORY_SEMINAR) {
            c.targetFloor = listHas(lists->speakerList(), targetId);
            c.isReserver = listHas(lists->reserveList(), targetId);
        } else if (c.roomCategory == ROOM_CATEGORY_MANYMTG) {
            c.targetFloor = listHas(lists->manySpeakerList(), targetId);
        }
    }
    // Which videos are popped out of the area into windows of their own.
    if (const MainViewController* area = mainViewController()) {
        c.isOriginal = area->checkPopupVideo(targetId);
        // allOut starts with the own video and is ANDed with each speaker's; the self client
        // number is mapped to the own id.
        bool allOut = area->checkPopupVideo(me->userId());
        if (const std::shared_ptr<UserListInfo> lists = mLoginManager->userListInfo()) {
            for (const SpeakerInfoRef& s : lists->speakerList().value_or(std::vector<SpeakerInfoRef>{}))
                allOut = allOut &&
                         area->checkPopupVideo(s->clientNo() == CLIENT_NO_SELF ? me->userId() : s->userId());
        }
        // "Pop all out" is offered when any of these videos is still in the area. Example: own
        // video out and one speaker's in gives allOut false and isAllPopup true.
        c.isAllPopup = !allOut;
        // Returning them all is offered while any video is out: one popped
        // out at its pixel size has no frame to close it by.
        const auto& seminarPopups = area->popupVideoSeminarSpeakerList();
        // Either the general list or the seminar speaker list having an entry counts as a
        // popped-out video.
        c.isEndAllPopup =
            !area->popupVideoList().empty() || (seminarPopups.has_value() && !seminarPopups->empty());
    }
    // The menu learns whether a change-owner confirmation is already open.
    c.chairmanAlertOpen = mSelectedUserForChangeOwner.has_value();
    c.apShareStarted = mLoginManager->apShareStatus() != AS_STATUS_NONE;
    c.apShareReqStatus = static_cast<int>(mLoginManager->apShareRequestStatus());
    // The target counts as the sharer only with a non-empty id equal to the sharer's id.
    c.isSharer = !targetId.isEmpty() && targetId == mLoginManager->apSharerIdStr();
    if (LoginQuestionnaireInfo* q = mLoginManager->questionnaireInfo())
        c.questionnaireStarted = q->status() == 1 || q->status() == 3;
    if (LoginPermissionManager* p = mLoginManager->permissionManager()) {
        // Without a permission manager, both permissions keep the context's defaults.
        c.permitAPShare = p->getPermission(1);
        c.permitRemoteStg = p->getPermission(2);
    }
    // Outside webinars sharing is enabled; in a webinar it is enabled only once the webinar share
    // view exists.
    c.isEnableAP = !mLoginManager->isWebinar() || services_.windows->hasAPShareWebinarView();
    c.isEnableCamera = !QuorixUtils::getCameraDevices().isEmpty();
    if (const auto rec = mLoginManager->recordingManagerRef())
        c.isRecordingStarted = rec->isRecordingUser(targetId);
    c.segmentationAvailable = QFileInfo::exists(PersonSegmentation::modelPath());
    // The background mode is the stored integer under KeyCameraBgMode, cast to int.
    c.bgMode = static_cast<int>(UserDefaults::standard().integerForKey(QStringLiteral("KeyCameraBgMode")));
    // A stored custom background is decoded for the menu's preview; nothing stored leaves the
    // image null.
    if (const std::optional<QByteArray> data = DataSaveManager::loadCameraBgCustomImgData())
        c.customImage = QImage::fromData(*data);
    c.config = mLoginManager->configDataDict();
    if (target) {
        c.targetUserType = target->userType();
        c.targetUserName = target->userName();
    }
    return c;
}

// A null target, or no login, gives no menu. The caller gets the new menu, and this controller
// keeps no pointer to it.
PopupUserMenu* StartViewController::makePopupUserMenu(const UserInfoRef& target, int type) {
    if (!target || !mLoginManager) return nullptr;
    UserInfoRef menuTarget = target;
    // Except in the reserver menu, a target that is the own user is replaced by a fresh UserInfo
    // built from myInfo's id, name and type.
    if (type != USER_MENU_TYPE_RESERVER && target->userId() == mLoginManager->myInfo()->userId()) {
        const UserInfoRef me = mLoginManager->myInfo();
        menuTarget = std::make_shared<UserInfo>(me->userId(), me->userName(), me->userType());
    }
    auto* menu = new PopupUserMenu(userMenuContext(menuTarget, type), menuTarget);
    menu->setPopupDelegate(this);
    return menu;
}

// No login counts as not running.
bool StartViewController::isAPShareRunning() {
    return mLoginManager && mLoginManager->apShareStatus() != AS_STATUS_NONE;
}

void StartViewController::onSelectMenuItem(MenuItem* item, int, const UserInfoRef& target) {
    // The lambda below rechecks the operation state when an item is chosen, not when the menu was
    // built.
    if (!item || !target || !mLoginManager) return;
    const auto allowed = [this](int operation) {
        return mLoginManager->getOperationState(operation) != kNotAllowed;
    };
    const QString id = target->userId();
    switch (item->tag()) {
        case USER_MENU_CHANGE_OWNER:
            // The chair confirmations are checked again here, since the chair may have changed
            // while the menu was open.
            if (mLoginManager->isOwner()) showChangeOwnerAlert(*target);
            break;
        case USER_MENU_FORCE_LEAVE:
            if (mLoginManager->isOwner()) showForceLeaveAlert(*target);
            break;
        case USER_MENU_SEND_MESSAGE:
            launchMessageWindow(id);
            break;
        case USER_MENU_NOMINATE:
            // Nominating a user also closes the chair's open question about that user's
            // reservation.
            mLoginManager->nominateSpeaker(id);
            floorLogInfo(StringWithFormat(QStringLiteral("[Seminar]Speech designate(%@)."), id));
            if (mSelectedUserForReserve && mSelectedUserForReserve->userId() == id)
                CommonAlert::sharedInstance().hideNormalAlert(kFloorReserveAlert);
            break;
        case USER_MENU_RESERVE_CANCEL:
            // A reservation cancelled from the menu goes through the same path as the chair's
            // answer in the confirmation.
            changeReserveStateUserInfo(false, target);
            break;
        case USER_MENU_STOP_NOMINATE:
            mLoginManager->stopSpeech(id);
            floorLogInfo(StringWithFormat(QStringLiteral("[Seminar]Remove(%@)."), id));
            break;
        case USER_MENU_APSHARE_REQUEST:
        case USER_MENU_APSHARE_STOP:
            // A request to share waits in a notice the user can cancel it from.
            if (allowed(kOperationAPShare)) requestAPShare(target, item->tag() == USER_MENU_APSHARE_REQUEST);
            break;
        case USER_MENU_REMOTESTG_USER:
            if (allowed(kOperationRemoteStg)) launchRemoteStgOneWindow(target);
            break;
        case USER_MENU_REMOTESTG_ALL:
            if (allowed(kOperationRemoteStg)) launchRemoteStgAllWindow();
            break;
        case USER_MENU_QUESTIONNAIRE:
            if (allowed(kOperationQuestionnaire)) services_.windows->launchQuestionnaireWindow();
            break;
        case USER_MENU_CAMERA_ONOFF:
            changeCameraOnOff();
            break;
        case USER_MENU_RECORDING:
            dispRecordingMenu(target);
            break;
        case USER_MENU_USER_PERMISSION:
            if (allowed(kOperationUserPermission)) launchUserPermissionSetWindow(true);
            break;
        case USER_MENU_FULL_SIZE:
        case USER_MENU_ORIGINAL_SIZE:
            // The full-size tag selects full-screen mode; the original-size tag selects pixel-size
            // mode, for the target's video only.
            if (MainViewController* area = mainViewController())
                area->resizeVideo(item->tag() == USER_MENU_FULL_SIZE
                                      ? MainViewController::POPUP_MODE_FULL_SCREEN
                                      : MainViewController::POPUP_MODE_PIXEL_SIZE,
                                  id);
            break;
        case USER_MENU_ALL_POPUP:
        case USER_MENU_ALL_POPUP_END:
            // The one call handles both popping all out and returning all.
            if (MainViewController* area = mainViewController())
                area->popupAllVideo(item->tag() == USER_MENU_ALL_POPUP);
            break;
        case USER_MENU_DISPCONTROL_VIDEO:
        case USER_MENU_DISPCONTROL_USER_VIDEO:
        case USER_MENU_DISPCONTROL_OWNER_VIDEO:
        case USER_MENU_DISPCONTROL_DOCSHARE:
        case USER_MENU_DISPCONTROL_APSHARE:
            // The display-control tags are sent only by the chair, each as its own tag.
            if (mLoginManager->isOwner()) sendDispControlRequest(target, item->tag());
            break;
        case USER_MENU_BG_NONE:
        case USER_MENU_BG_BLUR:
        case USER_MENU_BG_CUSTOM:
            // The mode is the tag's distance from USER_MENU_BG_NONE, so that tag gives 0. The
            // image passed is always empty.
            setBgMode(item->tag() - USER_MENU_BG_NONE, QImage());
            break;
        case USER_MENU_BG_SELECT_IMG:
            // Bytes that could not be read reach the decoder as none: logged, and no custom mode.
            selectCustomImg([this](const std::optional<QByteArray>& bytes) {
                setCustomImg(bytes.value_or(QByteArray()));
            });
            break;
        case USER_MENU_BG_DELETE_IMG:
            deleteCustomImg();
            break;
        default:
            // The submenus' own items (16, 17, 27) do nothing.
            break;
    }
}

// ---- The list windows ----

StartViewController::ListLaunch StartViewController::listLaunch() const {
    // The saved list rectangle is the default frame; a webinar keeps it as it is.
    ListLaunch launch;
    launch.frame = mListWindowRect;
    // Without a login, only the frame is filled.
    if (!mLoginManager) return launch;
    launch.myInfo = mLoginManager->myInfo();
    launch.ownerId = mLoginManager->ownerIdStr();
    launch.roomCategory = mLoginManager->iRoomCategory();
    launch.captainFree = floorIsY(mLoginManager->configDataDict(), "CAPTAIN_FREE");
    launch.isWebinar = mLoginManager->isWebinar();
    if (!launch.isWebinar) {
        // Without a root view the bounds are an empty rectangle.
        const QRectF viewBounds = rootView_ ? QRectF(QPointF(0, 0), rootView_->size()) : QRectF();
        // Outside webinars the frame is placed from the saved rectangle, the stored list size, the
        // view bounds, the screen height and the room's participant maximum.
        launch.frame = FeatureWindowPlacement::listWindowRect(
            mListWindowRect, checkSavedWindowSize(SaveLayoutInfo::kRectList), viewBounds,
            Window::screenHeight(), mLoginManager->iMaxParticipant());
    }
    // Snapshots, each taken under its list's lock.
    if (const std::shared_ptr<UserListInfo> lists = mLoginManager->userListInfo()) {
        // A list the login does not have becomes an empty vector, so the window always gets three
        // lists.
        launch.clientList = lists->clientList().value_or(std::vector<UserInfoRef>{});
        launch.speakerList = lists->speakerList().value_or(std::vector<SpeakerInfoRef>{});
        launch.reserveList = lists->reserveList().value_or(std::vector<UserInfoRef>{});
    }
    return launch;
}

void StartViewController::closeListWindow(const QRectF& frame) {
    // An empty frame, such as one 0 wide, leaves the last saved rectangle unchanged for the next
    // listLaunch.
    if (!frame.isEmpty()) mListWindowRect = frame;
}
