// Free messages: the dispatch of received codes, the dialogue by which one
// participant asks another to share his screen, and application sharing's
// commands and events.
//
// The dialogue only moves on messages from the participant it concerns: a
// start order (10004) is obeyed only from the requester whose request the
// user permitted, answers (10020 to 10022) only from the asked participant of
// the user's pending request, a cancel (10023) only from the waiting
// requester. A start order that no permitted request preceded is turned into
// a question to the user (while no other dialogue waits), never obeyed by
// itself. A request that displaces another waiting one answers the
// displaced requester with a refusal.
#include <utility>

#include "platform/StringFormat.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "session/FreeMessageCodes.h"
#include "session/LoginManager.h"

namespace {

void loginManagerFreeMsgLogInfo(const QString& text) {
    LogFileManager::write(text, 2, false);
}

// Formats a log line from the command type name that LogMessage::conversionASCommndType gives for
// the code (narrowed to int) and the participant id, using kLogMsgASCommand.
QString asCommand(uint32_t code, const QString& userId) {
    return StringWithFormat(kLogMsgASCommand, LogMessage::conversionASCommndType(int(code)), userId);
}

}  // namespace

// Each accessor takes shareMutex_ and returns a copy, so a caller on another thread gets a value
// consistent with the handlers below, which change these fields under the same mutex.
int64_t LoginManager::apShareRequestStatus() const {
    std::lock_guard lock(shareMutex_);
    return apShareRequestStatus_;
}
QString LoginManager::apShareRequesterStr() const {
    std::lock_guard lock(shareMutex_);
    return apShareRequesterStr_;
}
QString LoginManager::apShareRequesteeStr() const {
    std::lock_guard lock(shareMutex_);
    return apShareRequesteeStr_;
}
QString LoginManager::apSharerIdStr() const {
    std::lock_guard lock(shareMutex_);
    return apSharerIdStr_;
}
QString LoginManager::apSharerNameStr() const {
    std::lock_guard lock(shareMutex_);
    return apSharerNameStr_;
}
QString LoginManager::apOperatorIdStr() const {
    std::lock_guard lock(shareMutex_);
    return apOperatorIdStr_;
}

// Forwards the code, target, value and data to the bridge unchanged; unlike the dialogue's own
// sends, nothing is logged here.
void LoginManager::sendFreeMsg(uint32_t code, const QString& userId, int value, const QString& data) {
    bridge()->SendFreeMessageData(code, userId, value, data);
}

// ---- Dispatch ----

void LoginManager::OnRecvFreeMessage(uint32_t code, const QString& senderID) {
    // The sharing dialogue, remote settings, the webinar layout and display
    // control of a room the window has left reach nothing.
    if (roomNumber() < 0) return;
    // The seven dialogue codes all take the state-checked path in handleSharingRequestMessage; the
    // other two codes act at once, and any unknown code is dropped.
    switch (code) {
        case FREEMSG_AS_START_REQ:
        case FREEMSG_AP_SHARE_REQUEST:
        case FREEMSG_AP_SHARE_ACK:
        case FREEMSG_AP_SHARE_PERMIT:
        case FREEMSG_AP_SHARE_REJECT:
        case FREEMSG_AP_SHARE_CANCEL:
        case FREEMSG_AP_SHARE_STOP_REQUEST:
            handleSharingRequestMessage(code, senderID);
            break;
        // This stop request reaches the delegate without any check of the sender or of the
        // dialogue state.
        case FREEMSG_AS_STOP_REQ:
            loginManagerFreeMsgLogInfo(asCommand(code, senderID));
            if (auto* d = delegate()) d->onASStopRequest();
            break;
        // A participant's arrival makes questionnaireCatchUp run for that participant's id.
        case FREEMSG_ENTERING_ROOM:
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmSingleWindow, senderID));
            questionnaireCatchUp(senderID);
            break;
        default:
            break;
    }
}

void LoginManager::OnRecvFreeMessageData(uint32_t code, const QString& userID, int value,
                                         const QString& data) {
    // Same guard as OnRecvFreeMessage: nothing below runs once the room number is negative.
    if (roomNumber() < 0) return;
    switch (code) {
        // Speaker information is only logged.
        case FREEMSG_MANYMTG_SPEAKER_INFO:
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmManyMtgSpeakerInfo, userID));
            break;
        // Remote-setting messages go to remoteStgManager_ with the sender, value and data; while
        // that manager is absent they are dropped without a reply.
        case FREEMSG_REMOTE_STG_REQ:
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmReqRemoteSet, value, userID));
            if (remoteStgManager_) remoteStgManager_->recvRemoteStgReq(userID, value, data);
            break;
        case FREEMSG_REMOTE_STG_RES:
            if (remoteStgManager_) remoteStgManager_->recvRemoteStgRes(userID, value, data);
            break;
        case FREEMSG_REMOTE_STG_CHANGE_REQ:
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmChangeRemoteSet, value, userID));
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmChangeRemoteSetInfo, data));
            if (remoteStgManager_) remoteStgManager_->recvRemoteStgChangeReq(userID, value, data);
            break;
        case FREEMSG_REMOTE_STG_CHANGE_RES:
            if (remoteStgManager_) remoteStgManager_->recvRemoteStgChangeRes(userID, value, data);
            break;
        case FREEMSG_WEBINAR_WINSYNC: {
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgWebinarRecvSync, data));
            std::lock_guard lock(modesMutex_);
            // The webinar manager is made lazily by the features_ factory on the first sync;
            // holding modesMutex_ across the check, the creation and the update keeps two syncs
            // from both creating one. With no factory the sync is only logged.
            if (!webinarManager_ && features_.webinarManager)
                webinarManager_ = features_.webinarManager(*this);
            if (webinarManager_) webinarManager_->updataAndConvertStrWinSync(data);
            break;
        }
        // Display-control messages are handed to remoteSupportManager_ when it exists and silently
        // dropped otherwise.
        case FREEMSG_DISPCONTROL_REQ:
            if (remoteSupportManager_) remoteSupportManager_->recvDispControlReq(userID, value, data);
            break;
        case FREEMSG_DISPCONTROL_RES:
            if (remoteSupportManager_) remoteSupportManager_->recvDispControlRes(userID, value, data);
            break;
        case FREEMSG_DISPCONTROL_REP:
            if (remoteSupportManager_) remoteSupportManager_->recvDispControlRep(userID, value, data);
            break;
        default:
            break;
    }
}

// ---- The sharing-request dialogue ----

void LoginManager::requestAPShare(const QString& userId, bool isStart) {
    const QString me = myInfo_->userId();
    // Stopping asks the sharer to stop only while this side is viewing; it then forgets any
    // request state so a new request can be made.
    if (!isStart) {
        if (apShareStatus_.load() != AS_STATUS_VIEWING) return;
        bridge()->SendFreeMessage(FREEMSG_AP_SHARE_STOP_REQUEST, userId);
        loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_STOP_REQUEST, userId));
        std::lock_guard lock(shareMutex_);
        apShareRequestStatus_ = AS_REQUEST_NONE;
        apShareRequesterStr_.clear();
        apShareRequesteeStr_.clear();
        return;
    }
    const int64_t sharing = apShareStatus_.load();
    // A new request is not made while this side already shares or views.
    if (sharing == AS_STATUS_SHARING || sharing == AS_STATUS_VIEWING) return;
    QString refused;  // a received request that waits is refused first
    {
        std::lock_guard lock(shareMutex_);
        // A second request while one is outstanding is ignored, so repeated clicks send one
        // message.
        if (apShareRequestStatus_ == AS_REQUEST_SENT) return;
        // Only a RECEIVED request is answered with a refusal; a PERMITTED or REJECTED state is
        // overwritten without any message.
        if (apShareRequestStatus_ == AS_REQUEST_RECEIVED) refused = apShareRequesterStr_;
        apShareRequestStatus_ = AS_REQUEST_SENT;
        // A fresh dialogue must not inherit the wait for a start order from an earlier permit,
        // which would let a later refusal from the same participant match.
        apShareStartAwaited_ = false;
        apShareRequesterStr_ = me;
        apShareRequesteeStr_ = userId;
    }
    // The refusal and the request are sent after the lock is released, so no bridge call runs
    // while shareMutex_ is held.
    if (!refused.isEmpty()) {
        bridge()->SendFreeMessage(FREEMSG_AP_SHARE_REJECT, refused);
        loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_REJECT, refused));
    }
    bridge()->SendFreeMessage(FREEMSG_AP_SHARE_REQUEST, userId);
    loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmASReqStart, userId));
}

// Cancelling works only while the request is SENT; once a permit has arrived the status is NONE
// and this returns without sending.
void LoginManager::cancelRequestAPShare() {
    QString requestee;
    {
        std::lock_guard lock(shareMutex_);
        if (apShareRequestStatus_ != AS_REQUEST_SENT) return;
        // The requestee is copied before the fields are cleared so the cancel can still be
        // addressed after the lock is dropped.
        requestee = apShareRequesteeStr_;
        apShareRequesterStr_.clear();
        apShareRequesteeStr_.clear();
        apShareRequestStatus_ = AS_REQUEST_NONE;
    }
    bridge()->SendFreeMessage(FREEMSG_AP_SHARE_CANCEL, requestee);
    loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_CANCEL, requestee));
}

void LoginManager::permitRequestAPShare() {
    QString requester;
    bool ordered = false;
    {
        std::lock_guard lock(shareMutex_);
        // Only a request that waits for the answer is permitted: a question
        // left over from before the user's own request changes nothing.
        if (apShareRequestStatus_ != AS_REQUEST_RECEIVED) return;
        requester = apShareRequesterStr_;
        // std::exchange reads and clears the order flag in one step, so one answer consumes it.
        // Example: an unasked start order from A sets RECEIVED with the flag on; permitting gives
        // ordered = true, status NONE, and the delegate starts sharing with A at once, with no
        // PERMIT sent.
        ordered = std::exchange(apShareOrderAsked_, false) && !requester.isEmpty();
        // In the ordinary case the status becomes PERMITTED, and the start order that A then sends
        // passes the check in the start-order case below.
        apShareRequestStatus_ = ordered ? AS_REQUEST_NONE : AS_REQUEST_PERMITTED;
    }
    // With an empty requester the status has already changed but nothing is sent or started.
    if (requester.isEmpty()) return;
    if (ordered) {
        // The order was the request: the share starts now, at the user's yes.
        loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AS_START_REQ, requester));
        if (auto* d = delegate()) d->onASStartRequest(false, requester);
        return;
    }
    // The permit goes back to the requester, whose PERMIT case answers with the start order.
    bridge()->SendFreeMessage(FREEMSG_AP_SHARE_PERMIT, requester);
    loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_PERMIT, requester));
}

void LoginManager::rejectRequestAPShare() {
    QString requester;
    {
        std::lock_guard lock(shareMutex_);
        // Nothing waits (the close that follows the user's yes): a permitted
        // request stays permitted.
        if (apShareRequestStatus_ != AS_REQUEST_RECEIVED) return;
        // The requester is copied and both names cleared only when a requester is recorded; the
        // status becomes REJECTED either way.
        if (!apShareRequesterStr_.isEmpty()) {
            requester = apShareRequesterStr_;
            apShareRequesterStr_.clear();
            apShareRequesteeStr_.clear();
        }
        apShareOrderAsked_ = false;
        // REJECTED lasts until the next dialogue and counts as idle for an unasked start order, so
        // a refused requester can still put a start order to the user.
        apShareRequestStatus_ = AS_REQUEST_REJECTED;
    }
    if (requester.isEmpty()) return;
    bridge()->SendFreeMessage(FREEMSG_AP_SHARE_REJECT, requester);
    loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_REJECT, requester));
}

// Refuses a start order without touching the dialogue state; an empty id sends nothing.
void LoginManager::rejectStartOrder(const QString& requesterId) {
    if (requesterId.isEmpty()) return;
    bridge()->SendFreeMessage(FREEMSG_AP_SHARE_REJECT, requesterId);
    loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_REJECT, requesterId));
}

void LoginManager::handleSharingRequestMessage(uint32_t code, const QString& senderId) {
    const QString me = myInfo_->userId();
    LoginManagerDelegate* d = delegate();
    switch (code) {
        case FREEMSG_AP_SHARE_REQUEST: {
            // Without sharing-server support every request is refused on the spot and the state is
            // left as it was.
            if (!bSupportASServer_.load()) {
                bridge()->SendFreeMessage(FREEMSG_AP_SHARE_REJECT, senderId);
                loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_REJECT, senderId));
                return;
            }
            // With MODE_AS_REQUIRE_NO_CONFIRM set, the request is permitted at once and the user
            // is not asked.
            const bool noConfirm = isFlagOn(configDataDict(), "MODE_AS_REQUIRE_NO_CONFIRM");
            QString ownRequestee, displaced;
            {
                std::lock_guard lock(shareMutex_);
                // Requests that cross: if the user has asked someone else, that request is
                // withdrawn by a cancel to its requestee, because the state is about to describe
                // the new request.
                if (apShareRequestStatus_ == AS_REQUEST_SENT) ownRequestee = apShareRequesteeStr_;
                // A request that waits for the user's answer, or that he
                // permitted but whose start order has not come yet, is
                // refused rather than forgotten.
                if ((apShareRequestStatus_ == AS_REQUEST_RECEIVED ||
                     apShareRequestStatus_ == AS_REQUEST_PERMITTED) &&
                    !apShareRequesterStr_.isEmpty() && apShareRequesterStr_ != senderId &&
                    apShareRequesteeStr_ == me)
                    displaced = apShareRequesterStr_;
                // The incoming request always replaces the state. Example: user has SENT to B, A
                // asks; state becomes RECEIVED (or PERMITTED), requester A, requestee the user;
                // then a cancel goes to B, an ack to A, and the user is asked.
                apShareRequestStatus_ = noConfirm ? AS_REQUEST_PERMITTED : AS_REQUEST_RECEIVED;
                apShareOrderAsked_ = false;
                apShareStartAwaited_ = false;
                apShareRequesteeStr_ = me;
                apShareRequesterStr_ = senderId;
            }
            if (!ownRequestee.isEmpty()) {
                bridge()->SendFreeMessage(FREEMSG_AP_SHARE_CANCEL, ownRequestee);
                loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_CANCEL, ownRequestee));
            }
            if (!displaced.isEmpty()) {
                bridge()->SendFreeMessage(FREEMSG_AP_SHARE_REJECT, displaced);
                loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_REJECT, displaced));
                // The question already on screen for the displaced requester is closed; in
                // no-confirm mode none was shown.
                if (d && !noConfirm) d->onASStartRequestCancel();
            }
            // The ack is always sent first, then either the automatic permit or the question to
            // the user.
            bridge()->SendFreeMessage(FREEMSG_AP_SHARE_ACK, senderId);
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmASReqStart, senderId));
            if (noConfirm) {
                bridge()->SendFreeMessage(FREEMSG_AP_SHARE_PERMIT, senderId);
                loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_PERMIT, senderId));
            } else if (d) {
                d->onASStartRequest(true, senderId);
            }
            return;
        }
        case FREEMSG_AP_SHARE_ACK: {
            std::lock_guard lock(shareMutex_);
            // An ack counts only from the requestee of the user's own outstanding request; others
            // are ignored without logging.
            if (apShareRequestStatus_ != AS_REQUEST_SENT || apShareRequesteeStr_ != senderId) return;
            apShareRequesterStr_ = me;
            loginManagerFreeMsgLogInfo(QString::fromLatin1(kLogMsgRcvFmASWaitResponse));
            return;
        }
        case FREEMSG_AP_SHARE_PERMIT: {
            {
                std::lock_guard lock(shareMutex_);
                // Only the asked participant can permit; the status drops to NONE while
                // apShareStartAwaited_ remembers that a start order has been sent to him.
                if (apShareRequestStatus_ != AS_REQUEST_SENT || apShareRequesteeStr_ != senderId) return;
                apShareRequestStatus_ = AS_REQUEST_NONE;
                apShareStartAwaited_ = true;
            }
            // The start order goes to the permitter, whose start-order case accepts it because his
            // state holds PERMITTED with this side as requester.
            bridge()->SendFreeMessage(FREEMSG_AS_START_REQ, senderId);
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmASPermitStartReq, senderId));
            return;
        }
        case FREEMSG_AP_SHARE_REJECT: {
            {
                // A refusal of the request, or of the start it was told to
                // make after permitting it.
                std::lock_guard lock(shareMutex_);
                // Example: after B permits, this side sends the start order and waits; if B then
                // refuses that start, the status is NONE with apShareStartAwaited_ set, so the
                // refusal still matches and clears the state.
                const bool pending = apShareRequestStatus_ == AS_REQUEST_SENT ||
                                     (apShareRequestStatus_ == AS_REQUEST_NONE && apShareStartAwaited_);
                if (!pending || apShareRequesteeStr_ != senderId) return;
                apShareRequestStatus_ = AS_REQUEST_NONE;
                apShareStartAwaited_ = false;
                apShareRequesterStr_.clear();
                apShareRequesteeStr_.clear();
            }
            // The requestee is named from the message: the state no longer holds him.
            if (d) d->onASStartRequestRes(false, senderId);
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmASRefuseStartReq, senderId));
            return;
        }
        case FREEMSG_AP_SHARE_CANCEL: {
            // The cancel is logged before the check, so cancels that are then ignored are logged
            // too.
            loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmASCancelReq, senderId));
            {
                std::lock_guard lock(shareMutex_);
                // Only a request still waiting for the user's answer can be cancelled by its
                // requester; a PERMITTED request is not changed here, and the names stay recorded.
                if (apShareRequestStatus_ != AS_REQUEST_RECEIVED || apShareRequesterStr_ != senderId) return;
                apShareRequestStatus_ = AS_REQUEST_NONE;
            }
            if (d) d->onASStartRequestCancel();
            return;
        }
        case FREEMSG_AS_START_REQ: {
            // Only the requester whose request the user permitted may start
            // the user's sharing, and only once.
            bool permitted = false;
            {
                std::lock_guard lock(shareMutex_);
                permitted = apShareRequestStatus_ == AS_REQUEST_PERMITTED &&
                            apShareRequesterStr_ == senderId && apShareRequesteeStr_ == me;
                if (permitted) {
                    // Resetting to NONE makes the permit good for one start order; a repeat from
                    // the same requester falls into the unasked branch.
                    apShareRequestStatus_ = AS_REQUEST_NONE;
                } else {
                    // Unasked: the user decides, unless another dialogue
                    // waits, the user already shares or cannot share at all.
                    const bool idle = apShareRequestStatus_ == AS_REQUEST_NONE ||
                                      apShareRequestStatus_ == AS_REQUEST_REJECTED;
                    if (!idle || !bSupportASServer_.load() || apShareStatus_.load() != AS_STATUS_NONE) return;
                    // The unasked order is recorded as a received request with apShareOrderAsked_
                    // set, so a yes in permitRequestAPShare starts sharing directly instead of
                    // sending a permit.
                    apShareRequestStatus_ = AS_REQUEST_RECEIVED;
                    apShareRequesterStr_ = senderId;
                    apShareRequesteeStr_ = me;
                    apShareOrderAsked_ = true;
                }
            }
            loginManagerFreeMsgLogInfo(asCommand(code, senderId));
            // The first argument is true when the user must be asked, false when the permitted
            // start goes ahead, the same meaning as in the request and permit paths.
            if (d) d->onASStartRequest(!permitted, senderId);
            return;
        }
        case FREEMSG_AP_SHARE_STOP_REQUEST:
            // A stop request from the dialogue goes to the delegate the same way as
            // FREEMSG_AS_STOP_REQ.
            loginManagerFreeMsgLogInfo(asCommand(code, senderId));
            if (d) d->onASStopRequest();
            return;
        default:
            return;
    }
}

// ---- Sharing commands ----

void LoginManager::sendCommand(int command, const QString& data) {
    bridge()->APShareSendCommand(command, data);
}

void LoginManager::sendControlReq(uint32_t kind, const QString& operatorId, const QString& operatorName) {
    // With MODE_AS_CONTROL_NO_CONFIRM on, the caller's kind is replaced with 1 whatever was
    // passed; the log entry names the share-request command for the operator.
    if (isFlagOn(configDataDict(), "MODE_AS_CONTROL_NO_CONFIRM")) kind = 1;
    bridge()->ASSendControlReq(kind, operatorId, operatorName);
    loginManagerFreeMsgLogInfo(asCommand(FREEMSG_AP_SHARE_REQUEST, operatorId));
}

void LoginManager::sendControlRet() {
    bridge()->ASSendControlRet();
}
void LoginManager::sendMousePointerEvent(uint16_t kind, uint16_t x, uint16_t y) {
    bridge()->ASSendMousePointerEvent(kind, x, y);
}
void LoginManager::sendMouseWheelEvent(int delta) {
    bridge()->ASSendMouseWheelEvent(delta);
}
void LoginManager::sendKeyEvent(uint32_t key, uint32_t eventType) {
    bridge()->ASSendKeyEvent(key, eventType);
}
// Both roles send the clipboard as UTF-8 bytes through the same bridge call.
void LoginManager::sendClipboardAsClient(const QString& text) {
    bridge()->ASSendClipboardText(text.toUtf8());
}
void LoginManager::sendClipboardAsServer(const QString& text) {
    bridge()->ASSendClipboardText(text.toUtf8());
}

void LoginManager::sendStart(uint16_t first, uint16_t stype, uint16_t width, uint16_t height, uint16_t left,
                             uint16_t top, uint16_t right, uint16_t bottom) {
    const QString id = myInfo_->userId();
    const QString name = myInfo_->userName();
    // The user's own id and name are passed twice, as sharer and as operator. The sharing status
    // is not changed here; OnASStartPermit sets it.
    bridge()->ASSendStart(first, stype, width, height, left, top, right, bottom, id, name, id, name);
    loginManagerFreeMsgLogInfo(
        StringWithFormat(kLogMsgRcvASStart, id, id, unsigned(width), unsigned(height)));
}

void LoginManager::sendStop() {
    // Logged before sending; afterwards the status returns to NONE and the requester and requestee
    // are cleared, while apShareStartAwaited_ and the sharer fields are left as they were.
    loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvASStop, myInfo_->userId()));
    bridge()->ASSendStop(0, myInfo_->userId(), myInfo_->userName());
    apShareStatus_ = AS_STATUS_NONE;
    std::lock_guard lock(shareMutex_);
    apShareRequestStatus_ = AS_REQUEST_NONE;
    apShareRequesterStr_.clear();
    apShareRequesteeStr_.clear();
}

void LoginManager::sendKeyFrame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    bridge()->ASSendKeyFrame(left, top, right, bottom);
}
void LoginManager::sendRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                            const uint8_t* data) {
    bridge()->ASSendShowRect(left, top, right, bottom, data);
}
void LoginManager::sendWindowChange(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    bridge()->ASSendChangeSize(left, top, right, bottom);
}

void LoginManager::sendControlRes(uint32_t result, const QString& userId, const QString& userName) {
    loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvASControlReqRes, userId));
    // A result of 0 is logged as a permit and any other value as a refusal, before the answer is
    // sent.
    loginManagerFreeMsgLogInfo(
        asCommand(result == 0 ? FREEMSG_AP_SHARE_PERMIT : FREEMSG_AP_SHARE_REJECT, userId));
    bridge()->ASSendControlRes(result, userId, userName);
}

// ---- Sharing events ----

void LoginManager::OnAPShareStart(uint16_t first, uint16_t stype, uint16_t width, uint16_t height,
                                  uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                                  const QString& sharerID, const QString& sharerName,
                                  const QString& operatorID, const QString& operatorName) {
    if (roomNumber() < 0) return;  // a room the window has left
    // VIEWING is set before the mode check, so without MODE_SMARTPHONE_AP_SHARE the status changes
    // but no sharer is recorded and the delegate is not told.
    apShareStatus_ = AS_STATUS_VIEWING;
    if (!isFlagOn(configDataDict(), "MODE_SMARTPHONE_AP_SHARE")) return;
    // Display names are worked out before the lock is taken, and the delegate gets these shown
    // names rather than the raw ones.
    const QString shownSharer = shownName(sharerID, sharerName);
    const QString shownOperator = shownName(operatorID, operatorName);
    {
        std::lock_guard lock(shareMutex_);
        apSharerIdStr_ = sharerID;
        apSharerNameStr_ = shownSharer;
        apOperatorIdStr_ = operatorID;
        apOperatorNameStr_ = shownOperator;
        // Any request still in progress ends once a share starts, and the wait for a start order
        // is dropped.
        if (apShareRequestStatus_ != AS_REQUEST_NONE) apShareRequestStatus_ = AS_REQUEST_NONE;
        apShareStartAwaited_ = false;
    }
    loginManagerFreeMsgLogInfo(
        StringWithFormat(kLogMsgRcvASStart, sharerID, operatorID, unsigned(width), unsigned(height)));
    if (auto* d = delegate())
        d->onAPShareStart(first, stype, width, height, left, top, right, bottom, sharerID, shownSharer,
                          operatorID, shownOperator);
}

void LoginManager::OnASStartPermit(uint32_t value) {
    loginManagerFreeMsgLogInfo(QString::fromLatin1(kLogMsgRcvASPermit));
    // SHARING blocks new requests from this side (see requestAPShare) and unasked start orders
    // from others.
    apShareStatus_ = AS_STATUS_SHARING;
    if (auto* d = delegate()) d->onASStartPermit(value);
}

void LoginManager::OnASStartRefuse(uint32_t value) {
    loginManagerFreeMsgLogInfo(QString::fromLatin1(kLogMsgRcvASRefuse));
    // A refusal is passed on without changing the sharing status.
    if (auto* d = delegate()) d->onASStartRefuse(value);
}

void LoginManager::OnAPShareStop(int kind, const QString& sharerID, const QString& sharerName) {
    loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvFmASSReqStop, sharerID));
    // The delegate is called before the fields are cleared, so accessors read during the callback
    // still return the sharer that stopped; afterwards the whole dialogue state is reset.
    apShareStatus_ = AS_STATUS_NONE;
    if (auto* d = delegate()) d->onAPShareStop(kind, sharerID, sharerName);
    std::lock_guard lock(shareMutex_);
    apSharerIdStr_.clear();
    apSharerNameStr_.clear();
    apOperatorIdStr_.clear();
    apOperatorNameStr_.clear();
    apShareRequestStatus_ = AS_REQUEST_NONE;
    apShareStartAwaited_ = false;
    apShareRequesterStr_.clear();
    apShareRequesteeStr_.clear();
}

void LoginManager::OnAPShareResize(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    if (auto* d = delegate()) d->onAPShareResize(left, top, right, bottom);
}

void LoginManager::OnAPShareKeyFrame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvASKeyFrame, unsigned(left), unsigned(right),
                                                unsigned(top), unsigned(bottom)));
    if (auto* d = delegate()) d->onAPShareKeyFrame(left, top, right, bottom);
}

void LoginManager::OnAPShareRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                                 const QByteArray& data, int length) {
    if (auto* d = delegate()) d->onAPShareRect(left, top, right, bottom, data, length);
}

void LoginManager::OnAPShareControlChange(const QString& operatorId, const QString& operatorName) {
    const QString me = myInfo_->userId();
    // The user's own name is used as given, while another operator's name goes through shownName.
    const QString name = operatorId == me ? operatorName : shownName(operatorId, operatorName);
    QString old;
    {
        std::lock_guard lock(shareMutex_);
        old = apOperatorIdStr_;
        apOperatorIdStr_ = operatorId;
        apOperatorNameStr_ = name;
    }
    loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvASOperatorChange, old, operatorId));
    // mayAsk is false only in a seminar room for a participant who is neither the owner nor a
    // speaker.
    const bool mayAsk = !(iRoomCategory_.load() == ROOM_CATEGORY_SEMINAR && !isOwner() && !isSpeaker());
    // The delegate gets AS_CONTROL_STATUS_OPERATOR when the user is the new operator, 0 otherwise.
    if (auto* d = delegate())
        d->onAPShareControlChange(operatorId, name, operatorId == me ? AS_CONTROL_STATUS_OPERATOR : 0,
                                  mayAsk);
}

void LoginManager::OnASControlReq(uint32_t kind, const QString& userID, const QString& userName) {
    loginManagerFreeMsgLogInfo(StringWithFormat(kLogMsgRcvASControlReq, userID));
    if (auto* d = delegate()) d->onASControlReq(kind, userID, userName);
}

void LoginManager::OnASControlRes(uint32_t result, const QString& userID, const QString& userName) {
    // A result of 0 is logged as a permit and anything else as a refusal; the raw result goes on
    // to the delegate.
    loginManagerFreeMsgLogInfo(QString::fromLatin1(result == 0 ? kLogMsgRcvASPermit : kLogMsgRcvASRefuse));
    if (auto* d = delegate()) d->onASControlRes(result, userID, userName);
}

void LoginManager::OnASControlRet() {
    loginManagerFreeMsgLogInfo(QString::fromLatin1(kLogMsgRcvASControlReturn));
    if (auto* d = delegate()) d->onASControlRet();
}

// The keyboard, mouse, wheel and clipboard events below are passed to the delegate unchanged, with
// no room check and no logging.
void LoginManager::OnASKeyEvent(uint32_t key, uint32_t updown) {
    if (auto* d = delegate()) d->onASKeyEvent(key, updown);
}
void LoginManager::OnASMouseEvent(uint16_t kind, uint16_t mouseX, uint16_t mouseY) {
    if (auto* d = delegate()) d->onASMouseEvent(kind, mouseX, mouseY);
}
void LoginManager::OnASMouseWheelEvent(int delta) {
    if (auto* d = delegate()) d->onASMouseWheelEvent(delta);
}
void LoginManager::OnASClipBoardText(const QByteArray& text) {
    if (auto* d = delegate()) d->onASClipBoardText(text);
}
