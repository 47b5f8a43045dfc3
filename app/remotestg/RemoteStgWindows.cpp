/*
 * Keeps the remote-settings windows and carries traffic between them and the login's manager.
 * Every call looks the login up again through `login_`, so without a login or a `RemoteStgManager`
 * the requests are dropped and the name, room and lists come back empty. One-participant windows
 * sit in a vector of `QPointer` and are found by user id. The all-participants window and the
 * consent alert are held in single `QPointer`s. Answers from the manager are posted to the main
 * queue before they reach a window, and windows report their own closing so they can be removed
 * and deleted later.
 */
#include "remotestg/RemoteStgWindows.h"

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "session/LoginManager.h"
#include "ui/CommonAlert.h"

RemoteStgWindows::RemoteStgWindows(std::function<LoginManager*()> login, std::function<QRectF()> frame)
    : login_(std::move(login)), frame_(std::move(frame)) {}

RemoteStgWindows::~RemoteStgWindows() {
    for (auto& w : mRemoteStgWindowArray)
        if (w) {
            // Clearing the delegate first detaches the window from this object before it is
            // deleted.
            w->setDelegate(nullptr);
            delete w.data();
        }
    delete mRemoteStgAllWindowController.data();
    if (mRemoteStgAlert) {
        mRemoteStgAlert->setDelegate(nullptr);
        delete mRemoteStgAlert.data();
    }
}

void RemoteStgWindows::attach(LoginManager& login) {
    if (auto* m = dynamic_cast<RemoteStgManager*>(login.remoteStgManager())) m->setViewInterface(this);
}

void RemoteStgWindows::detach(LoginManager& login) {
    if (auto* m = dynamic_cast<RemoteStgManager*>(login.remoteStgManager())) m->setViewInterface(nullptr);
}

// Null when no login exists or the login's manager is not a `RemoteStgManager`, so callers must
// check before using it.
RemoteStgManager* RemoteStgWindows::manager() const {
    LoginManager* login = login_ ? login_() : nullptr;
    return login ? dynamic_cast<RemoteStgManager*>(login->remoteStgManager()) : nullptr;
}

std::int64_t RemoteStgWindows::roomNumber() const {
    LoginManager* login = login_ ? login_() : nullptr;
    return login ? login->roomNumber() : 0;
}

QString RemoteStgWindows::userName(const QString& userId) const {
    LoginManager* login = login_ ? login_() : nullptr;
    const UserInfoRef user = login ? login->getUserInfo(userId) : nullptr;
    return user ? user->userName() : QString();
}

// ---- Launching and closing ----

void RemoteStgWindows::launchRemoteStgOneWindow(const UserInfoRef& user, bool needReq) {
    RemoteStgManager* m = manager();
    if (!user || !m) return;
    // The request goes out before the search, so a window that is already open also gets a fresh
    // reading.
    if (needReq) m->sendRemoteStgRequest(user);
    // Windows are matched by user id, so a second launch for the same participant raises the
    // existing window instead of opening another.
    for (const auto& w : mRemoteStgWindowArray) {
        if (w && w->userInfo() && w->userInfo()->userId() == user->userId()) {
            w->show();
            w->raise();
            w->activateWindow();
            return;
        }
    }
    // The window starts from the manager's stored entry for the participant, which may be none,
    // and from the one-window hide flags.
    auto* window =
        new RemoteStgOneWindowController(user, m->getUserInfo(user->userId()), m->getOneDlgHideFlg());
    window->setDelegate(this);
    window->show();
    window->raise();
    mRemoteStgWindowArray.emplace_back(window);
}

void RemoteStgWindows::launchRemoteStgAllWindow(bool needReq) {
    RemoteStgManager* m = manager();
    if (!m) return;
    if (needReq) m->sendRemoteStgRequestAll();
    if (mRemoteStgAllWindowController) {
        mRemoteStgAllWindowController->show();
        mRemoteStgAllWindowController->raise();
        mRemoteStgAllWindowController->activateWindow();
        return;
    }
    LoginManager* login = login_ ? login_() : nullptr;
    mRemoteStgAllWindowController = new RemoteStgAllWindowController(
        login ? login->myInfo() : m->myInfo(), &m->remoteStgInfo(), m->getAllDlgHideFlg(), this);
    // Other threads read this flag through `isShowRemoteStgAllWindow`; only
    // `onCloseRemoteStgAllWindow` clears it.
    allWindowOpen_ = true;
    mRemoteStgAllWindowController->show();
    mRemoteStgAllWindowController->raise();
}

void RemoteStgWindows::closeAll() {
    // The array is moved out so nothing done during `forceClose` can change the vector being
    // walked. The `clear` leaves the moved-from member definitely empty.
    const auto windows = std::move(mRemoteStgWindowArray);
    mRemoteStgWindowArray.clear();
    for (const auto& w : windows)
        if (w) w->forceClose();
    if (mRemoteStgAllWindowController) mRemoteStgAllWindowController->close();
}

void RemoteStgWindows::closeConfirmAlert() {
    if (mRemoteStgAlert) mRemoteStgAlert->close();
}

// ---- The manager's view interface ----

void RemoteStgWindows::showConfirmAlert(const QString& userId, const RemoteStgItems& items,
                                        std::function<void(bool)> handler) {
    // A request of a room the window has left (or leaves before the alert
    // shows) asks nothing: its answer would change the devices in the next room.
    const std::int64_t room = roomNumber();
    if (room < 0) return;
    // Only one caller can switch the flag from false to true. The slot is freed in
    // `onCloseRemoteStgAlert`, or in the posted block when the room has changed.
    bool expected = false;
    if (!confirmReserved_.compare_exchange_strong(expected, true)) {
        handler(false);  // one confirmation at a time
        return;
    }
    const QString name = userName(userId);
    // The room is captured here to be compared on the main thread. For example, a request arriving
    // in room 5 is dropped if the login reports room 6 by the time the block runs.
    mainQueue().async(this, [this, name, items, room, handler = std::move(handler)]() mutable {
        if (roomNumber() != room) {
            confirmReserved_ = false;
            return;
        }
        auto* alert = new RemoteStgConfirmAlert(name, items, std::move(handler));
        alert->setDelegate(this);
        alert->setWindowFlag(Qt::WindowStaysOnTopHint);
        mRemoteStgAlert = alert;
        alert->show();
        alert->raise();
        alert->activateWindow();
    });
}

void RemoteStgWindows::showUpdateAlert(const QString& userId, const RemoteStgItems&) {
    CommonAlert::sharedInstance().showInformationAlert(
        QStringLiteral("alert_id_change_remotestg"),
        LocalizedFormat("dfREMOTESTG_ALERT_CHANGE_MESSAGE", userName(userId)), nullptr, nullptr,
        frame_ ? frame_() : QRectF());
}

void RemoteStgWindows::respondedChangeReq(const QString& userId, bool success) {
    // Posted to the main queue because the windows live on the main thread. Only the first
    // one-participant window with that user id is told.
    mainQueue().async(this, [this, userId, success] {
        for (const auto& w : mRemoteStgWindowArray) {
            if (w && w->userInfo() && w->userInfo()->userId() == userId) {
                w->respondedChangeReq(success);
                break;
            }
        }
        // A change sent to everyone ticked is answered by each of them.
        if (mRemoteStgAllWindowController) mRemoteStgAllWindowController->respondedChangeReq(userId, success);
    });
}

// ---- The windows' requests and close reports ----

void RemoteStgWindows::sendRemoteStgUpdateReq(const UserInfoRef& user) {
    if (RemoteStgManager* m = manager()) m->sendRemoteStgRequest(user);
}

void RemoteStgWindows::sendRemoteStgChangeReq(const QString& userId, const RemoteStgItems& reqData) {
    if (RemoteStgManager* m = manager()) m->sendRemoteStgChangeReq(userId, reqData);
}

void RemoteStgWindows::onCloseRemoteStgOneWindow(RemoteStgOneWindowController* window, bool isForceClose) {
    // Force-closed windows were already taken out of the array by `closeAll`, so only windows the
    // user closed are searched for here.
    if (!isForceClose) {
        for (auto it = mRemoteStgWindowArray.begin(); it != mRemoteStgWindowArray.end(); ++it) {
            if (*it && (*it)->userInfo() && window->userInfo() &&
                (*it)->userInfo()->userId() == window->userInfo()->userId()) {
                mRemoteStgWindowArray.erase(it);
                break;
            }
        }
    }
    // Deletion is deferred because the window is still inside its own close handling when it
    // reports.
    window->deleteLater();
}

void RemoteStgWindows::sendRemoteStgUpdateReqAll() {
    if (RemoteStgManager* m = manager()) m->sendRemoteStgRequestAll();
}

void RemoteStgWindows::sendRemoteStgChangeReqAll(const QStringList& userIds, const RemoteStgItems& reqData) {
    if (RemoteStgManager* m = manager()) m->sendRemoteStgChangeReqAll(userIds, reqData);
}

// Without a login the list is empty.
QStringList RemoteStgWindows::getStrFrameRateList() {
    LoginManager* login = login_ ? login_() : nullptr;
    return login ? login->getAllFrameRate() : QStringList();
}

std::vector<QSize> RemoteStgWindows::getStrVideoSizeList() {
    LoginManager* login = login_ ? login_() : nullptr;
    return login ? login->getAllResolution() : std::vector<QSize>();
}

void RemoteStgWindows::showRemoteStgOneWindow(const UserInfoRef& user) {
    launchRemoteStgOneWindow(user, true);
}

void RemoteStgWindows::onCloseRemoteStgAllWindow(RemoteStgAllWindowController* window) {
    // Clears the flag behind `isShowRemoteStgAllWindow`. The pointer is reset only if it still
    // refers to the window that closed.
    allWindowOpen_ = false;
    if (mRemoteStgAllWindowController == window) mRemoteStgAllWindowController = nullptr;
    window->deleteLater();
}

void RemoteStgWindows::onCloseRemoteStgAlert(RemoteStgConfirmAlert* alert) {
    if (mRemoteStgAlert == alert) mRemoteStgAlert = nullptr;
    // Freeing the slot lets the next `showConfirmAlert` reserve it.
    confirmReserved_ = false;
    alert->deleteLater();
}
