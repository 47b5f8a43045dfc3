// Many-meeting rooms (only some participants send at once), webinars (the
// chair's layout for everybody) and display control for remote support.
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "session/FreeMessageCodes.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "session/LoginManager.h"
#include "services/QuorixUtils.h"

namespace {

void loginManagerModesLogInfo(const QString& text) {
    LogFileManager::write(text, 2, false);
}

}  // namespace

// ---- Many-meeting ----

void LoginManager::sendStopForManyMtg() {
    if (iRoomCategory_.load() != ROOM_CATEGORY_MANYMTG || !bIsMicOn.load()) return;
    bridge()->ManyMtgStopSend(myInfo_->userId(), myInfo_->userName());
    bIsMicOn = false;
}

void LoginManager::awaitManyStartAnswer(uint64_t request) {
    const std::int64_t room = roomNumber();
    mainQueue().after(kManyStartAnswerWait, this,
                      [this, request, room] { endUnansweredManyStart(request, room); });
}

// The relay answered the start request neither way: the controls ask again.
// A start notice that still comes starts the speech as an answer in time
// would (the relay and the others count the user as a speaker by then).
void LoginManager::endUnansweredManyStart(uint64_t request, std::int64_t room) {
    // The relay's answer, the own stop, a logout, a new link and a lost
    // connection have ended this wait already, and the room it was asked in
    // may be left. A later request waits on its own: only the request that is
    // still out under this number ends here, in one step with the check, so
    // a press that asks again meanwhile keeps its request.
    if (roomNumber() != room || status_.load() != LOGIN_STATUS_LOGGED_IN) return;
    uint64_t out = request;
    if (!manyStartAsked_.compare_exchange_strong(out, 0) || bIsMicOn.load()) return;
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(kManyStartAnswerWait);
    loginManagerModesLogInfo(StringWithFormat(kLogMsgManyMtgSpeechStartNoAnswer, int(waited.count())));
    if (auto* d = delegate()) d->onErrorStartManySpeech(MANYMTG_START_NO_ANSWER);
    endRemoteManyMicWait();
}

void LoginManager::endRemoteManyMicWait() {
    if (remoteStgManager_ && remoteStgManager_->isManyMtgMicChanging())
        remoteStgManager_->changeManySpeaker(false);
}

void LoginManager::OnManyMtgStart(short /*code*/, short /*subCode*/, const QString& userID,
                                  const QString& userName) {
    // A room the window has left starts nobody: neither the microphone, the
    // own video's recording nor an answer to its chair.
    if (status_.load() == LOGIN_STATUS_IDLE || roomNumber() < 0) return;
    loginManagerModesLogInfo(StringWithFormat(kLogMsgRcvManyMtgSpeechStart, userID, userName));
    auto list = userListInfo();
    SpeakerInfoRef speaker;
    if (userID == myInfo_->userId()) {
        speaker = std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *myInfo_);
        bIsMicOn = true;
        manyStartAsked_ = 0;
        if (remoteStgManager_) remoteStgManager_->changeManySpeaker(true);
        mbIsManySpeaker = true;
        setVideoInManyMode(false, false);
        checkAutoRecStartSelfVideoForManyMtg();
    } else {
        for (const SpeakerInfoRef& s : list ? list->speakerList().value_or(std::vector<SpeakerInfoRef>{})
                                            : std::vector<SpeakerInfoRef>{})
            if (s->userId() == userID) {
                speaker =
                    std::make_shared<SpeakerInfo>(s->clientNo(), s->userId(), s->userName(), s->userType());
                break;
            }
        if (!speaker) return;
    }
    if (list) list->addManySpeaker(speaker);
    if (auto* d = delegate()) d->onStartManySpeech(speaker);
}

void LoginManager::OnManyMtgStartRes(short code, short /*subCode*/, const QString& /*userID*/,
                                     const QString& /*userName*/) {
    if (status_.load() == LOGIN_STATUS_IDLE || roomNumber() < 0 || code == 0) return;
    manyStartAsked_ = 0;
    loginManagerModesLogInfo(StringWithFormat(kLogMsgRcvManyMtgFailSpeechStart, int(code)));
    if (auto* d = delegate()) d->onErrorStartManySpeech(code);
    endRemoteManyMicWait();
}

void LoginManager::OnManyMtgStop(short code, short /*subCode*/, const QString& userID,
                                 const QString& userName) {
    if (status_.load() == LOGIN_STATUS_IDLE || roomNumber() < 0) return;  // a room the window has left
    if (code == 0)
        loginManagerModesLogInfo(StringWithFormat(kLogMsgRcvManyMtgSpeechStop, userID, userName));
    else
        loginManagerModesLogInfo(StringWithFormat(kLogMsgRcvManyMtgFailSpeechStop, int(code)));
    auto list = userListInfo();
    SpeakerInfoRef speaker;
    if (userID == myInfo_->userId()) {
        speaker = std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, *myInfo_);
        bIsMicOn = false;
        manyStartAsked_ = 0;
        mbIsManySpeaker = false;
        setVideoInManyMode(true, true);
    } else if (list) {
        for (const SpeakerInfoRef& s : list->manySpeakerList().value_or(std::vector<SpeakerInfoRef>{}))
            if (s->userId() == userID) {
                speaker =
                    std::make_shared<SpeakerInfo>(s->clientNo(), s->userId(), s->userName(), s->userType());
                break;
            }
    }
    if (list) list->deleteManySpeakerFromId(userID);
    if (speaker)
        if (auto* d = delegate()) d->onEndManySpeech(speaker);
}

void LoginManager::OnManyListRes(short /*code*/, short /*subCode*/, const QStringList& userID,
                                 const QStringList& /*userName*/) {
    auto list = userListInfo();
    if (!list) return;
    const auto speakers = list->speakerList().value_or(std::vector<SpeakerInfoRef>{});
    for (const QString& id : userID) {
        for (const SpeakerInfoRef& s : speakers) {
            if (s->userId() != id) continue;
            auto copy =
                std::make_shared<SpeakerInfo>(s->clientNo(), s->userId(), s->userName(), s->userType());
            list->addManySpeaker(copy);
            if (auto* d = delegate()) d->onStartManySpeech(copy);
            break;
        }
    }
}

// ---- Webinar ----

void LoginManager::setupWebinarManager(bool reconnecting) {
    const QVariantMap config = configDataDict();
    std::unique_lock lock(modesMutex_);
    if (!isWebinar()) {
        webinarManager_.reset();
        return;
    }
    bool fresh = false;
    if (!webinarManager_ && features_.webinarManager) {
        webinarManager_ = features_.webinarManager(*this);
        fresh = webinarManager_ != nullptr;
    }
    if (!webinarManager_ || (!fresh && (reconnecting || !isOwner()))) return;
    const int mode = QuorixUtils::GetSystemEnvInteger(QStringLiteral("MODE_WEBINAR_STARTUP"), config, 0);
    webinarManager_->convertFromModeToSyncdata(isFlagOn(config, "MODE_WEBINAR_FUNC_MAIN_START"), mode);
    lock.unlock();
    loginManagerModesLogInfo(StringWithFormat(kLogMsgWebinarStartUpValue, mode));
}

LoginWebinarManager* LoginManager::webinarManager() const {
    std::lock_guard lock(modesMutex_);
    return webinarManager_.get();
}

void LoginManager::sendFreeMsg(const QString& layoutText) {
    sendFreeMsg(FREEMSG_WEBINAR_WINSYNC, QString(""), 0, layoutText);
}

void LoginManager::onChangeLayoutOfWebinarView(bool flag, int mode) {
    if (!isOwner() && !isMainUserStatusLogin()) return;
    if (auto* d = delegate()) d->onChangeLayoutOfWebinarView(flag, mode);
}

// ---- Display control ----

void LoginManager::sendRemoteSupportMsg(uint32_t code, const QString& userId, int value,
                                        const QString& data) {
    if (status_.load() != LOGIN_STATUS_LOGGED_IN) return;
    bridge()->SendFreeMessageData(code, userId, value, data);
}
