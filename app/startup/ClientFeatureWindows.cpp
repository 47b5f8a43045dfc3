/*
 * Implements the hub between the conference window's controller and the feature helpers. The
 * constructor gives each helper lambdas that read controller_ when called, so they follow
 * setController without being rebuilt. Most methods forward to controller_ or a helper and do
 * nothing while controller_ is null. It owns the settings window, the permission-set window, the
 * recording status menu and the webinar sharing placeholder, each made on first use and dropped by
 * its close path or the destructor. loginManagerCreated and loginManagerWillBeDestroyed attach and
 * detach a login's remote settings and permission view, so they must bracket each login's life.
 */
#include "startup/ClientFeatureWindows.h"

#include <QGuiApplication>
#include <QScreen>

#include "appshare/APShareClient.h"
#include "appshare/APShareClientLoginDelegate.h"
#include "conference/FeatureWindowPlacement.h"
#include "media/CameraSettings.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "services/DataSaveManager.h"
#include "ui/CommonAlert.h"

namespace {

bool clientFeatureWindowsConfigYes(const QVariantMap& config, const char* key) {
    // Only the exact string "Y" counts; "y", "N" or a missing key give false.
    return config.value(QString::fromLatin1(key)).toString() == QStringLiteral("Y");
}

int clientFeatureWindowsConfigInt(const QVariantMap& config, const char* key, int fallback) {
    const QVariant value = config.value(QString::fromLatin1(key));
    // The fallback is used only for a missing key; a present value that is not a number becomes 0,
    // so "abc" gives 0, not the fallback.
    return value.isValid() ? value.toString().toInt() : fallback;
}

}  // namespace

ClientFeatureWindows::ClientFeatureWindows()
    : chat_(std::make_unique<ChatWindows>([this] { return controller_; })),
      remoteStg_(std::make_unique<RemoteStgWindows>(
          [this] { return controller_ ? controller_->loginManager() : nullptr; },
          [this] {
              // With no controller or no window yet, the helper gets an empty rectangle.
              return controller_ && controller_->window() ? controller_->window()->frame() : QRectF();
          })),
      docShare_(std::make_unique<DocShareWindows>([this] { return controller_; })),
      participants_(std::make_unique<ParticipantWindows>([this] { return controller_; })),
      questionnaire_(std::make_unique<QuestionnaireWindows>([this] { return controller_; })) {}

void ClientFeatureWindows::closeConferenceWindows(bool keepForReconnect) {
    chat_->closeConferenceWindows(keepForReconnect);
    // The document window belongs to the room: it stays through a reconnect only.
    if (!keepForReconnect) docShare_->stopDocShareWindow();
    // Questionnaire and remote-setting windows close in both cases; only the document window and
    // the pending confirm alert depend on keepForReconnect.
    questionnaire_->closeAll();
    remoteStg_->closeAll();
    // A request of the room that is left is refused, not answered in the next room.
    if (!keepForReconnect) remoteStg_->closeConfirmAlert();
    // The permission window closes even when the room is kept for a reconnect.
    closePermissionSetWindow();
}

std::shared_ptr<ConferenceAPShareViewer> ClientFeatureWindows::makeAPShareClient(
    bool isWebinar, LoginManager* login, APShareClientViewAction* viewAction) {
    // Without a login no viewer is made, and the caller gets null.
    if (!login) return nullptr;
    return APShareClient::make(isWebinar, std::make_unique<APShareClientLoginDelegate>(login), viewAction);
}

void ClientFeatureWindows::launchAPShareWindow() {
    if (controller_) controller_->launchAPShareWindow();
}

bool ClientFeatureWindows::hasAPShareSharer() const {
    return controller_ && controller_->apShareServer() != nullptr;
}

bool ClientFeatureWindows::hasAPShareViewer() const {
    return controller_ && controller_->apShareClient() != nullptr;
}

void ClientFeatureWindows::changeOperationRequestStatus(bool enable) {
    if (const auto viewer = controller_ ? controller_->apShareClient() : nullptr)
        viewer->changeOperationRequestStatus(enable ? 1 : 0);
}

QWidget* ClientFeatureWindows::webinarTextBoxView() const {
    // When the text box has its own window, null is returned so the pane does not take a view that
    // already lives in that window.
    return chat_->textBoxWindow() == nullptr ? chat_->textBoxView() : nullptr;
}

void ClientFeatureWindows::reloadWebinarTextBox() {
    // The reload is skipped while the text box is in its own window.
    if (TextBoxViewController* view = chat_->textBoxView(); view && chat_->textBoxWindow() == nullptr)
        view->reloadUI(true);
}

void ClientFeatureWindows::checkOperatorRequester(const QString& userId, const QString& userName) {
    if (auto sharer = controller_ ? controller_->apShareServer() : nullptr)
        sharer->checkOperatorRequester(userId, userName);
}

void ClientFeatureWindows::stopAPShare(const std::optional<QString>& message) {
    if (controller_) controller_->stopAPShare(true, message);
}

void ClientFeatureWindows::cancelAPShareRequest() {
    if (controller_) controller_->cancelAPShareRequest();
}

// ---- The webinar layout's sharing pane ----

QWidget* ClientFeatureWindows::launchSharingPlaceholder(bool started) {
    if (!sharingPlaceholder_) sharingPlaceholder_ = std::make_unique<APShareDummyViewController>();
    LoginManager* login = controller_ ? controller_->loginManager() : nullptr;
    // With no controller or login the status is 0, which always gives the stop string.
    const int64_t status = login ? login->apShareStatus() : 0;
    // "Sharing" only while the own share has got beyond its request.
    const bool sharing = started && status != 0 && status != 1;
    sharingPlaceholder_->setAPStatusString(sharing ? LocalizedString("dfWEBINAR_AP_STATUS_START")
                                                   : LocalizedString("dfWEBINAR_AP_STATUS_STOP"));
    return sharingPlaceholder_->view();
}

QWidget* ClientFeatureWindows::webinarSharingView(bool ownShare) {
    // The own share always gets the placeholder with started false, that is the stop string.
    if (ownShare) return launchSharingPlaceholder(false);
    LoginManager* login = controller_ ? controller_->loginManager() : nullptr;
    const auto viewer = controller_ ? controller_->apShareClient() : nullptr;
    // The watched share's view is used only while the status is viewing and the viewer returns a
    // view; otherwise the placeholder shows with started true.
    if (viewer && login && login->apShareStatus() == AS_STATUS_VIEWING) {
        if (QWidget* view = viewer->getAPShareViewForWebinar()) return view;
    }
    return launchSharingPlaceholder(true);
}

bool ClientFeatureWindows::hasAPShareWebinarView() const {
    // An existing placeholder counts as a webinar view even when no share is running.
    if (sharingPlaceholder_) return true;
    const auto viewer = controller_ ? controller_->apShareClient() : nullptr;
    return viewer && viewer->getAPShareViewForWebinar() != nullptr;
}

void ClientFeatureWindows::releaseWebinarSharingPlaceholder() {
    if (!sharingPlaceholder_) return;
    // The view is taken out of its pane before its controller is reset.
    if (QWidget* view = sharingPlaceholder_->view()) view->setParent(nullptr);
    sharingPlaceholder_.reset();
}

void ClientFeatureWindows::closeAPShareForWebinar() {
    if (auto sharer = controller_ ? controller_->apShareServer() : nullptr) sharer->forceStopAPShare();
    releaseWebinarSharingPlaceholder();
    // Any open share-request alert is hidden along with the share.
    CommonAlert::sharedInstance().hideNormalAlert(QStringLiteral("alert_id_as_request"));
}

ClientFeatureWindows::~ClientFeatureWindows() {
    // The QPointer yields null if the window is already gone, and deleting null does nothing.
    delete settingWindow_.data();
    if (permissionWindow_) {
        // The delegate is cleared first, so nothing the window reports while being deleted reaches
        // this object.
        permissionWindow_->setDelegate(nullptr);
        delete permissionWindow_.data();
    }
}

// ---- Remote settings and permissions ----

void ClientFeatureWindows::loginManagerCreated(LoginManager& login) {
    remoteStg_->attach(login);
    // Only a permission manager of this concrete type gets the view interface; any other kind is
    // left alone.
    if (auto* p = dynamic_cast<PermissionManager*>(login.permissionManager())) p->setViewInterface(this);
}

void ClientFeatureWindows::loginManagerWillBeDestroyed(LoginManager& login) {
    remoteStg_->detach(login);
    if (auto* p = dynamic_cast<PermissionManager*>(login.permissionManager())) p->setViewInterface(nullptr);
}

PermissionManager* ClientFeatureWindows::permissionManager() const {
    LoginManager* login = controller_ ? controller_->loginManager() : nullptr;
    return login ? dynamic_cast<PermissionManager*>(login->permissionManager()) : nullptr;
}

void ClientFeatureWindows::launchUserPermissionSetWindow(bool showAlert) {
    PermissionManager* permissions = permissionManager();
    if (!permissions) return;
    const PermissionDataRef me = permissions->permissionInfo().myInfo();
    // With no own entry or no item the user may change, no window opens, and the warning shows
    // only when asked.
    if (!me || me->getEnableCount() <= 0) {
        if (showAlert)
            CommonAlert::sharedInstance().showWarningAlert(
                QStringLiteral("alert_id_no_item_to_set"), LocalizedString("dfUSER_PERMISSION_ALERT_NO_ITEM"),
                controller_ && controller_->window() ? controller_->window()->frame() : QRectF());
        return;
    }
    if (!permissionWindow_) {
        // controller_ is non-null here, because permissionManager() returns non-null only through
        // it.
        LoginManager* login = controller_->loginManager();
        permissionWindow_ =
            new PermissionSetWindowController(&permissions->permissionInfo(), login->configDataDict());
        permissionWindow_->setDelegate(this);
    }
    // An already open window is shown, raised and activated instead of being made again.
    permissionWindow_->show();
    permissionWindow_->raise();
    permissionWindow_->activateWindow();
}

void ClientFeatureWindows::closePermissionSetWindow() {
    if (permissionWindow_) permissionWindow_->close();
}

void ClientFeatureWindows::onPermissionChange(const QString&, const std::map<int, bool>& changeItems) {
    if (controller_) controller_->onPermissionChange(changeItems);
}

void ClientFeatureWindows::sendPermissionChangeReq(const PermissionDataList& list) {
    if (PermissionManager* permissions = permissionManager()) permissions->sendChangePermissionWithList(list);
}

void ClientFeatureWindows::onClosePermissionSetWindow(PermissionSetWindowController* window) {
    // The pointer is cleared only when it names this window, and deleteLater defers the deletion
    // until the window's own call has returned.
    if (permissionWindow_ == window) permissionWindow_ = nullptr;
    window->deleteLater();
}

SettingWindowParams ClientFeatureWindows::settingParams(const LoginManager* login) {
    SettingWindowParams p;
    // Without a primary screen an empty 0-by-0 rectangle is passed to settingsOrigin.
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    p.origin = FeatureWindowPlacement::settingsOrigin(screen.width(), screen.height());
    // The saved devices are defaults, replaced below by the login's current devices when it has
    // them.
    p.currentInDevUid = DataSaveManager::loadAudioDevice(false);
    p.currentOutDevUid = DataSaveManager::loadAudioDevice(true);
    // Before any login, only the origin and the saved devices are filled in.
    if (!login) return p;
    const QVariantMap config = login->configDataDict();
    p.dsDefaultUrl = login->getDocShareDefaultUrl().value_or(QString());
    if (const LoginAudioManager* audio = login->audioManager()) {
        // The entries keep their kind: the system entry must stay the system entry.
        const AudioInfo info = audio->audioInfo();
        p.inputDevices = info.inputDevices;
        p.outputDevices = info.outputDevices;
        if (info.currentInputDeviceUid) p.currentInDevUid = info.currentInputDeviceUid;
        if (info.currentOutputDeviceUid) p.currentOutDevUid = info.currentOutputDeviceUid;
    }
    p.isHDMode = clientFeatureWindowsConfigYes(config, "HDMODE");
    p.isShowDocShareTab = clientFeatureWindowsConfigYes(config, "DOCSHAREMODE");
    p.roomCategory = login->iRoomCategory();
    // The notify button needs a webinar and both configuration keys set to "Y".
    p.isShowNotifyChatBtn = login->isWebinar() &&
                            clientFeatureWindowsConfigYes(config, "MODE_WEBINAR_TEXTBOX_NOTIFY") &&
                            clientFeatureWindowsConfigYes(config, "MODE_WEBINAR_TEXTBOX_NOTIFY_SETTING");
    p.isShowRecordTab = clientFeatureWindowsConfigYes(config, "RECORDING");
    p.recordingMaxTime = FeatureWindowPlacement::recordingMaxTime(config);
    p.isShowRecordTimeStamp = clientFeatureWindowsConfigYes(config, "MODE_RECORDING_TIMEREC_INFO");
    p.recordingTimeRecDefaultCheck =
        clientFeatureWindowsConfigInt(config, "MODE_RECORDING_TIMEREC_DEFAULT_CHECK", 0);
    if (p.isShowRecordTab) {
        // The time-stamp state is read only when the recording tab shows and a recording manager
        // exists; otherwise it keeps its default.
        if (const auto recording = login->recordingManagerRef()) p.isRecTimeStamp = recording->isEnableTimeStamp();
    }
    p.isBgBlur = clientFeatureWindowsConfigYes(config, "MODE_BG_BLUR");
    return p;
}

void ClientFeatureWindows::launchSettingWindow() {
    if (settingWindow_) {
        // The open window keeps its edits; its parameters are not rebuilt.
        settingWindow_->showWindow();
        return;
    }
    LoginManager* login = controller_ ? controller_->loginManager() : nullptr;
    // An idle login counts the same as no login here: the camera lists are prepared from its
    // configuration or an empty map.
    if (!login || login->status() == LOGIN_STATUS_IDLE) {
        // Outside a conference the video page still needs its lists.
        CameraSettings::initCameraSettings(login ? login->configDataDict() : QVariantMap());
    }
    settingWindow_ = new SettingWindowController(settingParams(login), this, this);
    settingWindow_->showWindow();
}

void ClientFeatureWindows::closeSettingWindow() {
    if (settingWindow_) settingWindow_->close();
}

void ClientFeatureWindows::closeSettingWindow(int reason) {
    if (reason == SETTING_CLOSE_CLOSING) {
        // A window that is closing itself is only forgotten and deleted later; the controller is
        // not told.
        if (settingWindow_) settingWindow_->deleteLater();
        settingWindow_ = nullptr;
        return;
    }
    if (controller_) {
        controller_->closeSettingWindow(reason);  // closes this window, then retries or ends a failed login
    } else {
        // Without a controller the window is closed directly.
        closeSettingWindow();
    }
}

void ClientFeatureWindows::changeAudioSettings(const std::optional<AudioDeviceInfo>& input,
                                               const std::optional<AudioDeviceInfo>& output,
                                               std::int64_t echoCancelMode, std::int64_t noiseReductionMode) {
    if (controller_) controller_->changeAudioSettings(input, output, echoCancelMode, noiseReductionMode);
}

void ClientFeatureWindows::changeVideoSettings(QSize size, int frameRate,
                                               const std::optional<CaptureDevice>& device) {
    // Also the camera a later login opens (the running camera stores it when it switches).
    if (device) UserDefaults::standard().setString(QStringLiteral("KeySelectedDeviceID"), device->uniqueID);
    if (controller_)
        controller_->changeVideoSettings(size, frameRate,
                                         device ? std::optional<QString>(device->uniqueID) : std::nullopt);
}

void ClientFeatureWindows::changeVideoBg(int mode, const std::optional<QByteArray>& imgData) {
    // The conference window stores the mode and applies it to the own camera.
    if (controller_) controller_->changeVideoBg(mode, imgData);
}

void ClientFeatureWindows::selectedCustomImgData(std::function<void(const QByteArray&)> handler) {
    if (!controller_) return;
    // The same chooser as the own tile's menu; a file that cannot be read hands nothing to the window.
    controller_->selectedCustomImgData(
        [handler = std::move(handler)](const std::optional<QByteArray>& bytes) {
            // The handler runs only when bytes came back and a handler was given.
            if (bytes && handler) handler(*bytes);
        });
}

void ClientFeatureWindows::settingTimeRecCheck(bool on) {
    if (controller_) controller_->settingTimeRecCheck(on);
}

// ---- The status-bar menu of the running recordings ----

void ClientFeatureWindows::reloadRecordingMenu(const std::vector<std::shared_ptr<RecordingInfo>>& recordings,
                                               std::function<void(std::int64_t tag)> stop) {
    // Each reload replaces the stop callback, so a later menu choice uses the newest one.
    recordingStop_ = std::move(stop);
    if (!recordingMenu_) {
        recordingMenu_ = std::make_unique<RecordingSystemMenu>();
        recordingMenu_->setRecordingSystemMenuDelegate(this);
    }
    // The menu and its delegate are set up once, and later calls only reload the list.
    recordingMenu_->reloadMenu(recordings);
}

void ClientFeatureWindows::hideRecordingMenu() {
    if (recordingMenu_) recordingMenu_->hidden();
}

QString ClientFeatureWindows::recordingUserId(const std::shared_ptr<RecordingInfo>& recording) const {
    // A null recording gives an empty id.
    return recording ? recording->userId() : QString();
}

void ClientFeatureWindows::stopRecordingFromMenu(std::int64_t tag) {
    // Nothing happens if no reload has yet supplied a stop callback.
    if (recordingStop_) recordingStop_(tag);
}

void ClientFeatureWindows::remove() {
    // Called from the menu's own hidden(): it goes once that has returned.
    if (recordingMenu_) recordingMenu_.release()->deleteLater();
}
