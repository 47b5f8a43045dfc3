#include "conference/StartViewController.h"
#include "services/SettingNotificator.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#include "media/CameraCapture.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/StringFormat.h"
#include "platform/View.h"
#include "services/LogFileManager.h"
#include "services/QuorixUtils.h"
#include "services/UpdateManager.h"
#include "tiles/CameraView.h"
#include "ui/CommonAlert.h"

namespace {
constexpr int kStartViewControllerLogInfo = 2;
const QString kKickScheme = QStringLiteral("notification_name_kick_scheme");
const QString kCheckUpdate = QStringLiteral("notification_name_check_update");
const QString kLaunchHelp = QStringLiteral("notification_name_launch_help");

void writeLog(const QString& text) {
    LogFileManager::write(text, kStartViewControllerLogInfo, false);
}
}  // namespace

StartViewController::StartViewController(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (!services_.makeLoginManager)
        services_.makeLoginManager = [] { return std::make_unique<LoginManager>(); };
    if (!services_.windows) qFatal("StartViewController: no feature windows were given");
    if (!services_.runModalAlert)
        services_.runModalAlert = [this](const QString& message) {
            return CommonAlert::sharedInstance().showModalAlert(this, std::nullopt, message, std::nullopt);
        };
    if (!services_.terminate) services_.terminate = [] { QCoreApplication::quit(); };
    if (!services_.openUrl) services_.openUrl = [](const QString& a) { return QDesktopServices::openUrl(QUrl(a)); };
    if (!services_.makeVideoArea) services_.makeVideoArea = [this] { return makeMainViewController(); };
    if (!services_.calcMainViewSize)
        services_.calcMainViewSize = [](int category, int maxParticipants) {
            return MainViewController::calcMainViewSize(category, maxParticipants);
        };
    if (!services_.savedMainFrame)
        services_.savedMainFrame = [this] { return checkSavedWindowSize(SaveLayoutInfo::kRectMain); };
    if (!services_.osVersion) services_.osVersion = &QuorixUtils::GetOSVersion;
    if (!services_.audioInfo)
        services_.audioInfo = [this]() -> std::optional<AudioInfo> {
            LoginAudioManager* audio = mLoginManager ? mLoginManager->audioManager() : nullptr;
            if (audio == nullptr) return std::nullopt;
            return audio->audioInfo();
        };

    // The answers of the floor and chair questions go to the login.
    changeReserveState = [this](int state, const UserInfoRef& user) {
        changeReserveStateUserInfo(state == 1, user);
    };
    changeOwner = [this](const QString& userId) { mLoginManager->changeOwner(userId); };
    forceLeave = [this](const QString& userId) { mLoginManager->forceLeave(userId); };

    window_ = new Window(QRectF(0, 0, 520, 120), WindowStyleTitled | WindowStyleClosable |
                                                     WindowStyleMiniaturizable | WindowStyleResizable);
    window_->setObjectName(QStringLiteral("conferenceWindow"));
    window_->setTitle(MainBundle::name());
}

StartViewController::~StartViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // Device commands still queued finish before the login goes; the own
    // tile lets go of the bridge's camera.
    flushDeviceCommands();
    if (CameraView* camera = ownCameraView()) camera->setCapture(nullptr);
    if (mStgNotificator) mStgNotificator->setDelegate(nullptr);
    if (mLoginManager) {
        mLoginManager->setDelegate(nullptr);
        // A login still running is given up: it waits for nothing of this
        // thread any more, so waiting for it here ends.
        mLoginManager->cancelLogins();
        if (LoginAudioManager* audio = mLoginManager->audioManager()) audio->setViewInterface(nullptr);
        mLoginManager->waitForLoginQueue();
        services_.windows->loginManagerWillBeDestroyed(*mLoginManager);
    }
    if (mMVHeaderView) mMVHeaderView->setDelegate(nullptr);
    setVideoArea(nullptr);
    {
        std::lock_guard lock(apShareClientMutex_);
        mAPShareClient.reset();  // before the login it sends through
    }
    if (window_) {
        window_->setDelegate(nullptr);
        delete window_.data();
    }
    mLoginManager.reset();
}

// ---- Start-up ----

void StartViewController::viewDidLoad() {
    rootView_ = new View();
    rootView_->setObjectName(QStringLiteral("rootView"));
    window_->setContentView(rootView_);
    rootView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);

    mLoginManager = services_.makeLoginManager();
    mLoginManager->setDelegate(this);
    if (LoginAudioManager* audio = mLoginManager->audioManager()) audio->setViewInterface(this);
    services_.windows->loginManagerCreated(*mLoginManager);
    mStgNotificator = std::make_unique<SettingNotificatorDispatcher>(&SettingNotificator::sharedNotificator());
    mStgNotificator->setDelegate(this);
    observeNotifications();
    LogFileManager::createLogFile();
}

void StartViewController::observeNotifications() {
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, kKickScheme, [this](const Notification& n) {
        // The link text travels as the "object" entry; absent when the launch carried none.
        std::optional<QString> link;
        if (n.userInfo.contains(QStringLiteral("object")))
            link = n.userInfo.value(QStringLiteral("object")).toString();
        mainQueue().async(this, [this, link] { launchAppScheme(link); });
    });
    center.addObserver(this, kCheckUpdate, [this](const Notification&) {
        mainQueue().async(this, [this] { updateApplicationIfUpdated(); });
    });
    center.addObserver(this, kLaunchHelp,
                       [this](const Notification&) { mainQueue().async(this, [this] { showHelp(); }); });
    center.addObserver(this, QString::fromLatin1(kCameraBackgroundFailedNotification), [this](const Notification& n) {
        const QString reason = n.userInfo.value(QStringLiteral("reason")).toString();
        mainQueue().async(this, [this, reason] { showBackgroundFailed(reason); });
    });
}

void StartViewController::viewDidAppear() {
    window_->setDelegate(this);
    auto& update = UpdateManager::sharedManager();
    if (mLoginManager->status() == LOGIN_STATUS_IDLE && update.checkSaveLoginData()) {
        reloginForUpdate({QStringLiteral("Quorix"), update.uid(), update.pass(), update.name(), update.tid(),
                          update.rid(), update.url()});
    }
}

void StartViewController::reloginForUpdate(const QStringList& fields) {
    showWindowForLogin();
    mLoginManager->launch(fields, true);
}

void StartViewController::launchAppScheme(const std::optional<QString>& link) {
    if (link && !link->isEmpty()) {
        const QStringList fields = QuorixUtils::ParseOpenUrlParameter(*link);
        const int code = LoginManager::checkLaunchFields(fields, false);
        // A link that cannot be used never ends the conference that runs:
        // it is checked before anything is left.
        if (mLoginManager->status() != LOGIN_STATUS_IDLE && code != 0) {
            refuseLaunchLink(code);
            return;
        }
        // The window comes once a login is on its way; a link that cannot be
        // used is answered by the login's error alone.
        if (code == 0) showWindowForLogin();
        // A conference, a reconnect or a login under way (a login that failed
        // and waits for the user's answer is not under way).
        const int64_t status = mLoginManager->status();
        if (status == LOGIN_STATUS_LOGGED_IN || status == LOGIN_STATUS_RECONNECTING ||
            mLoginManager->isLoginQueueBusy()) {
            leaveForNewLaunch();
        } else {
            // A failed login whose alert or settings window is still open,
            // or a room that a forced leave ended, is over: what is answered
            // there leaves this login alone.
            mLoginManager->cancelLogins();
            mLoginManager->dropRoomEvents();
        }
        mLoginManager->launch(fields, false);
        return;
    }
    const bool idle = mLoginManager->status() == LOGIN_STATUS_IDLE;
    writeLog(StringWithFormat(QStringLiteral("Launch without a link (%@)."),
                              launchFailureReason(LOGIN_ERROR_PARAMETER, -101)));
    // Over a conference the window comes forward with the message.
    if (!idle) bringWindowForward();
    const int answer =
        services_.runModalAlert(LocalizedFormat("dfMAINVIEW_XMLPARSE_OTHER_ERROR", QStringLiteral("-101")) +
                                u'\n' + launchFailureReason(LOGIN_ERROR_PARAMETER, -101));
    if (answer == AlertFirstButtonReturn && mLoginManager->status() == LOGIN_STATUS_IDLE) {
        exitStatus_ = 1;
        terminateApplication();
    }
}

void StartViewController::updateApplicationIfUpdated() {
    if (mLoginManager->status() == LOGIN_STATUS_LOGGED_IN) {
        auto& update = UpdateManager::sharedManager();
        const UserInfoRef me = mLoginManager->myInfo();
        update.setParam(mLoginManager->serverUrl(), me->userId(), mLoginManager->password(), me->userName(),
                        mLoginManager->topRoomId(), mLoginManager->roomId());
        update.checkLatestAppVersion(true);
        return;
    }
    services_.runModalAlert(LocalizedString("dfUPDATE_LOGIN_LATER"));
}

void StartViewController::showHelp() {
    const QString address = mLoginManager->configDataDict().value(QStringLiteral("HELPMACURL")).toString();
    if (services_.openUrl(address)) return;
    // Without a browser the command would do nothing the user can see.
    CommonAlert::sharedInstance().showWarningAlert(QStringLiteral("alert_id_help_not_opened"),
                                                   LocalizedFormat("dfHELP_NOT_OPENED", address),
                                                   window_ ? window_->frame() : QRectF());
}

// ---- Login outcome ----

void StartViewController::onLoginSuccess(bool relogin) {
    const auto givenUp = LoginManager::currentAttempt();
    mainQueue().async(this, [this, relogin, givenUp] {
        // A launch link that came meanwhile gave this login up: its room is not shown.
        if (givenUp && givenUp->load()) return;
        QPalette pal = window_->palette();
        pal.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
        window_->setPalette(pal);
        window_->orderFrontRegardless();
        openManyMtgControls();
        createMainView(relogin);
        if (mLoginManager->configDataDict().value(QStringLiteral("USERLISTMODE")).toString() == u"Y" &&
            mLoginManager->iRoomCategory() == 0)
            services_.windows->launchListWindow();
        checkAudioDeviceStatus();
    });
}

void StartViewController::onLoginError(int kind, int code, int subCode) {
    const auto givenUp = LoginManager::currentAttempt();
    mainQueue().async(this, [this, kind, code, subCode, givenUp] {
        if (givenUp && givenUp->load()) return;
        showLoginError(kind, code, subCode, givenUp);
    });
}

void StartViewController::showLoginError(int kind, int code, int subCode,
                                         const std::shared_ptr<const std::atomic<bool>>& givenUp) {
    QString message;
    switch (kind) {
        case LOGIN_ERROR_PARAMETER:
        case LOGIN_ERROR_CONFIG:
        case LOGIN_ERROR_TOKEN:
            message = QuorixUtils::GetMessageForPrepareLoginFailed(code);
            break;
        case LOGIN_ERROR_CORE:
            message = QuorixUtils::GetMessageForLoginError(code, subCode);
            break;
        case LOGIN_ERROR_SYSTEM_VERSION:
            message = LocalizedFormat("dfUPDATE_NOT_SUPPORTED", QStringLiteral("Quorix"));
            break;
        default:
            message = LocalizedString("dfMAINVIEW_LOGIN_ERROR19");
            break;
    }
    // Before the core login the code alone does not tell the user what went
    // wrong: the reason follows on a line of its own and goes to the log.
    if (const QString reason = launchFailureReason(kind, code); !reason.isEmpty()) {
        message += u'\n' + reason;
        writeLog(StringWithFormat(QStringLiteral("Login failed (%d): %@"), code, reason));
    }
    const bool toSettings =
        kind == LOGIN_ERROR_CORE && (code == -5 || code == -6 || code == -8 || code == -15);
    failedLogin_ = givenUp;
    if (services_.runModalAlert(message) != AlertFirstButtonReturn) return;
    // A launch link while the alert was open started a login of its own,
    // which the answer leaves alone (it may be in its room by now).
    if (givenUp && givenUp->load()) return;
    if (toSettings) {
        services_.windows->launchSettingWindow();
        return;
    }
    exitStatus_ = 1;  // the program ends without having joined
    terminateApplication();
}

void StartViewController::closeSettingWindow(int reason) {
    if (reason == SETTING_WINDOW_CLOSED_ITSELF) return;
    services_.windows->closeSettingWindow();
    // The status alone does not tell the failed login from a link's login
    // that is itself under way: only the failed one, not given up, goes on.
    const bool failedLoginWaits = failedLogin_ && !(*failedLogin_ && (*failedLogin_)->load());
    if (!failedLoginWaits || mLoginManager->status() != LOGIN_STATUS_LOGGING_IN) return;
    failedLogin_.reset();
    if (reason == SETTING_WINDOW_CANCEL) {
        terminateApplication();
    } else {
        // Queued on the login queue, never run on the main thread.
        mLoginManager->retryInBackground();
    }
}

void StartViewController::onConnectionError(int) {
    if (mLoginManager->status() != LOGIN_STATUS_RECONNECTING) return;
    // Decided again on the main thread: a launch link that left the room
    // meanwhile (its login may be in the next room by now), or a leave,
    // ended the reconnecting, and the room the user is in, or none, stays.
    const std::int64_t room = mLoginManager->roomNumber();
    mainQueue().async(this, [this, room] {
        if (!isRoomShown(room) || mLoginManager->status() != LOGIN_STATUS_RECONNECTING) return;
        resetViews();
        mLoginManager->reconnectInBackground();
    });
}

bool StartViewController::isRoomShown(std::int64_t room) const {
    return room >= 0 && room == mLoginManager->roomNumber();
}

void StartViewController::onMainInRoom(std::function<void()> step) {
    const std::int64_t room = mLoginManager->roomNumber();
    if (room < 0) return;
    mainQueue().async(this, [this, room, step = std::move(step)] {
        if (isRoomShown(room)) step();
    });
}

// Runs on the conference receive thread, which the logout (on the global
// queue, or the user's own leave on the main thread) joins: it never waits
// for the main thread. The area is reset before the alert, in one main-queue step.
void StartViewController::onForceLogout(int kind, const QString& userId, const QString& userName) {
    QString text;
    if (kind == FORCE_LOGOUT_PUSHED_OUT) {
        text = LocalizedString("dfMAINVIEW_LOGIN_ERROR9");
    } else if (kind == FORCE_LOGOUT_BY_USER && userId == u"[ scheduler ]") {
        const QString exit = mLoginManager->exitMessageStr();
        text = exit.isEmpty() ? QStringLiteral("Room was left automatically.") : exit;
    } else if (kind == FORCE_LOGOUT_BY_USER) {
        text = LocalizedFormat("dfMAINVIEW_ALERT_FORCE", userName.isEmpty() ? userId : userName);
    } else {
        text = LocalizedString("dfMAINVIEW_ALERT_FORCE_2");
    }
    // A room the window has left ends nothing: its alert would end the program.
    onMainInRoom([this, text] {
        if (mMainViewController) mMainViewController->resetVideoArea();
        showExitAppAlert(text);
    });
}

void StartViewController::showExitAppAlert(const QString& text) {
    const std::int64_t room = mLoginManager->roomNumber();
    // A launch link while the alert was open left the room for another,
    // which the answer leaves alone.
    if (services_.runModalAlert(text) == AlertFirstButtonReturn && isRoomShown(room)) leaveConfRoom();
}

// ---- Leaving and teardown ----

void StartViewController::leaveConfRoom() {
    writeLog(QStringLiteral("Leave button was clicked."));
    processLogout(false);
    mLoginManager->logout(false);
    NotificationCenter::defaultCenter().removeObserver(this, kCheckUpdate);
    NotificationCenter::defaultCenter().removeObserver(this, kLaunchHelp);
    terminateApplication();
}

void StartViewController::processLogout(bool keep) {
    stopAPShareClient();
    flushDeviceCommands();  // no device command runs into the logout
    // Held while it stops: a login given up meanwhile may replace it on its queue.
    if (const auto rec = mLoginManager->recordingManagerRef()) rec->stopAllRecording();
    releaseAPShareServer();
    // The chat is kept (when the room allows it); its windows go only when
    // the conference ends, a reconnect keeps them with their lines.
    if (services_.windows->hasTextBoxView()) {
        mLoginManager->saveTextBoxData(services_.windows->textBoxSaveData());
        if (!keep) deleteTextBoxView();
    }
    services_.windows->closeConferenceWindows(keep);
    NotificationCenter::defaultCenter().post(QStringLiteral("notification_name_window_close"));
    services_.windows->closeListWindows();
    if (!keep) services_.windows->closeSettingWindow();
    CommonAlert::sharedInstance().hideAllAlert();
}

void StartViewController::resetViews() {
    releaseManyMtgControls();
    const int64_t status = mLoginManager->status();
    if (mMainViewController) {
        // While the connection is restored the own tile stays and the area says so.
        if (status == LOGIN_STATUS_RECONNECTING)
            mMainViewController->resetVideoAreaForReconnect();
        else
            mMainViewController->resetVideoArea();
    }
    if (status == LOGIN_STATUS_RECONNECTING && mMVFooterView) mMVFooterView->setReconnectLable();
    if (status == LOGIN_STATUS_LOGGED_IN) {
        processLogout(false);
        initVariables();
    } else {
        processLogout(true);
    }
}

void StartViewController::leaveForNewLaunch() {
    // A login or a reconnect under way ends where it is and shows nothing,
    // and nothing the room's core still sends reaches a window.
    mLoginManager->cancelLogins();
    mLoginManager->dropRoomEvents();
    // Before the room's state is cleared (the category with it): a sender of
    // a many-meeting room leaves its slot to the others.
    mLoginManager->sendStopForManyMtg();
    if (mLoginManager->status() == LOGIN_STATUS_LOGGED_IN) {
        resetViews();
        mLoginManager->resetAll();
        return;
    }
    // The windows a reconnect keeps go too: the next room starts empty. The
    // login's own state is cleared by the next login, once the attempt given
    // up has let go of it.
    releaseManyMtgControls();
    if (mMainViewController) mMainViewController->resetVideoArea();
    processLogout(false);
    initVariables();
}

void StartViewController::initVariables() {
    mDocshareWindowRect = mListWindowRect = mTextBoxRect = mMessageRect = QRectF();
    mbStartupAP = false;
}

// Quitting gives up a running login and waits (bounded) for the logout and
// the recorders to finish writing, so that no recording or saved file is cut
// short. The main thread never waits for the login itself: the login may be
// waiting for the main thread (the camera set-up, the update alert).
void StartViewController::terminateApplication() {
    if (terminating_) return;
    terminating_ = true;
    // No login may run on while the program ends (nor make a recorder meanwhile).
    mLoginManager->cancelLogins();
    if (mLoginManager->isLoginQueueBusy()) {
        mLoginManager->whenLoginQueueIdle(this, [this] { finishTermination(); });
        mainQueue().after(kLoginQuitWait, this, [this] { finishTermination(); });
        return;
    }
    finishTermination();
}

void StartViewController::finishTermination() {
    if (terminationFinished_) return;
    terminationFinished_ = true;
    // A login that did not end in time is left behind (prepareForExit).
    if (!mLoginManager->isLoginQueueBusy()) {
        // The recordings were stopped by the teardown; their files are still being written.
        if (const auto rec = mLoginManager->recordingManagerRef()) rec->waitUntilFinished(kQuitWait);
        if (mLoginManager->status() != LOGIN_STATUS_IDLE) mLoginManager->logout(false);
    }
    writeLog(StringWithFormat(QStringLiteral("%@ was terminated."), MainBundle::name()));
    services_.terminate();
}

bool StartViewController::prepareForExit() {
    mLoginManager->cancelLogins();
    // A quit that already gave the login its time does not give it more.
    const bool ended = !mLoginManager->isLoginQueueBusy() ||
                       (!terminationFinished_ && mLoginManager->waitForLoginQueue(kLoginQuitWait));
    if (!ended) writeLog(QStringLiteral("The login did not end in time; the program ends without it."));
    // The event loop may have ended before the quit finished (or without one:
    // the last window closed, the session's signal).
    finishTermination();
    return ended;
}

// ---- Window ----

void StartViewController::windowWillClose(Window* window) {
    if (window != window_ || mLoginManager->status() != LOGIN_STATUS_LOGGED_IN) return;
    processLogout(false);
    terminateApplication();
}

void StartViewController::windowDidResize(Window*) {
    if (mMainViewController) mMainViewController->resizeMainView();
}

// ---- Header commands ----

bool StartViewController::isSpeaker() const {
    const auto list = mLoginManager->userListInfo();
    const auto speakers = list ? list->speakerList() : std::nullopt;
    if (!speakers) return false;
    const QString me = mLoginManager->myInfo()->userId();
    return std::any_of(speakers->begin(), speakers->end(),
                       [&](const SpeakerInfoRef& s) { return s->userId() == me; });
}

int64_t StartViewController::getLoginManagerStatus() {
    return mLoginManager->status();
}

bool StartViewController::getIsMainUserStatusLogin() {
    // While the room owner's speech is known (the owner has the floor).
    return mLoginManager && mLoginManager->isMainUserStatusLogin();
}

void StartViewController::onClickFunctionMenu(int tag) {
    if (mLoginManager->status() != LOGIN_STATUS_LOGGED_IN) return;
    switch (tag) {
        case HEADER_TAG_SETTINGS:
            services_.windows->launchSettingWindow();
            break;
        case HEADER_TAG_USER_LIST:
            services_.windows->launchListWindow();
            break;
        case HEADER_TAG_DOC_SHARE: {
            const UserInfoRef me = mLoginManager->myInfo();
            const bool listener = mLoginManager->iRoomCategory() == 1 &&
                                  mLoginManager->ownerIdStr() != me->userId() && !isSpeaker();
            if (listener) {
                CommonAlert::sharedInstance().showWarningAlert(
                    QStringLiteral("alert_id_no_permission_to_start"),
                    LocalizedString("dfERROR_DONTHAVEPERMIT"), window_->frame());
            } else {
                services_.windows->startDocShare();
            }
            break;
        }
        case HEADER_TAG_TEXT_BOX:
            launchTextBoxWindow();
            break;
        case HEADER_TAG_MESSAGE:
            launchMessageWindow(std::nullopt);
            break;
        case HEADER_TAG_AP_SHARE:
            services_.windows->launchAPShareWindow();
            break;
        case HEADER_TAG_HELP:
            showHelp();
            break;
        case HEADER_TAG_EXIT:
            leaveConfRoom();
            break;
        default:
            break;
    }
}
