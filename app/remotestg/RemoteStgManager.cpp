/*
 * Implements the remote-settings exchange: participants read each other's camera, speaker and
 * microphone settings as "#key=value" texts, and may ask one another to change them. Reading
 * starts with an "all" request; each answer goes through updateSettingInfo into the shared
 * RemoteStgInfo, and sendNextRequest then chains one list request per enabled item until none is
 * left. A change request is filtered and checked, then applied, refused, answered busy or put to
 * the user for consent on the main thread, depending on the options. When a microphone switch-on
 * waits for a many-meeting speaking start, the answer is held under holdMutex_ until
 * changeManySpeaker supplies the outcome. Posted tasks and alert callbacks run only while the
 * shared alive flag is still true.
 */
#include "remotestg/RemoteStgManager.h"

#include <QRegularExpression>

#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "remotestg/RemoteStgKeys.h"
#include "remotestg/RemoteStgNotificator.h"
#include "services/QuorixUtils.h"
#include "session/LoginManager.h"

namespace {

// Wraps a Latin-1 key constant as a QString, so that keys can be compared with parsed text and
// formatted into messages.
QString L(const char* s) {
    return QString::fromLatin1(s);
}

// The login as the manager's delegate.
class RemoteStgManagerLoginDelegate final : public RemoteStgManagerDelegate {
public:
    // Adapts the login to the manager's delegate: queries go straight through, while each remote
    // change first resolves the requester's id into a user record, so the login sees who asked.
    explicit RemoteStgManagerLoginDelegate(LoginManager& login) : login_(login) {}
    bool getCurrentMicOnOff() override { return login_.getCurrentMicOnOff(); }
    bool getCurrentEchoOnOff() override { return login_.getCurrentEchoOnOff(); }
    bool getCurrentSpkOnOff() override { return login_.getCurrentSpkOnOff(); }
    bool getCurrentCamOnOff() override { return login_.getCurrentCamOnOff(); }
    int getCurrentMicVolume() override { return login_.getCurrentMicVolume(); }
    int getCurrentSpkVolume() override { return login_.getCurrentSpkVolume(); }
    int getCurrentFrameRate() override { return login_.getCurrentFrameRate(); }
    std::optional<QString> getCurrentMicDevice() override { return login_.getCurrentMicDevice(); }
    std::optional<QString> getCurrentSpkDevice() override { return login_.getCurrentSpkDevice(); }
    std::optional<QString> getCurrentCamDevice() override { return login_.getCurrentCamDevice(); }
    QSize getCurrentResolution() override { return login_.getCurrentResolution(); }
    std::optional<QStringList> getAllMicDevice() override { return login_.getAllMicDevice(); }
    std::optional<QStringList> getAllSpkDevice() override { return login_.getAllSpkDevice(); }
    QStringList getAllCamDevice() override { return login_.getAllCamDevice(); }
    std::vector<QSize> getAllResolution() override { return login_.getAllResolution(); }
    QStringList getAllFrameRate() override { return login_.getAllFrameRate(); }
    // The own record comes from myInfo when the ids match, so the user is found even if the
    // login's lookup would not list them; with no own record set, the lookup alone decides.
    UserInfoRef getUserInfo(const QString& userId) override {
        const UserInfoRef me = login_.myInfo();
        if (me && me->userId() == userId) return me;
        return login_.getUserInfo(userId);
    }
    QString osVersion() override { return QuorixUtils::GetOSVersion(); }
    QString machineModel() override { return QuorixUtils::GetDeviceModel(); }
    void sendRemoteStgMsg(unsigned code, const QString& userId, int value, const QString& data) override {
        login_.sendRemoteStgMsg(code, userId, value, data);
    }
    bool remoteChangeMicOnOff(const QString& r, bool on) override {
        return login_.remoteChangeMicOnOff(requester(r), on);
    }
    bool remoteChangeMicVolume(const QString& r, int v) override {
        return login_.remoteChangeMicVolume(requester(r), v);
    }
    bool remoteChangeMicDevice(const QString& r, const QString& n) override {
        return login_.remoteChangeMicDevice(requester(r), n);
    }
    bool remoteChangeEchoCancel(const QString& r, bool on) override {
        return login_.remoteChangeEchoCancel(requester(r), on);
    }
    bool remoteChangeSpeakerOnOff(const QString& r, bool on) override {
        return login_.remoteChangeSpeakerOnOff(requester(r), on);
    }
    bool remoteChangeSpeakerVolume(const QString& r, int v) override {
        return login_.remoteChangeSpeakerVolume(requester(r), v);
    }
    bool remoteChangeSpeakerDevice(const QString& r, const QString& n) override {
        return login_.remoteChangeSpeakerDevice(requester(r), n);
    }
    bool remoteChangeCameraOnOff(const QString& r, bool on) override {
        return login_.remoteChangeCameraOnOff(requester(r), on);
    }
    bool remoteChangeCameraDevice(const QString& r, const QString& n) override {
        return login_.remoteChangeCameraDevice(requester(r), n);
    }
    bool remoteChangeResolution(const QString& r, QSize s) override {
        return login_.remoteChangeResolution(requester(r), s);
    }
    bool remoteChangeFps(const QString& r, int f) override { return login_.remoteChangeFps(requester(r), f); }

private:
    // Goes through getUserInfo above, so a request from the user's own id reaches the login with
    // the own record.
    UserInfoRef requester(const QString& id) { return getUserInfo(id); }
    LoginManager& login_;
};

// The twenty item keys a change request may carry.
const char* const kChangeKeys[] = {
    kRemoteStgCamOnOff, kRemoteStgCamDev,   kRemoteStgReso,     kRemoteStgFps,          kRemoteStgSpkOnOff,
    kRemoteStgSpkVol,   kRemoteStgSpkDev,   kRemoteStgMicOnOff, kRemoteStgMicVol,       kRemoteStgMicDev,
    kRemoteStgEcho,     kRemoteStgAesOnOff, kRemoteStgAesLevel, kRemoteStgImgOther,     kRemoteStgImgHigh,
    kRemoteStgImgNum,   kRemoteStgLight,    kRemoteStgZoom,     kRemoteStgWhiteBalance, kRemoteStgExposure,
};

// Linear match against kChangeKeys; sendChangeRequest drops any item whose key fails it.
bool isChangeKey(const QString& key) {
    for (const char* k : kChangeKeys)
        if (key == QLatin1String(k)) return true;
    return false;
}

// Membership test for a short key list; the whole key must match, so a key carrying a read-only
// suffix is not one of them.
bool remoteStgManagerIsOneOf(const QString& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (key == QLatin1String(k)) return true;
    return false;
}

// "640 * 480" or "640*480": two pieces around "*", as integers.
std::optional<QSize> splitSize(const QString& text) {
    // Trimmed first, then split at every "*": "640 * 480" gives two pieces, while "1*2*3" or a
    // text without "*" gives no size.
    const QStringList pieces = text.trimmed().split(u'*');
    if (pieces.size() != 2) return std::nullopt;
    return QSize(IntValue(pieces[0]), IntValue(pieces[1]));
}

// Builds a list answer of three lines: the entry count, the active position (read-only marker
// after the active key) and the data line. Data comes last because the reader takes everything
// after the data key's "=" as the list. Example, entries {A, B} with active 2: "#count=2",
// "#active=2", then "#data=A", "B".
QString listText(const char* countKey, const QStringList& entries, int active, bool readOnly) {
    return StringWithFormat("#%@=%d\n#%@%@=%d\n#%@=%@\n", L(countKey), int(entries.size()),
                            L(kRemoteStgActive), readOnly ? L(kRemoteStgReadOnly) : QString(), active,
                            L(kRemoteStgData), entries.join(u'\n'));
}

// The 1-based position of the last entry equal to `current`, 0 when none is.
int lastPosition(const QStringList& entries, const QString& current) {
    // Scanning from the end makes a repeated name resolve to its last copy: {A, B, A} with current
    // A gives 3, and {A, B} with current C gives 0.
    for (qsizetype i = entries.size(); i > 0; --i)
        if (entries[i - 1] == current) return int(i);
    return 0;
}

// Appends one "#key=value" line; the text it extends must already end in a line feed.
void setValue(QString& text, const QString& key, const QString& value) {
    text += StringWithFormat("#%@=%@\n", key, value);
}

// The first line of a change request and of its answer; an answer of this
// line alone applied nothing.
QString changeHead() {
    // answerApplied compares a finished answer with exactly this text to tell that nothing was
    // applied.
    return StringWithFormat("#%@=0\n", L(kRemoteStgType));
}

}  // namespace

RemoteStgManager::RemoteStgManager() : remoteStgInfo_(std::make_unique<RemoteStgInfo>()) {}

// Turns the shared flag false, so every posted task and alert callback that locks it afterwards
// returns without touching this object.
RemoteStgManager::~RemoteStgManager() {
    *alive_ = false;
}

// The manager owns its login delegate; delegate_ is only a view of it and therefore stays valid as
// long as the manager lives.
std::unique_ptr<LoginRemoteStgManager> RemoteStgManager::make(LoginManager& login) {
    auto manager = std::make_unique<RemoteStgManager>();
    manager->ownedDelegate_ = std::make_unique<RemoteStgManagerLoginDelegate>(login);
    manager->delegate_ = manager->ownedDelegate_.get();
    return manager;
}

// The task holds only a weak reference, and the flag is checked when the task runs on the main
// queue, not when it is posted.
void RemoteStgManager::onMain(std::function<void()> task) {
    std::weak_ptr<bool> alive = alive_;
    mainQueue().async([alive, task = std::move(task)] {
        const auto token = alive.lock();
        if (token && *token) task();
    });
}

// ---- Options, participants, end ----

void RemoteStgManager::setOptions(const QVariantMap& configData) {
    // Distinguishes a missing option (no mask) from one that is present, whose value is handed on
    // as text even when empty.
    auto mask = [&](const char* key) -> std::optional<QString> {
        const QVariant v = configData.value(L(key));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    // The map and all three flag sets are replaced under one lock, so the getters never see a mix
    // of old and new options.
    std::lock_guard lock(optionsMutex_);
    options_ = configData;
    mReadOnlyFlg = RemoteStgFlgInfo::fromMask(mask("MODE_REMOTESTG_READONLY_ITEM"));
    mAllDlgHideFlg = RemoteStgFlgInfo::fromMask(mask("MODE_REMOTESTG_DLGALL_HIDE_ITEM"));
    mOneDlgHideFlg = RemoteStgFlgInfo::fromMask(mask("MODE_REMOTESTG_DLGONE_HIDE_ITEM"));
    // A many-meeting room never offers the bulk microphone switch.
    if (IntValue(configData.value(QStringLiteral("CATEGORY")).toString()) == 2)
        mAllDlgHideFlg.bMicOnOff = true;
}

// Read by isMe from other threads, hence the lock.
void RemoteStgManager::setMyInfo(const UserInfoRef& myInfo) {
    std::lock_guard lock(optionsMutex_);
    myInfo_ = myInfo;
}

UserInfoRef RemoteStgManager::myInfo() const {
    std::lock_guard lock(optionsMutex_);
    return myInfo_;
}

RemoteStgFlgInfo RemoteStgManager::getReadOnlyFlg() const {
    std::lock_guard lock(optionsMutex_);
    return mReadOnlyFlg;
}

RemoteStgFlgInfo RemoteStgManager::getAllDlgHideFlg() const {
    std::lock_guard lock(optionsMutex_);
    return mAllDlgHideFlg;
}

RemoteStgFlgInfo RemoteStgManager::getOneDlgHideFlg() const {
    std::lock_guard lock(optionsMutex_);
    return mOneDlgHideFlg;
}

QString RemoteStgManager::option(const char* key) const {
    std::lock_guard lock(optionsMutex_);
    return options_.value(L(key)).toString();
}

// False while no own record is set, so every id then counts as another participant.
bool RemoteStgManager::isMe(const QString& userId) const {
    const UserInfoRef me = myInfo();
    return me && me->userId() == userId;
}

std::optional<RemoteStgUserInfo> RemoteStgManager::getUserInfo(const QString& userId) const {
    return remoteStgInfo_->getUserInfo(userId);
}

// Observers are told only when an entry was actually removed.
void RemoteStgManager::removeUserSettings(const QString& userId) {
    if (remoteStgInfo_->removeUserSettings(userId))
        RemoteStgNotificator::sharedNotificator().requestChangeStgInfoNotification(remoteStgInfo_.get());
}

// Clears the many-meeting hold too, so no answer held for an earlier meeting is sent later.
void RemoteStgManager::resetInfo() {
    remoteStgInfo_->resetInfo();
    std::lock_guard lock(holdMutex_);
    isManyMtgMicChanging_ = false;
    resMessage_.reset();
    earlyOutcome_.reset();
}

// ---- The reader ----

void RemoteStgManager::updateSettingInfo(const QString& userId, const QString& text) {
    // Serialises the reader: two answers for one user cannot interleave their copy and store
    // steps.
    std::lock_guard reader(readerMutex_);
    std::optional<RemoteStgUserInfo> found = remoteStgInfo_->getUserInfo(userId);
    // A participant without an entry first gets one, marked as not the user; entries for the user
    // are created in sendRemoteStgRequest.
    if (!found) {
        // Only a participant somebody knows gets an entry.
        const UserInfoRef user = delegate_ ? delegate_->getUserInfo(userId) : nullptr;
        if (!user) return;
        remoteStgInfo_->addUserSettings(user, std::nullopt, false);
        found = remoteStgInfo_->getUserInfo(userId);
        if (!found) return;
    }
    // The text is parsed into a copy; the stored entry is changed only at the end, by
    // updateUserInfo.
    RemoteStgUserInfo entry = *found;
    RemoteStgParamInfo& p = entry.paramInfo;
    // Flags start from the stored ones, so items the text does not mention keep their earlier
    // enabled and read-only state.
    RemoteStgFlgInfo enabled = entry.enabledFlg, readOnly = entry.readOnlyFlg;
    RemoteStgListInfo list;
    int listType = REMOTESTG_LIST_NONE;
    int count = 0;
    bool activeSeen = false;

    const qsizetype length = text.size();
    qsizetype pos = 0;
    // Each step finds "#", then "=", and takes the key between them; a value runs to the next line
    // feed, except the data value, which runs to the end of the text.
    while (pos < length) {
        const qsizetype hash = text.indexOf(u'#', pos);
        if (hash < 0) break;
        pos = hash + 1;
        const qsizetype eq = text.indexOf(u'=', pos);
        if (eq < 0) break;
        QString key = text.mid(pos, eq - pos);
        // An empty key ("#=") is skipped; the search resumes just after its "#".
        if (key.isEmpty()) continue;
        // A key carrying the read-only marker is cut before it, so "KEY" plus marker is read as
        // KEY with the read-only flag set.
        const qsizetype marker = key.indexOf(L(kRemoteStgReadOnly));
        const bool markedReadOnly = marker >= 0;
        if (markedReadOnly) key = key.left(marker);
        QString value;
        if (key == L(kRemoteStgData)) {
            value = text.mid(eq + 1);
            pos = length;
        } else {
            const qsizetype nl = text.indexOf(u'\n', eq + 1);
            // A last line without a line feed is not read.
            if (nl < 0) break;
            value = text.mid(eq + 1, nl - eq - 1);
            pos = nl + 1;
        }

        // Any item seen becomes enabled, and its read-only state follows this text: a key sent
        // without the marker clears an earlier read-only flag.
        auto flag = [&](RemoteStgFlgInfo::Field field) {
            enabled.*field = true;
            readOnly.*field = markedReadOnly;
        };
        // Computed for every key; text-valued items ignore it.
        const int number = IntValue(value);
        if (key == L(kRemoteStgType)) {
            p.type = number;
        } else if (key == L(kRemoteStgOs)) {
            p.osName = value;
        } else if (key == L(kRemoteStgModel)) {
            p.model = value;
        } else if (key == L(kRemoteStgReso)) {
            // An unreadable size keeps the earlier resolution, but the item is still flagged as
            // enabled.
            if (const auto size = splitSize(value)) p.resolution = QSizeF(*size);
            flag(&RemoteStgFlgInfo::bReso);
        } else if (RemoteStgFlgInfo::Field field = RemoteStgFlgInfo::fieldForKey(key)) {
            if (key == L(kRemoteStgMicVol))
                p.micVolume = number;
            else if (key == L(kRemoteStgMicDev))
                p.micDevice = value;
            else if (key == L(kRemoteStgMicOnOff))
                p.micOnOff = number;
            else if (key == L(kRemoteStgEcho))
                p.echoCancel = number;
            else if (key == L(kRemoteStgSpkVol))
                p.speakerVolume = number;
            else if (key == L(kRemoteStgSpkDev))
                p.speakerDevice = value;
            else if (key == L(kRemoteStgSpkOnOff))
                p.speakerOnOff = number;
            else if (key == L(kRemoteStgCamOnOff))
                p.cameraOnOff = number;
            else if (key == L(kRemoteStgCamDev))
                p.cameraDevice = value;
            else if (key == L(kRemoteStgFps))
                p.fps = number;
            else if (key == L(kRemoteStgAesOnOff))
                p.aesOnOff = number;
            else if (key == L(kRemoteStgAesLevel))
                p.aesLevel = number;
            else if (key == L(kRemoteStgImgOther))
                p.imgOther = number;
            else if (key == L(kRemoteStgImgHigh))
                p.imgHigh = number;
            else if (key == L(kRemoteStgImgNum))
                p.imgNum = number;
            else if (key == L(kRemoteStgZoom))
                p.zoom = value;
            else if (key == L(kRemoteStgLight))
                p.light = number;
            else if (key == L(kRemoteStgWhiteBalance))
                p.whiteBalance = value;
            else if (key == L(kRemoteStgExposure))
                p.exposure = value;
            flag(field);
        } else if (key == L(kRemoteStgActive)) {
            list.active = number;
            activeSeen = true;
        } else if (key == L(kRemoteStgData)) {
            // The line feed after the last entry leaves an empty piece, which is dropped; the list
            // is then cut to the announced count. Example: count 2 and "A\nB\nC\n" give {A, B};
            // with no count key read before the data, count is 0 and the list is empty.
            QStringList entries = value.split(u'\n');
            if (!entries.isEmpty() && entries.last().isEmpty())
                entries.removeLast();  // after the last line feed
            list.list = entries.mid(0, std::max(0, count));
        } else {
            // A count key names the list type; if a text held several, the last one read would
            // decide the count and type.
            static const std::pair<const char*, int> kCountKeys[] = {
                {kRemoteStgMicNum, REMOTESTG_LIST_MIC},   {kRemoteStgSpkNum, REMOTESTG_LIST_SPK},
                {kRemoteStgCamNum, REMOTESTG_LIST_CAM},   {kRemoteStgResoNum, REMOTESTG_LIST_RESO},
                {kRemoteStgFpsNum, REMOTESTG_LIST_FPS},   {kRemoteStgOtherNum, REMOTESTG_LIST_OTHER},
                {kRemoteStgZoomNum, REMOTESTG_LIST_ZOOM}, {kRemoteStgWhbaNum, REMOTESTG_LIST_WHBA},
                {kRemoteStgExpoNum, REMOTESTG_LIST_EXPO},
            };
            // Not left at the first match, but each key occurs once in the table.
            for (const auto& [countKey, type] : kCountKeys) {
                if (key == QLatin1String(countKey)) {
                    count = number;
                    listType = type;
                }
            }
        }
    }

    // A list answer stores the list and the parameters only; its flags are not kept, and the list
    // observers are told instead of the user observers.
    if (listType != REMOTESTG_LIST_NONE) {
        // A current position outside the list points at nothing.
        if (activeSeen && (list.active < 0 || list.active > list.list.size())) list.active = 0;
        remoteStgInfo_->updateUserInfo(userId, [&](RemoteStgUserInfo& e) {
            // A type without a slot in the entry stores no list, but the parameters are still
            // written.
            if (auto* slot = e.listForType(listType)) *slot = list;
            e.paramInfo = p;
        });
        RemoteStgNotificator::sharedNotificator().requestChangeListInfoNotification(userId, listType, list);
        return;
    }
    entry.enabledFlg = enabled;
    entry.readOnlyFlg = readOnly;
    // Keep the chain position and lists as they stand now (a list may have
    // been stored since the copy was taken).
    RemoteStgUserInfo stored;
    // Only parameters and flags are written into the entry as it stands at this moment, so
    // nowRequest and the lists stored by other answers survive.
    remoteStgInfo_->updateUserInfo(userId, [&](RemoteStgUserInfo& e) {
        e.paramInfo = entry.paramInfo;
        e.enabledFlg = enabled;
        e.readOnlyFlg = readOnly;
        // The notification carries this copy, taken while the entry is updated.
        stored = e;
    });
    RemoteStgNotificator::sharedNotificator().requestChangeUserInfoNotification(userId, stored);
}

// ---- Reading settings ----

void RemoteStgManager::sendRemoteStgRequest(const UserInfoRef& user) {
    // The user's own settings need no message: the same texts a peer would receive are fed
    // straight into the reader, the "all" text first so the flags are set before the lists.
    if (!user) return;
    const QString id = user->userId();
    const bool me = isMe(id);
    if (!remoteStgInfo_->getUserInfo(id)) remoteStgInfo_->addUserSettings(user, std::nullopt, me);
    if (me) {
        updateSettingInfo(id, createResMessageAll());
        updateSettingInfo(id, createResMessageCamera());
        updateSettingInfo(id, createResMessageFps());
        updateSettingInfo(id, createResMessageResolution());
        updateSettingInfo(id, createResMessageSpeaker());
        updateSettingInfo(id, createResMessageMic());
        return;
    }
    // Another participant gets an "all" request; its answer arrives in recvRemoteStgRes, which
    // starts the chain of list requests.
    if (delegate_) delegate_->sendRemoteStgMsg(FREEMSG_REMOTE_STG_REQ, id, REMOTESTG_REQ_ALL, QString());
}

// The own entry is refreshed locally, then one request with an empty id asks everyone;
// recvRemoteStgReq's sender check keeps the user from answering it.
void RemoteStgManager::sendRemoteStgRequestAll() {
    if (const UserInfoRef me = myInfo()) {
        if (!remoteStgInfo_->getUserInfo(me->userId()))
            remoteStgInfo_->addUserSettings(me, std::nullopt, true);
        updateSettingInfo(me->userId(), createResMessageAll());
    }
    if (delegate_)
        delegate_->sendRemoteStgMsg(FREEMSG_REMOTE_STG_REQ, QString(), REMOTESTG_REQ_ALL, QString());
}

// With isDispCheck set, the request goes out only while the window showing all participants is
// open.
void RemoteStgManager::updateClientList(const UserInfoRef& info, bool isDispCheck) {
    if (isDispCheck) {
        RemoteStgViewInterface* view = viewInterface_.load();
        if (!view || !view->isShowRemoteStgAllWindow()) return;
    }
    sendRemoteStgRequest(info);
}

// The request's data is not read; only the code picks the answer.
void RemoteStgManager::recvRemoteStgReq(const QString& senderId, int code, const QString& /*data*/) {
    if (isMe(senderId)) return;  // a request to all reaches its sender too
    QString text;
    int result = REMOTESTG_RESULT_OK;
    switch (code) {
        case REMOTESTG_REQ_ALL:
            text = createResMessageAll();
            break;
        case REMOTESTG_REQ_MIC:
            text = createResMessageMic();
            break;
        case REMOTESTG_REQ_SPK:
            text = createResMessageSpeaker();
            break;
        case REMOTESTG_REQ_CAM:
            text = createResMessageCamera();
            break;
        case REMOTESTG_REQ_RESO:
            text = createResMessageResolution();
            break;
        case REMOTESTG_REQ_FPS:
            text = createResMessageFps();
            break;
        // These kinds are refused with an empty text, which ends the requester's chain; an unknown
        // code is answered OK with an empty text.
        case REMOTESTG_REQ_OTHER:
        case REMOTESTG_REQ_ZOOM:
        case REMOTESTG_REQ_WHBA:
        case REMOTESTG_REQ_EXPO:
            result = REMOTESTG_RESULT_NG;
            break;
        default:
            break;
    }
    if (delegate_) delegate_->sendRemoteStgMsg(FREEMSG_REMOTE_STG_RES, senderId, result, text);
}

// The answer is read first, so sendNextRequest sees the flags this answer enabled.
void RemoteStgManager::recvRemoteStgRes(const QString& senderId, int code, const QString& data) {
    if (code != REMOTESTG_RESULT_OK) return;  // a refused step ends the chain
    updateSettingInfo(senderId, data);
    sendNextRequest(senderId);
}

// The step order maps to request kinds by position: step 0 is REMOTESTG_REQ_MIC, step 1 the next
// kind, and so on, so kinds must run consecutively in this order. nowRequest holds the next step
// to test.
void RemoteStgManager::sendNextRequest(const QString& userId) {
    static const RemoteStgFlgInfo::Field kSteps[] = {
        &RemoteStgFlgInfo::bMicDev, &RemoteStgFlgInfo::bSpkDev,       &RemoteStgFlgInfo::bCamDev,
        &RemoteStgFlgInfo::bReso,   &RemoteStgFlgInfo::bFps,          &RemoteStgFlgInfo::bImgNum,
        &RemoteStgFlgInfo::bZoom,   &RemoteStgFlgInfo::bWhiteBalance, &RemoteStgFlgInfo::bExposure,
    };
    constexpr int kStepCount = int(std::size(kSteps));
    std::optional<int> kind;
    remoteStgInfo_->updateUserInfo(userId, [&](RemoteStgUserInfo& e) {
        // Example: nowRequest 0, microphone device disabled, speaker device enabled: the kind is
        // REMOTESTG_REQ_MIC + 1 and nowRequest becomes 2; when no later step is enabled,
        // nowRequest returns to 0 and nothing is sent.
        for (int step = std::max(0, e.nowRequest); step < kStepCount; ++step) {
            if (e.enabledFlg.*kSteps[step]) {
                kind = step + REMOTESTG_REQ_MIC;
                e.nowRequest = step + 1;
                return;
            }
        }
        e.nowRequest = 0;
    });
    // Sent outside the update, and only if a step was found for an existing entry.
    if (kind && delegate_) delegate_->sendRemoteStgMsg(FREEMSG_REMOTE_STG_REQ, userId, *kind, QString());
}

// ---- The answer texts ----

QString RemoteStgManager::createResMessageAll() {
    // The "all" text holds no data key, so the reader parses every line of it, including those of
    // the audio, video and other parts.
    if (!delegate_) return QString();
    // Peers show the OS value as it comes; this client runs on Linux.
    return StringWithFormat("#%@=Linux %@\n#%@=%d\n#%@=%@\n%@%@%@", L(kRemoteStgOs), delegate_->osVersion(),
                            L(kRemoteStgType), 0, L(kRemoteStgModel), delegate_->machineModel(),
                            createResMessageAudio(), createResMessageVideo(), createResMessageOther());
}

QString RemoteStgManager::createResMessageAudio() {
    if (!delegate_) return QString();
    // The read-only marker goes between key and "=", where the reader strips it again.
    const RemoteStgFlgInfo ro = getReadOnlyFlg();
    auto mark = [](bool r) { return r ? L(kRemoteStgReadOnly) : QString(); };
    QString t;
    t += StringWithFormat("#%@%@=%d\n", L(kRemoteStgMicVol), mark(ro.bMicVol),
                          delegate_->getCurrentMicVolume());
    // A device line is left out while no device is reported, so the reader keeps the earlier flag
    // for it.
    if (const auto mic = delegate_->getCurrentMicDevice())
        t += StringWithFormat("#%@%@=%@\n", L(kRemoteStgMicDev), mark(ro.bMicDev), *mic);
    t += StringWithFormat("#%@%@=%d\n", L(kRemoteStgMicOnOff), mark(ro.bMicOnOff),
                          delegate_->getCurrentMicOnOff() ? 1 : 0);
    t += StringWithFormat("#%@%@=%d\n", L(kRemoteStgEcho), mark(ro.bEcho),
                          delegate_->getCurrentEchoOnOff() ? 1 : 0);
    t += StringWithFormat("#%@%@=%d\n", L(kRemoteStgSpkVol), mark(ro.bSpkVol),
                          delegate_->getCurrentSpkVolume());
    if (const auto spk = delegate_->getCurrentSpkDevice())
        t += StringWithFormat("#%@%@=%@\n", L(kRemoteStgSpkDev), mark(ro.bSpkDev), *spk);
    t += StringWithFormat("#%@%@=%d\n", L(kRemoteStgSpkOnOff), mark(ro.bSpkOnOff),
                          delegate_->getCurrentSpkOnOff() ? 1 : 0);
    return t;
}

QString RemoteStgManager::createResMessageVideo() {
    if (!delegate_) return QString();
    const RemoteStgFlgInfo ro = getReadOnlyFlg();
    auto mark = [](bool r) { return r ? L(kRemoteStgReadOnly) : QString(); };
    QString t;
    t += StringWithFormat("#%@%@=%d\n", L(kRemoteStgCamOnOff), mark(ro.bCamOnOff),
                          delegate_->getCurrentCamOnOff() ? 1 : 0);
    if (const auto cam = delegate_->getCurrentCamDevice())
        t += StringWithFormat("#%@%@=%@\n", L(kRemoteStgCamDev), mark(ro.bCamDev), *cam);
    t += StringWithFormat("#%@%@=%d\n", L(kRemoteStgFps), mark(ro.bFps), delegate_->getCurrentFrameRate());
    const QSize size = delegate_->getCurrentResolution();
    // Written as "W * H", the form splitSize and checkChangeReqData expect.
    t += StringWithFormat("#%@%@=%@\n", L(kRemoteStgReso), mark(ro.bReso),
                          StringWithFormat("%d * %d", size.width(), size.height()));
    return t;
}

// A missing device list counts as empty, with position 0. Without a current device, the first
// entry counts as current: {A, B, A} then gives position 3.
QString RemoteStgManager::createResMessageMic() {
    const QStringList entries =
        delegate_ ? delegate_->getAllMicDevice().value_or(QStringList()) : QStringList();
    const auto current = delegate_ ? delegate_->getCurrentMicDevice() : std::nullopt;
    const int k = entries.isEmpty() ? 0 : lastPosition(entries, current.value_or(entries.first()));
    return listText(kRemoteStgMicNum, entries, k, getReadOnlyFlg().bMicDev);
}

QString RemoteStgManager::createResMessageSpeaker() {
    const QStringList entries =
        delegate_ ? delegate_->getAllSpkDevice().value_or(QStringList()) : QStringList();
    const auto current = delegate_ ? delegate_->getCurrentSpkDevice() : std::nullopt;
    const int k = entries.isEmpty() ? 0 : lastPosition(entries, current.value_or(entries.first()));
    return listText(kRemoteStgSpkNum, entries, k, getReadOnlyFlg().bSpkDev);
}

// Without a current camera, the whole list is left out and the text announces zero entries.
QString RemoteStgManager::createResMessageCamera() {
    const auto current = delegate_ ? delegate_->getCurrentCamDevice() : std::nullopt;
    const QStringList entries = current && delegate_ ? delegate_->getAllCamDevice() : QStringList();
    const int k = current ? lastPosition(entries, *current) : 0;
    return listText(kRemoteStgCamNum, entries, k, getReadOnlyFlg().bCamDev);
}

// Each size becomes "W * H"; the position is that of the last size equal to the current one, 0 if
// none is.
QString RemoteStgManager::createResMessageResolution() {
    QStringList entries;
    int k = 0;
    if (delegate_) {
        const QSize current = delegate_->getCurrentResolution();
        const std::vector<QSize> sizes = delegate_->getAllResolution();
        for (size_t i = 0; i < sizes.size(); ++i) {
            entries << StringWithFormat("%d * %d", sizes[i].width(), sizes[i].height());
            if (sizes[i] == current) k = int(i) + 1;
        }
    }
    return listText(kRemoteStgResoNum, entries, k, getReadOnlyFlg().bReso);
}

// Entries are compared by their numeric value, so "30" matches a current rate of 30; the last
// match wins.
QString RemoteStgManager::createResMessageFps() {
    QStringList entries;
    int k = 0;
    if (delegate_) {
        entries = delegate_->getAllFrameRate();
        const int current = delegate_->getCurrentFrameRate();
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (IntValue(entries[i]) == current) k = int(i) + 1;
    }
    return listText(kRemoteStgFpsNum, entries, k, getReadOnlyFlg().bFps);
}

// ---- Changing settings ----

void RemoteStgManager::sendRemoteStgChangeReq(const QString& userId, const RemoteStgItems& reqData) {
    sendChangeRequest(userId, reqData);
}

// Each id gets its own request; empty ids are skipped.
void RemoteStgManager::sendRemoteStgChangeReqAll(const QStringList& userIds, const RemoteStgItems& reqData) {
    for (const QString& id : userIds)
        if (!id.isEmpty()) sendChangeRequest(id, reqData);
}

// Keys outside the change list are dropped; a key given twice gives two lines, of which
// parseChangeText keeps the later value.
void RemoteStgManager::sendChangeRequest(const QString& userId, const RemoteStgItems& reqData) {
    QString text = changeHead();
    for (const auto& [key, value] : reqData)
        if (isChangeKey(key)) setValue(text, key, value);
    if (!delegate_) return;
    // The user's own change skips the network: the text is parsed back and handled with code 1, at
    // once on the main thread or posted there otherwise.
    if (isMe(userId)) {
        const RemoteStgItems items = parseChangeText(text);
        if (mainQueue().isCurrent())
            handleChangeReq(userId, 1, items);
        else
            onMain([this, userId, items] { handleChangeReq(userId, 1, items); });
        return;
    }
    delegate_->sendRemoteStgMsg(FREEMSG_REMOTE_STG_CHANGE_REQ, userId, 1, text);
}

// Turns "#key=value" lines into ordered items. The piece after the last line feed is dropped, so
// an unterminated last line is lost. Lines without "#" or with an empty value are skipped; a
// repeated key keeps its first position but takes the later value: "#A=1\n#B=2\n#A=3\n" gives
// {A:3, B:2}.
RemoteStgItems RemoteStgManager::parseChangeText(const QString& text) {
    RemoteStgItems items;
    QStringList lines = text.split(u'\n');
    lines.removeLast();  // the piece after the last line feed
    for (const QString& line : lines) {
        if (!line.startsWith(u'#')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || eq + 1 >= line.size()) continue;
        const QString key = line.mid(1, eq - 1);
        const QString value = line.mid(eq + 1);
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == key; });
        if (it != items.end())
            it->second = value;
        else
            items.emplace_back(key, value);
    }
    return items;
}

// Accepts only ASCII or full-width digits; a sign, space or any other character refuses. Leading
// zeros go, keeping one digit; more than three digits or a value above 100 refuses. Example:
// full-width "050" gives 50, "0000" gives 0, "101" and "1000" give nothing.
std::optional<int> RemoteStgManager::volumeValue(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)  // full-width digits
            digits += QChar(u'0' + (c.unicode() - 0xFF10));
        else
            return std::nullopt;
    }
    while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits.size() > 3) return std::nullopt;
    const int value = digits.toInt();
    if (value < 0 || value > 100) return std::nullopt;
    return value;
}

// Drops items this client cannot apply: switches need exactly the on or off word, volumes are
// rewritten as plain numbers, and rate, size and device must be among those offered now. Keys not
// named here pass unchanged.
RemoteStgItems RemoteStgManager::checkChangeReqData(const RemoteStgItems& items) {
    RemoteStgItems passed;
    for (const auto& [key, value] : items) {
        if (remoteStgManagerIsOneOf(
                key, {kRemoteStgMicOnOff, kRemoteStgEcho, kRemoteStgSpkOnOff, kRemoteStgCamOnOff,
                      kRemoteStgImgOther, kRemoteStgImgHigh, kRemoteStgLight})) {
            if (value == L(kRemoteStgOn) || value == L(kRemoteStgOff)) passed.emplace_back(key, value);
        } else if (remoteStgManagerIsOneOf(key, {kRemoteStgMicVol, kRemoteStgSpkVol})) {
            if (const auto v = volumeValue(value)) passed.emplace_back(key, QString::number(*v));
        } else if (key == L(kRemoteStgFps)) {
            // The rate must match an offered entry as text: "030" does not match "30".
            if (delegate_ && delegate_->getAllFrameRate().contains(value)) passed.emplace_back(key, value);
        } else if (key == L(kRemoteStgReso)) {
            // The size is compared as numbers, but the item keeps the text as sent.
            const QStringList pieces = value.split(u'*');
            if (pieces.size() != 2 || !delegate_) continue;
            const QSize wanted(IntValue(pieces[0]), IntValue(pieces[1]));
            const auto sizes = delegate_->getAllResolution();
            if (std::find(sizes.begin(), sizes.end(), wanted) != sizes.end()) passed.emplace_back(key, value);
        } else if (remoteStgManagerIsOneOf(key, {kRemoteStgMicDev, kRemoteStgSpkDev, kRemoteStgCamDev})) {
            if (offersDevice(key, value)) passed.emplace_back(key, value);
        } else {
            passed.emplace_back(key, value);  // "TYPE" and others
        }
    }
    return passed;
}

// Called only for the three device keys, so any key other than microphone or speaker is checked
// against the cameras.
bool RemoteStgManager::offersDevice(const QString& key, const QString& name) {
    if (!delegate_) return false;
    if (key == L(kRemoteStgMicDev)) return delegate_->getAllMicDevice().value_or(QStringList()).contains(name);
    if (key == L(kRemoteStgSpkDev)) return delegate_->getAllSpkDevice().value_or(QStringList()).contains(name);
    return delegate_->getAllCamDevice().contains(name);
}

// The consent table lists only these eleven items, and none that the options make read-only.
RemoteStgItems RemoteStgManager::checkChangeReqDataEnable(const RemoteStgItems& items) const {
    static const char* const kShown[] = {kRemoteStgMicOnOff, kRemoteStgMicVol,   kRemoteStgMicDev,
                                         kRemoteStgEcho,     kRemoteStgSpkOnOff, kRemoteStgSpkVol,
                                         kRemoteStgSpkDev,   kRemoteStgCamOnOff, kRemoteStgCamDev,
                                         kRemoteStgReso,     kRemoteStgFps};
    const RemoteStgFlgInfo ro = getReadOnlyFlg();
    RemoteStgItems shown;
    for (const auto& [key, value] : items) {
        bool listed = false;
        for (const char* k : kShown) listed = listed || key == QLatin1String(k);
        if (!listed) continue;
        if (ro.*RemoteStgFlgInfo::fieldForKey(key)) continue;
        shown.emplace_back(key, value);
    }
    return shown;
}

void RemoteStgManager::recvRemoteStgChangeReq(const QString& senderId, int code, const QString& data) {
    // Only parsed here: the receive thread never waits for the main thread.
    const RemoteStgItems items = parseChangeText(data);
    // The handler runs on the main thread, where the alert and the delegate's changes happen.
    onMain([this, senderId, code, items] { handleChangeReq(senderId, code, items); });
}

void RemoteStgManager::handleChangeReq(const QString& requester, int code, const RemoteStgItems& items) {
    // Validated before any decision, so an item that cannot be applied neither shows in the
    // consent table nor counts as a change.
    const RemoteStgItems valid = checkChangeReqData(items);
    // The user's own change: no parameter and no consent to look at.
    if ((code != 1 && !isMe(requester)) || valid.empty() ||
        (valid.size() == 1 && valid.front().first == L(kRemoteStgType))) {
        answerChange(requester, REMOTESTG_RESULT_NG, QString());
        return;
    }
    // The user's own change is applied at once, without the busy check or consent.
    if (isMe(requester)) {
        changeSettings(requester, valid);
        return;
    }
    RemoteStgViewInterface* view = viewInterface_.load();
    // While a consent alert is open, a second requester is told busy instead of stacking alerts.
    if (view && view->isShowConfirmAlert()) {
        answerChange(requester, REMOTESTG_RESULT_BUSY, QString());
        return;
    }
    // Only the option value "1" asks for consent; any other value applies the change directly.
    if (option("MODE_REMOTESTG_USER_MESSAGE_BOX") != QStringLiteral("1")) {
        changeSettings(requester, valid);
        return;
    }
    if (!view) return;  // no consent can be asked
    std::weak_ptr<bool> alive = alive_;
    // The table shows the filtered list, while Yes applies all of valid; changeSettings itself
    // skips read-only items and keys it has no branch for.
    view->showConfirmAlert(requester, checkChangeReqDataEnable(valid),
                           [this, alive, requester, valid](bool yes) {
                               const auto token = alive.lock();
                               if (!token || !*token) return;
                               if (yes)
                                   changeSettings(requester, valid);
                               else
                                   answerChange(requester, REMOTESTG_RESULT_NG, QString());
                           });
}

void RemoteStgManager::changeSettings(const QString& requester, const RemoteStgItems& items) {
    if (!delegate_) return;
    const RemoteStgFlgInfo ro = getReadOnlyFlg();
    QString answer = changeHead();
    RemoteStgItems notice;
    auto onOff = [](const QString& v) {
        return v == L(kRemoteStgOn) ? QStringLiteral("ON") : QStringLiteral("OFF");
    };
    // Checked again: the devices may have changed while the user was asked.
    for (const auto& [key, value] : checkChangeReqData(items)) {
        const RemoteStgFlgInfo::Field field = RemoteStgFlgInfo::fieldForKey(key);
        if (!field || ro.*field) continue;
        const bool on = value == L(kRemoteStgOn);
        bool applied = false;
        // The answer line repeats the value as requested; volumes are rewritten as integers, and
        // shown keeps the user-facing form (ON/OFF for switches, "W * H" for sizes).
        QString line = StringWithFormat("#%@=%@\n", key, value);
        QString shown = value;
        if (key == L(kRemoteStgMicOnOff)) {
            applied = delegate_->remoteChangeMicOnOff(requester, on);
            shown = onOff(value);
        } else if (key == L(kRemoteStgMicVol)) {
            applied = delegate_->remoteChangeMicVolume(requester, IntValue(value));
            line = StringWithFormat("#%@=%d\n", key, IntValue(value));
        } else if (key == L(kRemoteStgMicDev)) {
            applied = delegate_->remoteChangeMicDevice(requester, value);
        } else if (key == L(kRemoteStgEcho)) {
            applied = delegate_->remoteChangeEchoCancel(requester, on);
        } else if (key == L(kRemoteStgSpkOnOff)) {
            applied = delegate_->remoteChangeSpeakerOnOff(requester, on);
            shown = onOff(value);
        } else if (key == L(kRemoteStgSpkVol)) {
            applied = delegate_->remoteChangeSpeakerVolume(requester, IntValue(value));
            line = StringWithFormat("#%@=%d\n", key, IntValue(value));
        } else if (key == L(kRemoteStgSpkDev)) {
            applied = delegate_->remoteChangeSpeakerDevice(requester, value);
        } else if (key == L(kRemoteStgCamOnOff)) {
            applied = delegate_->remoteChangeCameraOnOff(requester, on);
            shown = onOff(value);
        } else if (key == L(kRemoteStgCamDev)) {
            applied = delegate_->remoteChangeCameraDevice(requester, value);
        } else if (key == L(kRemoteStgReso)) {
            const QStringList pieces = value.split(u'*');
            const QSize size(IntValue(pieces.value(0)), IntValue(pieces.value(1)));
            applied = delegate_->remoteChangeResolution(requester, size);
            shown = StringWithFormat("%d * %d", size.width(), size.height());
        } else if (key == L(kRemoteStgFps)) {
            applied = delegate_->remoteChangeFps(requester, IntValue(value));
        } else {
            continue;  // items only other clients apply
        }
        // Only items the delegate reports as applied go into the answer and the notice.
        if (!applied) continue;
        answer += line;
        notice.emplace_back(key, shown);
    }

    if (isMe(requester)) {
        {
            // The own change is answered at once: a many-meeting start it
            // asked for leaves no wait behind, whose outcome would go into
            // the next answer to somebody else. Another requester's held
            // answer still waits.
            std::lock_guard lock(holdMutex_);
            // A held answer belongs to another requester; the flag and early outcome are then left
            // for changeManySpeaker.
            if (!resMessage_) {
                isManyMtgMicChanging_ = false;
                earlyOutcome_.reset();
            }
        }
        answerApplied(requester, answer);
        return;
    }
    // A microphone switched on in a many-meeting room: the answer waits for
    // the outcome of the speaking start (which may already have arrived).
    std::optional<bool> outcome;
    bool held = false;
    {
        std::lock_guard lock(holdMutex_);
        if (isManyMtgMicChanging_) {
            if (earlyOutcome_) {
                outcome = earlyOutcome_;
                earlyOutcome_.reset();
                isManyMtgMicChanging_ = false;
            } else {
                resMessage_ = answer;
                resRequester_ = requester;
                held = true;
            }
        }
    }
    // A held answer is not sent here; it goes out from changeManySpeaker.
    if (outcome)
        answerApplied(requester, withSpeakingOutcome(answer, *outcome));
    else if (!held)
        answerApplied(requester, answer);
    // Nothing changed, nothing to tell.
    if (notice.empty()) return;
    // The option value "0" tells the user what was changed afterwards; "1" asked before, and other
    // values do neither.
    if (option("MODE_REMOTESTG_USER_MESSAGE_BOX") == QStringLiteral("0")) {
        if (RemoteStgViewInterface* view = viewInterface_.load()) view->showUpdateAlert(requester, notice);
    }
}

// Example with the answer "#T=0\n#M=On\n": a start appends the mic-on line again; a failed start
// splits into "#T=0", "#M=On", "", removes the mic-on line and joins to "#T=0\n", which
// answerApplied then refuses as empty.
QString RemoteStgManager::withSpeakingOutcome(const QString& answer, bool started) {
    const QString micOn = StringWithFormat("#%@=%@", L(kRemoteStgMicOnOff), L(kRemoteStgOn));
    if (started) return answer + micOn + u'\n';
    // The microphone stayed off: its line goes.
    QStringList lines = answer.split(u'\n');
    lines.removeAll(micOn);
    return lines.join(u'\n');
}

void RemoteStgManager::answerApplied(const QString& requester, const QString& answer) {
    // A change of which nothing was applied is refused, not accepted empty.
    if (answer == changeHead())
        answerChange(requester, REMOTESTG_RESULT_NG, QString());
    else
        answerChange(requester, REMOTESTG_RESULT_OK, answer);
}

// The user's own change gets no message but is fed to the same handler a peer's answer would
// reach.
void RemoteStgManager::answerChange(const QString& requester, int result, const QString& text) {
    // The user's own change is answered here, as another client's answer
    // arrives: the own entry takes what was applied and the own windows stop
    // waiting.
    if (isMe(requester))
        recvRemoteStgChangeRes(requester, result, text);
    else if (delegate_)
        delegate_->sendRemoteStgMsg(FREEMSG_REMOTE_STG_CHANGE_RES, requester, result, text);
}

void RemoteStgManager::recvRemoteStgChangeRes(const QString& senderId, int code, const QString& data) {
    // Only an accepted answer updates the entry, but the view is told either way, so it stops
    // waiting.
    if (code == REMOTESTG_RESULT_OK) updateSettingInfo(senderId, data);
    if (RemoteStgViewInterface* view = viewInterface_.load())
        view->respondedChangeReq(senderId, code == REMOTESTG_RESULT_OK);
}

// ---- The many-meeting microphone hold ----

bool RemoteStgManager::isManyMtgMicChanging() const {
    std::lock_guard lock(holdMutex_);
    return isManyMtgMicChanging_;
}

void RemoteStgManager::setIsManyMtgMicChanging(bool changing) {
    std::lock_guard lock(holdMutex_);
    isManyMtgMicChanging_ = changing;
    // Ending the wait also drops an outcome that came early, so it cannot complete a later answer.
    if (!changing) earlyOutcome_.reset();
}

void RemoteStgManager::setResMessage(const std::optional<QString>& message) {
    std::lock_guard lock(holdMutex_);
    resMessage_ = message;
}

std::optional<QString> RemoteStgManager::resMessage() const {
    std::lock_guard lock(holdMutex_);
    return resMessage_;
}

// Completes the held answer with the speaking outcome and sends it outside the lock.
void RemoteStgManager::changeManySpeaker(bool isMicOn) {
    QString answer, requester;
    {
        std::lock_guard lock(holdMutex_);
        if (!resMessage_) {
            // The outcome came before the answer was held: the answer goes
            // out with it as soon as it is complete.
            if (isManyMtgMicChanging_) earlyOutcome_ = isMicOn;
            return;
        }
        answer = withSpeakingOutcome(*resMessage_, isMicOn);
        requester = resRequester_;
        isManyMtgMicChanging_ = false;
        resMessage_.reset();
    }
    // To whoever asked: the chair, or a participant the chair lets change settings.
    answerApplied(requester, answer);
}
