// Local recording as the conference window sees it: the record button of a
// tile, the pictures handed to the recordings, the automatic recording of a
// speaker's new tile, the marks on a recorded tile, the status-bar menu of
// the running recordings and the recording errors. The recordings themselves
// are the login's recording manager's.

#include <QGuiApplication>
#include <QScreen>

#include "conference/StartViewController.h"
#include "media/CameraSettings.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "services/QuorixUtils.h"
#include "tiles/CameraView.h"
#include "tiles/VideoView.h"
#include "ui/CommonAlert.h"

namespace {

// Matched against the fileType and targetType arguments of onStartRecording and onStopRecording.
constexpr int kFileTypeAudio = 2;
constexpr int kTargetSelf = 0;
constexpr int kTargetOther = 3;

// A missing, empty or non-numeric value counts as 0. For example, " 2 " gives 2 and "abc" gives 0.
int configInt(const QVariantMap& config, const char* key) {
    const QString text = config.value(QString::fromUtf8(key)).toString();
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The own camera starts or stops handing its pictures to the recording on a
// queue of its own, so the window never waits for the capture thread.
void recMyVideoOnOwnQueue(CameraView* camera, bool on) {
    if (camera == nullptr) return;
    // The guard makes the queued task do nothing if the camera view was deleted before the task
    // runs.
    QPointer<CameraView> guarded(camera);
    DispatchQueue::createSerial("com.quorix.rec.myVideo")->async([guarded, on] {
        if (CameraView* view = guarded.data()) view->recMyVideo(on);
    });
}

}  // namespace

// The own user's id maps to the own camera view; any other id goes to the video area. Returns null
// without a login or a video area.
VideoView* StartViewController::recordingTargetView(const QString& userId) {
    if (mLoginManager == nullptr) return nullptr;
    const UserInfoRef me = mLoginManager->myInfo();
    if (me != nullptr && me->userId() == userId) return ownCameraView();
    MainViewController* area = mainViewController();
    return area != nullptr ? area->getRecordingTargetView(userId) : nullptr;
}

void StartViewController::dispRecordingMenu(const UserInfoRef& user) {
    if (mLoginManager == nullptr || user == nullptr) return;
    const std::shared_ptr<LoginRecordingManager> recording = mLoginManager->recordingManagerRef();
    if (!recording) return;
    VideoView* view = recordingTargetView(user->userId());
    // Without a tile, an empty QSize is passed.
    const QSize pixels = view != nullptr ? view->getPixelSize() : QSize();
    const bool oneUser = QuorixUtils::IsSystemEnableFunc(QStringLiteral("MODE_MANY_MTG_REC_ONEUSER"),
                                                         mLoginManager->configDataDict());
    recording->dispRecordingMenu(user->userId(), user->userName(), window_, pixels,
                                 mLoginManager->iRoomCategory(), mLoginManager->isSpeaker(), oneUser);
}

void StartViewController::recordMyVideo(const QImage& picture) {
    if (mLoginManager == nullptr) return;
    // Frames are dropped while there is no login or recording manager.
    if (const auto recording = mLoginManager->recordingManagerRef()) recording->onMyVideo(picture);
}

void StartViewController::recordOtherVideo(const QImage& picture, const QString& userId) {
    if (mLoginManager == nullptr) return;
    if (const auto recording = mLoginManager->recordingManagerRef()) recording->onOtherVideo(picture, userId);
}

// Returns the automatic-recording mode, or 0 for none. A nonzero
// MODE_AUTO_SAVE_REC_ONLY_NORMALUSER takes priority over MODE_AUTO_SAVE_REC. For example, with "0"
// and "2" the result is 2; with "1" and the speaker "/abc" it is 0. The mode is returned only if
// the manager accepts one more automatic recording.
int StartViewController::checkIsAutoRecVideo(const SpeakerInfoRef& speaker) {
    if (mLoginManager == nullptr || speaker == nullptr) return 0;
    const std::shared_ptr<LoginRecordingManager> recording = mLoginManager->recordingManagerRef();
    // A full count ends the check before the config is read.
    if (!recording || recording->isMaxAutoRecOtherVideoCount()) return 0;
    const QVariantMap config = mLoginManager->configDataDict();
    const int onlyNormal = configInt(config, "MODE_AUTO_SAVE_REC_ONLY_NORMALUSER");
    int mode = 0;
    if (onlyNormal != 0) {
        // One-time users (ids beginning with "/") are never recorded automatically then.
        if (speaker->userId().startsWith(u'/')) return 0;
        mode = onlyNormal;
    } else {
        mode = configInt(config, "MODE_AUTO_SAVE_REC");
        if (mode == 0) return 0;
    }
    // This call reserves the count; the recording itself starts later in
    // onStartAutoSaveRecordingOfOtherVideo, with the returned mode.
    return recording->setAutoRecStartOtherVideoCount(mode, true) ? mode : 0;
}

void StartViewController::onStartAutoSaveRecordingOfOtherVideo(int mode, const SpeakerInfoRef& speaker,
                                                               int width, int height) {
    if (mLoginManager == nullptr || speaker == nullptr) return;
    const std::shared_ptr<LoginRecordingManager> recording = mLoginManager->recordingManagerRef();
    if (!recording) return;
    // A missing CLASSNAME gives an empty room name.
    const QString roomName = mLoginManager->configDataDict().value(QStringLiteral("CLASSNAME")).toString();
    recording->startAutoSaveRecording(mode, speaker->userId(), speaker->userName(), roomName, width, height,
                                      recording->getTimerCountVal());
}

void StartViewController::startAutoRecordingAtEntry() {
    // No automatic recording is started while the login is reconnecting.
    if (mLoginManager == nullptr || mLoginManager->status() == LOGIN_STATUS_RECONNECTING) return;
    const std::shared_ptr<LoginRecordingManager> recording = mLoginManager->recordingManagerRef();
    const UserInfoRef me = mLoginManager->myInfo();
    if (!recording || me == nullptr) return;
    AutoRecordingRoom room;
    room.confDict = mLoginManager->configDataDict();
    room.myUserId = me->userId();
    room.roomCategory = mLoginManager->iRoomCategory();
    room.isWebinar = mLoginManager->isWebinar();
    room.cameraSize = QSize(CameraSettings::getWidth(2), CameraSettings::getHeight(2));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Physical pixels are the logical geometry times the device pixel ratio: 1440×900 at 2.0
        // gives 2880×1800. Without a primary screen the size stays an empty QSize.
        const qreal scale = screen->devicePixelRatio();
        room.screenPixels =
            QSize(int(screen->geometry().width() * scale), int(screen->geometry().height() * scale));
    }
    const std::optional<AutoRecording> start = autoSaveRecording(room);
    // autoSaveRecording decides the mode and size; an empty result means the own user is not
    // recorded on entry.
    if (!start) return;
    recording->startAutoSaveRecording(start->mode, me->userId(), me->userName(),
                                      room.confDict.value(QStringLiteral("CLASSNAME")).toString(),
                                      start->width, start->height, recording->getTimerCountVal());
}

void StartViewController::settingTimeRecCheck(bool on) {
    if (mLoginManager == nullptr) return;
    if (const auto recording = mLoginManager->recordingManagerRef()) recording->setIsEnableTimeStamp(on);
}

void StartViewController::onStartRecording(const std::shared_ptr<RecordingInfo>& info, int fileType,
                                           int targetType) {
    const QString userId = services_.windows->recordingUserId(info);
    if (VideoView* view = recordingTargetView(userId)) {
        // The tile's record option stays disabled while a recording runs, and onStopRecording
        // enables it again. Audio recordings only toggle this option.
        view->changeOptionStatus(VIDEO_OPTION_RECORD, false);
        if (targetType == kTargetOther && fileType != kFileTypeAudio) view->setStartedRecord(true);
        if (targetType == kTargetSelf && fileType != kFileTypeAudio) {
            recMyVideoOnOwnQueue(qobject_cast<CameraView*>(view), true);
            // With the camera off the recording shows the camera-off picture.
            if (!mLoginManager->isCameraOn())
                if (const auto recording = mLoginManager->recordingManagerRef())
                    recording->setCameraOffForRec(true);
        }
    }
    // Also a recording of a user without a tile is listed in the menu.
    if (const auto recording = mLoginManager != nullptr ? mLoginManager->recordingManagerRef() : nullptr)
        services_.windows->reloadRecordingMenu(recording->recordings(),
                                               [this](std::int64_t tag) { stopRecordingFromMenu(tag); });
}

void StartViewController::onStopRecording(const std::shared_ptr<RecordingInfo>& info, int /*fileType*/,
                                          int targetType) {
    VideoView* view = recordingTargetView(services_.windows->recordingUserId(info));
    if (view == nullptr) return;
    // A stop on an other-user target clears the started mark whatever the file type.
    if (targetType == kTargetOther) view->setStartedRecord(false);
    if (targetType == kTargetSelf) recMyVideoOnOwnQueue(qobject_cast<CameraView*>(view), false);
    view->changeOptionStatus(VIDEO_OPTION_RECORD, true);
}

void StartViewController::updateRecSystemMenu() {
    // Runs on the main queue. The menu is rebuilt from the recordings still running, or hidden
    // when none is left.
    mainQueue().async(this, [this] {
        const auto recording = mLoginManager != nullptr ? mLoginManager->recordingManagerRef() : nullptr;
        const auto running =
            recording ? recording->recordings() : std::vector<std::shared_ptr<RecordingInfo>>{};
        if (!running.empty())
            services_.windows->reloadRecordingMenu(running,
                                                   [this](std::int64_t tag) { stopRecordingFromMenu(tag); });
        else
            services_.windows->hideRecordingMenu();
        // Every stop is told, also while other recordings go on.
        CommonAlert::sharedInstance().showInformationAlert(
            QStringLiteral("alert_id_recording_stop"), LocalizedString("dfRECORD_MSG_STOP"), nullptr, nullptr,
            window_ != nullptr ? window_->frame() : QRectF());
    });
}

void StartViewController::stopRecordingFromMenu(std::int64_t tag) {
    if (mLoginManager == nullptr) return;
    // Does nothing without a login or recording manager.
    if (const auto recording = mLoginManager->recordingManagerRef()) recording->stopRecordingFromMenu(tag);
}

void StartViewController::onRecordingError(const QString& error) {
    // The description, then the failure reason and the recovery suggestion,
    // which the writer's errors do not have.
    onRecordingErrorStr(StringWithFormat("%@ %@ %@", error, QString(), QString()),
                        LocalizedString("dfRECORD_END_ERR"), 0);
}

void StartViewController::onRecordingErrorStr(const QString& message, const QString& title, int alertType) {
    // Queued on the main queue, so it can be called from any thread. An empty title shows the
    // alert without a title.
    mainQueue().async(this, [this, message, title, alertType] {
        // Alert type 1 is the missing screen-recording permission; the
        // desktop's screen capture asks for it itself, so its button only
        // closes the alert.
        const std::optional<QString> button =
            alertType == 1 ? std::optional<QString>(LocalizedString("dfOPEN_SYSTEM_PREFERENCE_SCREENCAPTURE"))
                           : std::nullopt;
        CommonAlert::sharedInstance().showModalAlert(
            this, title.isEmpty() ? std::nullopt : std::optional<QString>(title), message, button);
    });
}
