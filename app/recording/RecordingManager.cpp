/*
 * Keeps the list of active recordings in recordingArray_ under lock_, starts a recorder for each
 * through the injected environment, routes video frames and audio samples to them, and stops them
 * on a user, menu, timer, capture or append-failure request. Delegate reports raised while lock_
 * is held are collected as Notices and sent only after the lock is released, so a delegate may
 * call back into the manager. Starts run on one-shot serial queues tracked weakly so the
 * destructor can drain them. A timed split stops the current file and continues on a new queue,
 * holding its place under the limit through reservedStarts_. Stopped recorders stay in finishing_
 * until their files are done, so waitUntilFinished can wait on them.
 */
#include "recording/RecordingManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "platform/UserDefaults.h"
#include "recording/RecordingMenuPanel.h"
#include "recording/RecordingSettingWindowController.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "ui/CommonAlert.h"

namespace {

// Levels passed to LogFileManager::write: 0 for errors, 1 for warnings, 2 for information.
constexpr int kRecordingManagerLogErr = 0;
constexpr int kLogWrn = 1;
constexpr int kRecordingManagerLogInf = 2;
// Limit on active plus reserved recordings, applied only while isFreeRecCount_ is false.
constexpr int kMaxRecordings = 2;
constexpr int kMaxPendingFrames = 3;  // video images waiting on a manager queue

void recordingManagerLogLine(const QString& text, int level) {
    LogFileManager::write(text, level, false);
}

// Only a bare "~" or a leading "~/" is expanded; for example "~/Documents/X" becomes the home path
// followed by "/Documents/X", and any other path is returned as given.
QString expandTilde(const QString& path) {
    if (path == u"~") return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/"))) return QDir::homePath() + path.mid(1);
    return path;
}

}  // namespace

// A report to the delegate, sent after the manager's lock is released.
struct RecordingManager::Notice {
    // Menu notices carry a null info and only trigger updateRecSystemMenu.
    enum Kind { Stop, Start, Menu } kind;
    RecordingInfoRef info;
    // True when the stopped recording was the only one left.
    bool isStopAudio = false;
};

// Video quality and AAC rate are clamped here; empty colour strings fall back to white text on
// black, and an empty auto-save folder falls back to a folder under ~/Documents.
RecordingManager::RecordingManager(const RecordingParams& p, RecordingManagerDelegate* delegate,
                                   RecordingEnvironment env)
    : isFreeRecCount_(p.param),
      isEnableTimeStamp_(p.isEnableTimeStamp),
      isRecDesktop_(p.isRecDesktop),
      isRecMp4_(p.isRecMp4),
      isRecVideoOnly_(p.isRecVideoOnly),
      videoQuality_(Rec::clampVideoQuality(p.configMp4VideoQuality)),
      aacKbps_(Rec::clampAacKbps(p.configMp4AacKbps)),
      confFpsDesktop_(p.confFpsDesktop),
      recDefaultFormat_(p.recDefaultFormat),
      recDefaultType_(p.recDefaultType),
      autoSaveDirPattern_(p.autoSaveDirPattern),
      autoSaveDir_(p.autoSaveDir.isEmpty() ? QStringLiteral("~/Documents/Quorix_AutoSave") : p.autoSaveDir),
      specifyDir_(p.configRecDirSpecify),
      timeRecColorOfString_(p.timeRecColorOfString.isEmpty() ? QColor(Qt::white)
                                                             : QColor(p.timeRecColorOfString)),
      timeRecColorOfBack_(p.timeRecColorOfBack.isEmpty() ? QColor(Qt::black) : QColor(p.timeRecColorOfBack)),
      myUserId_(p.myUserId),
      delegate_(delegate),
      env_(std::move(env)) {
    // clock and makeRecorder are always filled in, because later code calls them without checking
    // (feedAudio calls env_.clock(), startRecordingImpl calls env_.makeRecorder).
    if (!env_.clock) env_.clock = &monotonicNanoseconds;
    if (!env_.makeRecorder) {
        // Screen and clock are copied into the factory, so it never reads env_ when it runs.
        RecordingScreenCapture* screen = env_.screen;
        RecordingClock clock = env_.clock;
        env_.makeRecorder = [screen,
                             clock](const RecorderParams& params) -> std::shared_ptr<RecordingRecorder> {
            return FuncRecorder::create(params, clock, screen);
        };
    }
    if (!env_.runSavePanel)
        env_.runSavePanel = [](const RecordingChoiceParams& p,
                               QWidget* window) -> std::optional<RecordingPanelChoice> {
            RecordingMenuPanel panel(window);
            panel.dispRecordingMenuPanel(p, window);
            // A cancelled panel yields nullopt, and dispRecordingMenu then starts nothing.
            if (panel.exec() != QDialog::Accepted) return std::nullopt;
            return RecordingPanelChoice{panel.getSavePath(), panel.selectedFileType(),
                                        panel.selectedTarget()};
        };
    if (!env_.runStartSheet)
        env_.runStartSheet = [](const RecordingChoiceParams& p,
                                QWidget* window) -> std::optional<RecordingPanelChoice> {
            RecordingSettingWindowController sheet(p, window);
            // Any exec result other than 1 counts as a cancel.
            if (sheet.exec() != 1) return std::nullopt;
            return RecordingPanelChoice{sheet.getFileName(), sheet.selectedFileType(),
                                        sheet.selectedTarget()};
        };
    if (!env_.confirmOverwrite)
        env_.confirmOverwrite = [](const QString& path, QWidget* window) {
            QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::NoButton, window);
            box.setObjectName(QStringLiteral("recording_overwrite_alert"));
            box.setInformativeText(LocalizedFormat("dfRECORD_OVERWRITE", path));
            QPushButton* yes = box.addButton(LocalizedString("dfYES"), QMessageBox::AcceptRole);
            box.addButton(LocalizedString("dfNO"), QMessageBox::RejectRole);
            box.exec();
            // Only a click on the Yes button confirms; closing the box or pressing No returns
            // false.
            return box.clickedButton() == yes;
        };
    if (!env_.showAlert)
        env_.showAlert = [](const QString& message) {
            CommonAlert::sharedInstance().showModalAlert(nullptr, std::nullopt, message, std::nullopt);
        };
    // One serial queue per video source keeps each source's frames appended in arrival order.
    myVideoQueue_ = DispatchQueue::createSerial("com.quorix.rec.start.myVideo");
    otherVideoQueue_ = DispatchQueue::createSerial("com.quorix.rec.start.otherVideo");
}

// Queues are drained first so that no queued start can add a recording after stopAllRecording has
// cleared the list.
RecordingManager::~RecordingManager() {
    drainQueues();
    stopAllRecording();
    // Files still being finished report to nobody once the manager is gone.
    std::lock_guard lock(lock_);
    // Detaching the delegate stops finishing recorders from calling into a destroyed manager.
    for (auto& r : finishing_) r->setDelegate(nullptr);
}

QDateTime RecordingManager::now() const {
    // The env_.now hook, when set, supplies the time used for file and folder names.
    return env_.now ? env_.now() : QDateTime::currentDateTime();
}

// The list holds weak references, so it never keeps a queue alive itself; entries whose queue is
// gone are pruned before each new one is added.
std::shared_ptr<DispatchQueue> RecordingManager::newQueue(const char* label) {
    auto queue = DispatchQueue::createSerial(label);
    std::lock_guard lock(queuesMutex_);
    std::erase_if(oneShotQueues_, [](const auto& q) { return q.expired(); });
    oneShotQueues_.push_back(queue);
    return queue;
}

// Runs at most 8 rounds and returns early once no one-shot queue is alive; after the eighth round
// it returns even if some are.
void RecordingManager::drainQueues() {
    // Queues may start others (a split continues on a queue of its own), so repeat until none is left.
    for (int round = 0; round < 8; ++round) {
        std::vector<std::shared_ptr<DispatchQueue>> queues;
        {
            std::lock_guard lock(queuesMutex_);
            for (auto& weak : oneShotQueues_)
                if (auto q = weak.lock()) queues.push_back(q);
        }
        queues.push_back(myVideoQueue_);
        queues.push_back(otherVideoQueue_);
        // An empty sync task on each queue waits for the work queued on it before the call.
        for (auto& q : queues) q->sync([] {});
        std::lock_guard lock(queuesMutex_);
        std::erase_if(oneShotQueues_, [](const auto& q) { return q.expired(); });
        if (oneShotQueues_.empty()) return;
    }
}

// Must be called without lock_ held, since delegate callbacks may call back into the manager; the
// vector is emptied once all notices are sent.
void RecordingManager::emitNotices(std::vector<Notice>& notices) {
    if (!delegate_) return;
    for (auto& n : notices) {
        switch (n.kind) {
            case Notice::Stop:
                delegate_->onStopRecording(n.info, n.info->fileType(), n.info->targetType(), n.isStopAudio);
                break;
            case Notice::Start:
                delegate_->onStartRecording(n.info, n.info->fileType(), n.info->targetType());
                break;
            case Notice::Menu:
                delegate_->updateRecSystemMenu();
                break;
        }
    }
    notices.clear();
}

// Called with lock_ held. Recorders whose zero-wait check reports them finished are pruned first,
// so finishing_ does not keep growing with completed files.
void RecordingManager::giveUp(const RecordingInfoRef& info) {
    // The file is still being finished: keep the recorder for the quit wait.
    std::erase_if(finishing_,
                  [](const auto& r) { return r->waitUntilFinished(std::chrono::milliseconds(0)); });
    finishing_.push_back(info->recorder());
}

// ---------------------------------------------------------------- sizes and starts

QSize RecordingManager::recordingSize(std::int64_t target, bool isSelf, QSize tilePixels) const {
    Rec::SizeInput in;
    in.target = target;
    // When hooks are absent, the defaults are a 640x480 camera, a 1280x720 point screen and scale
    // 1.0; Rec::recordingSize combines them with the target and tile size.
    in.cameraSize = env_.cameraSize ? env_.cameraSize() : QSize(640, 480);
    in.screenPoints = env_.screenPoints ? env_.screenPoints() : QSize(1280, 720);
    in.screenScale = env_.screenScale ? env_.screenScale() : 1.0;
    in.isSelf = isSelf;
    in.tilePixels = tilePixels;
    in.isEnableTimeStamp = isEnableTimeStamp_.load();
    return Rec::recordingSize(in);
}

void RecordingManager::setResolutionAndCallStartRec(const QString& userId, const QString& userName,
                                                    const QString& savePath, std::int64_t fileType,
                                                    std::int64_t target, bool isSelf, QSize tilePixels) {
    // Runs on a fresh one-shot queue, so drainQueues waits for it. Arguments are captured by
    // value, the start is manual (autoRecMode 0, no room name) and the time limit comes from the
    // user defaults.
    newQueue("com.quorix.rec.start")->async([=, this] {
        const QSize size = recordingSize(target, isSelf, tilePixels);
        startRecording(userId, userName, savePath, fileType, target, size.width(), size.height(), 0,
                       QString(), getTimerCountVal());
    });
}

bool RecordingManager::startRecording(const QString& userId, const QString& userName, const QString& savePath,
                                      std::int64_t fileType, std::int64_t target, int width, int height,
                                      int autoRecMode, const QString& roomName, int timerCountVal) {
    return startRecordingImpl(userId, userName, savePath, fileType, target, width, height, autoRecMode,
                              roomName, timerCountVal, false);
}

// Pairs with the increments in autoStart and onDivideFileOf; it does nothing for a start that
// holds no reservation.
void RecordingManager::releaseReservation(bool reserved) {
    if (!reserved) return;
    std::lock_guard lock(lock_);
    --reservedStarts_;
}

bool RecordingManager::startRecordingImpl(const QString& userId, const QString& userName,
                                          const QString& savePath, std::int64_t fileType, std::int64_t target,
                                          int width, int height, int autoRecMode, const QString& roomName,
                                          int timerCountVal, bool reserved) {
    recordingManagerLogLine(
        StringWithFormat(QString::fromUtf8(kLogMsgRecordingBegin), userId, userName, savePath),
        kRecordingManagerLogInf);
    recordingManagerLogLine(
        StringWithFormat(QString::fromUtf8(kLogMsgRecordingInfo), width, height,
                         LogMessage::conversionRecordingTargetToString(static_cast<int>(target)),
                         LogMessage::conversionRecordingFileTypeToString(static_cast<int>(fileType))),
        kRecordingManagerLogInf);
    // The camera check covers only self targets that record video, so an audio-only self recording
    // skips it; a missing hook skips the check.
    if (target == Rec::REC_TARGET_SELF && fileType != Rec::REC_FILE_TYPE_AUDIO && env_.cameraAuthorized &&
        !env_.cameraAuthorized()) {
        recordingManagerLogLine(QString::fromUtf8(kLogMsgDenyAuthorCamera), kLogWrn);
        releaseReservation(reserved);
        if (delegate_)
            delegate_->onRecordingErrorStr(QStringLiteral("dfRECORD_PERMISSION_ERR_CAMERA"), std::nullopt, 0);
        return false;
    }
    // Screen permission is checked for conference and desktop targets whatever the file type.
    if ((target == Rec::REC_TARGET_CONF || target == Rec::REC_TARGET_DESKTOP) &&
        env_.screenRecordingAuthorized && !env_.screenRecordingAuthorized()) {
        recordingManagerLogLine(QString::fromUtf8(kLogMsgDenyAuthorScreenRecording), kLogWrn);
        releaseReservation(reserved);
        if (delegate_)
            delegate_->onRecordingErrorStr(QStringLiteral("dfRECORD_PERMISSION_ERR_SCREEN_RECORD"),
                                           std::nullopt, 1);
        return false;
    }
    RecorderParams params;
    params.filePath = savePath;
    params.fileType = fileType;
    // Maps the target to the recorder's numbering: desktop 2, conference 1, anything else 0.
    params.targetType = target == Rec::REC_TARGET_DESKTOP ? 2 : target == Rec::REC_TARGET_CONF ? 1 : 0;
    // The adjusted size goes to both the recorder and the RecordingInfo, so a split restarts with
    // the same size.
    const QSize size = Rec::evenSize(QSize(width, height));
    params.width = size.width();
    params.height = size.height();
    params.videoQuality = videoQuality_;
    params.aacKbps = aacKbps_;
    params.isEnableTimeStamp = isEnableTimeStamp_.load();
    params.timeRecColorOfString = timeRecColorOfString_;
    params.timeRecColorOfBack = timeRecColorOfBack_;
    params.timerCountVal = timerCountVal;
    std::shared_ptr<RecordingRecorder> recorder = env_.makeRecorder(params);
    // The factory may return null; the reservation is still released so the limit does not stay
    // taken.
    if (!recorder) {
        releaseReservation(reserved);
        // The screen went away since the check: the same answer as the check's.
        if (target == Rec::REC_TARGET_CONF || target == Rec::REC_TARGET_DESKTOP) {
            recordingManagerLogLine(QString::fromUtf8(kLogMsgDenyAuthorScreenRecording), kLogWrn);
            if (delegate_)
                delegate_->onRecordingErrorStr(QStringLiteral("dfRECORD_PERMISSION_ERR_SCREEN_RECORD"),
                                               std::nullopt, 1);
        }
        return false;
    }
    // Lets the manager receive the recorder's timer, split and error events.
    recorder->setDelegate(this);
    auto info = std::make_shared<RecordingInfo>(userId, userName, recorder, size.width(), size.height(),
                                                autoRecMode, roomName, fileType, target);
    {
        std::lock_guard lock(lock_);
        // Releasing the reservation and adding the recording in one locked step means the count
        // checked against the limit never drops in between.
        if (reserved) --reservedStarts_;
        recordingArray_.push_back(info);
    }
    // Sent directly rather than as a Notice, because no lock is held at this point.
    if (delegate_) delegate_->onStartRecording(info, fileType, target);
    return true;
}

// ---------------------------------------------------------------- stops

void RecordingManager::stopRecording(const QString& userId) {
    {
        std::lock_guard lock(lock_);
        // A second stop for a user whose stop is already running returns at once, for example when
        // an append failure arrives during a stop.
        if (std::find(stopProcessingUserArray_.begin(), stopProcessingUserArray_.end(), userId) !=
            stopProcessingUserArray_.end())
            return;
        stopProcessingUserArray_.push_back(userId);
    }
    recordingManagerLogLine(StringWithFormat(QString::fromUtf8(kLogMsgRecordingStop), userId),
                            kRecordingManagerLogInf);
    std::vector<Notice> notices;
    {
        std::lock_guard lock(lock_);
        // The count is taken before the erase, so n < 2 means this was the last recording and
        // isStopAudio is true.
        const std::size_t n = recordingArray_.size();
        auto it = std::find_if(recordingArray_.begin(), recordingArray_.end(),
                               [&userId](const auto& r) { return r->userId() == userId; });
        if (it != recordingArray_.end()) {
            RecordingInfoRef info = *it;
            notices.push_back({Notice::Stop, info, n < 2});
            info->recorder()->stop();
            // The recorder is kept in finishing_ while its file completes.
            giveUp(info);
            recordingArray_.erase(it);
            // subtractAutoCount takes no lock itself and relies on lock_ being held here.
            subtractAutoCount(info->autoRecMode());
            notices.push_back({Notice::Menu, nullptr});
        }
    }
    emitNotices(notices);
    std::lock_guard lock(lock_);
    // The user is released from the in-progress list whether or not a recording was found.
    std::erase(stopProcessingUserArray_, userId);
}

void RecordingManager::stopAllRecording() {
    std::vector<Notice> notices;
    {
        std::lock_guard lock(lock_);
        for (const auto& info : recordingArray_) {
            info->recorder()->stop();
            // isStopAudio is always true here, since every recording stops together.
            notices.push_back({Notice::Stop, info, true});
            giveUp(info);
        }
        // The counter is reset to zero rather than lowered once per recording.
        autoRecStartOtherVideoCount_ = 0;
        const bool any = !recordingArray_.empty();
        recordingArray_.clear();
        // The menu is refreshed only if something was actually stopped.
        if (any) {
            recordingManagerLogLine(QString::fromUtf8(kLogMsgRecordingAllStop), kRecordingManagerLogInf);
            notices.push_back({Notice::Menu, nullptr});
        }
    }
    emitNotices(notices);
}

// tag is an index into recordingArray_ at the time of the call; kStopAllTag stops everything and
// any out-of-range tag is ignored.
void RecordingManager::stopRecordingFromMenu(std::int64_t tag) {
    if (tag == Rec::kStopAllTag) {
        stopAllRecording();
        return;
    }
    std::vector<Notice> notices;
    {
        std::lock_guard lock(lock_);
        const std::size_t n = recordingArray_.size();
        if (tag < 0 || static_cast<std::size_t>(tag) >= n) return;
        RecordingInfoRef info = recordingArray_[static_cast<std::size_t>(tag)];
        notices.push_back({Notice::Stop, info, n < 2});
        info->recorder()->stop();
        giveUp(info);
        recordingArray_.erase(recordingArray_.begin() + tag);
        notices.push_back({Notice::Menu, nullptr});
        subtractAutoCount(info->autoRecMode());
    }
    emitNotices(notices);
}

bool RecordingManager::isRecordingUser(const QString& userId) const {
    std::lock_guard lock(lock_);
    return std::any_of(recordingArray_.begin(), recordingArray_.end(),
                       [&userId](const auto& r) { return r->userId() == userId; });
}

// ---------------------------------------------------------------- feeds

void RecordingManager::handleAppendResult(std::int64_t result, const RecordingInfoRef& info) {
    // Only REC_APPEND_FAILED acts; any other result leaves the recording running.
    if (result != Rec::REC_APPEND_FAILED) return;
    {
        std::lock_guard lock(lock_);
        if (std::find(stopProcessingUserArray_.begin(), stopProcessingUserArray_.end(), info->userId()) !=
            stopProcessingUserArray_.end())
            return;
    }
    // The recorder is marked as stop-processing before the stop; stopRecording repeats the
    // in-progress check under its own lock.
    info->recorder()->setIsStopProcessing(true);
    stopRecording(info->userId());
}

void RecordingManager::onMyVideo(const QImage& image) {
    // Once 3 frames are queued, new ones are dropped; the counter rises before queueing and falls
    // at the end of the task.
    if (image.isNull() || myVideoPending_.load() >= kMaxPendingFrames) return;  // the queue is behind: drop
    ++myVideoPending_;
    // A deep copy, so the caller may reuse its image once the call returns.
    const QImage copy = image.copy();
    myVideoQueue_->async([this, copy] {
        RecordingInfoRef target;
        {
            std::lock_guard lock(lock_);
            // Only the first self recording that includes video receives the frames.
            for (const auto& r : recordingArray_)
                if (r->targetType() == Rec::REC_TARGET_SELF && r->fileType() != Rec::REC_FILE_TYPE_AUDIO) {
                    target = r;
                    break;
                }
        }
        // The append runs outside lock_, so a failure can go through stopRecording, which takes
        // the lock.
        if (target) handleAppendResult(target->recorder()->onMyVideo(copy), target);
        --myVideoPending_;
    });
}

void RecordingManager::onOtherVideo(const QImage& image, const QString& userId) {
    if (image.isNull() || otherVideoPending_.load() >= kMaxPendingFrames) return;
    ++otherVideoPending_;
    const QImage copy = image.copy();
    otherVideoQueue_->async([this, copy, userId] {
        RecordingInfoRef target;
        {
            std::lock_guard lock(lock_);
            // Frames go to the first recording whose user id matches.
            for (const auto& r : recordingArray_)
                if (r->userId() == userId) {
                    target = r;
                    break;
                }
        }
        if (target) handleAppendResult(target->recorder()->onOtherVideo(copy), target);
        --otherVideoPending_;
    });
}

// Both audio sources come here; mic selects recordMic, otherwise recordSpk.
void RecordingManager::feedAudio(const QByteArray& pcm, int rate, bool on, bool mic) {
    // Walk a snapshot: starts, stops and splits change the list meanwhile.
    std::vector<RecordingInfoRef> snapshot;
    {
        std::lock_guard lock(lock_);
        if (recordingArray_.empty()) return;
        snapshot = recordingArray_;
    }
    // One timestamp from env_.clock is shared by every recording that receives this sample.
    AudioSample sample{pcm, rate, env_.clock()};
    // Keeps the timeline intact while a source is off: the same number of bytes is written, all
    // zero.
    if (!on) sample.pcm.fill('\0');  // silence of the same length
    for (const auto& info : snapshot) {
        // Video-only recordings take no audio.
        if (info->fileType() == Rec::REC_FILE_TYPE_VIDEO) continue;
        const std::int64_t result =
            mic ? info->recorder()->recordMic(sample) : info->recorder()->recordSpk(sample);
        handleAppendResult(result, info);
    }
}

void RecordingManager::onAudioRecoderSampleBuffer(const QByteArray& pcm, int rate, bool isMicOn) {
    feedAudio(pcm, rate, isMicOn, true);
}

void RecordingManager::onAudioPlayerSampleBuffer(const QByteArray& pcm, int rate, bool isSpkOn) {
    feedAudio(pcm, rate, isSpkOn, false);
}

void RecordingManager::setCameraOffForRec(bool off) {
    RecordingInfoRef target;
    {
        std::lock_guard lock(lock_);
        // Uses the same lookup as onMyVideo, so the camera-off state reaches the recording that
        // receives self frames.
        for (const auto& r : recordingArray_)
            if (r->targetType() == Rec::REC_TARGET_SELF && r->fileType() != Rec::REC_FILE_TYPE_AUDIO) {
                target = r;
                break;
            }
    }
    if (target) target->recorder()->setCameraOffForRec(off);
}

// ---------------------------------------------------------------- recorder events

void RecordingManager::onStopFromScreenCapture(std::int64_t target) {
    QString userId;
    {
        std::lock_guard lock(lock_);
        for (const auto& r : recordingArray_)
            if (r->targetType() == target) {
                userId = r->userId();
                break;
            }
    }
    // A null id means no recording has this target; only the first match is stopped.
    if (!userId.isNull()) stopRecording(userId);
}

void RecordingManager::onStopTimer(FuncRecorder* recorder) {
    // The FuncRecorder overloads forward to the generic versions, which find the recording by
    // recorder pointer.
    onStopTimerOf(recorder);
}

void RecordingManager::onStopTimerOf(RecordingRecorder* recorder) {
    QString userId;
    {
        std::lock_guard lock(lock_);
        for (const auto& r : recordingArray_)
            if (r->recorder().get() == recorder) {
                userId = r->userId();
                break;
            }
    }
    if (!userId.isNull()) stopRecording(userId);
}

void RecordingManager::onRecoderError(const QString& error) {
    // Empty error strings are not reported.
    if (!error.isEmpty() && delegate_) delegate_->onRecordingError(error);
}

void RecordingManager::onDivideFile(FuncRecorder* recorder) {
    onDivideFileOf(recorder);
}

void RecordingManager::onDivideFileOf(RecordingRecorder* recorder) {
    RecordingInfoRef info;
    int remaining = 0;
    std::vector<Notice> notices;
    {
        std::lock_guard lock(lock_);
        auto it = std::find_if(recordingArray_.begin(), recordingArray_.end(),
                               [recorder](const auto& r) { return r->recorder().get() == recorder; });
        if (it == recordingArray_.end()) return;
        info = *it;
        // Remaining time is the time limit minus the seconds since the start; an invalid start
        // time counts as no time elapsed. For example, a limit of 10800 split after 3600 seconds
        // leaves 7200 for the next file.
        const QDateTime started = recorder->recStartTime();
        const qint64 elapsed = started.isValid() ? started.secsTo(QDateTime::currentDateTime()) : 0;
        remaining = recorder->timerCountVal() - static_cast<int>(elapsed);
        const std::size_t n = recordingArray_.size();
        recorder->stop();
        giveUp(info);
        recordingArray_.erase(it);
        // The split then acts as a final stop: the auto count is lowered and the delegate hears of
        // the stop. Otherwise no Stop is reported, and the continuation reports its own Start.
        if (remaining <= 0) {
            // Nothing left: the recording ends here, and the user hears of it.
            subtractAutoCount(info->autoRecMode());
            notices.push_back({Notice::Stop, info, n < 2});
            notices.push_back({Notice::Menu, nullptr});
        } else {
            ++reservedStarts_;  // the continuation keeps its place under the limit
        }
    }
    if (!notices.empty()) {
        emitNotices(notices);
        return;
    }
    // The continuation runs on a one-shot queue, so drainQueues waits for it.
    newQueue("com.quorix.divideFile")->async([this, info, remaining] {
        // Automatic recordings restart through autoStart with their reservation, which skips the
        // limit check and builds a fresh auto-save name and folder.
        if (info->autoRecMode() != 0) {
            autoStart(info->autoRecMode(), info->userId(), info->userName(), info->roomName(), info->width(),
                      info->height(), remaining, true);
            return;
        }
        const QString oldPath = info->recorder()->filePath();
        // The folder keeps its trailing slash, and the extension is the text after the last dot of
        // the old path.
        const QString folder = oldPath.left(oldPath.lastIndexOf(u'/') + 1);
        const QString ext = oldPath.mid(oldPath.lastIndexOf(u'.') + 1);
        const QByteArray extBytes = ext.toUtf8();
        // The name may use 255 bytes less one for the dot and the extension's UTF-8 size; for
        // example, 251 for "mp4".
        const QString path = folder +
                             Rec::safeFileName(Rec::defaultFileName(info->userName(), now()),
                                               255 - 1 - static_cast<int>(extBytes.size())) +
                             u'.' + ext;
        // Manual continuations keep the same folder, type, target and size, with autoRecMode 0,
        // and hand their reservation to startRecordingImpl.
        startRecordingImpl(info->userId(), info->userName(), path, info->fileType(), info->targetType(),
                           info->width(), info->height(), 0, info->roomName(), remaining, true);
    });
}

// ---------------------------------------------------------------- automatic recording

void RecordingManager::startAutoSaveRecording(int mode, const QString& userId, const QString& userName,
                                              const QString& roomName, int width, int height,
                                              int timerCountVal) {
    // Queued without a reservation, so autoStart applies the limit check.
    newQueue("com.quorix.rec.auto.start")->async([=, this] {
        autoStart(mode, userId, userName, roomName, width, height, timerCountVal, false);
    });
}

void RecordingManager::autoStart(int mode, const QString& userId, const QString& userName,
                                 const QString& roomName, int width, int height, int timerCountVal,
                                 bool reserved) {
    if (!reserved) {
        // Checked and reserved in one step, so concurrent starts never pass the limit together.
        std::lock_guard lock(lock_);
        // Active and reserved starts are counted together; for example, one active and one
        // reserved give 2, which refuses a third. A free count skips the check but still reserves.
        if (!isFreeRecCount_ &&
            static_cast<int>(recordingArray_.size()) + reservedStarts_ >= kMaxRecordings) {
            recordingManagerLogLine(QString::fromUtf8(kLogMsgRecordingMaxConnectCountOver), kLogWrn);
            return;
        }
        ++reservedStarts_;
    }
    // Target and file type both come from the mode.
    const std::int64_t target = Rec::autoModeTarget(mode);
    const std::int64_t fileType = Rec::autoModeFileType(mode);
    const auto folder = createAutoSaveFilePath(roomName);
    if (!folder) {
        recordingManagerLogLine(QString::fromUtf8(kLogMsgRecordingNoneDirectryErr), kRecordingManagerLogErr);
        releaseReservation(true);
        if (delegate_)
            delegate_->onRecordingErrorStr(QStringLiteral("dfRECORD_FAILED_MAKE_DIR"),
                                           QStringLiteral("dfRECORD_END_ERR"), 0);
        return;
    }
    const QString ext = Rec::recordingExtension(fileType);
    // The extension's UTF-8 size is taken off the 255 limit given to safeFileName, and the
    // extension is appended as returned.
    const QString path = *folder + u'/' +
                         Rec::safeFileName(Rec::autoSaveFileName(userId, userName, now()),
                                           255 - static_cast<int>(ext.toUtf8().size())) +
                         ext;
    // exists follows a symbolic link, so isSymLink also catches a link whose target is missing;
    // both are removed before recording.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QFile file(path);
        if (!file.remove()) {
            recordingManagerLogLine(
                StringWithFormat(QString::fromUtf8(kLogMsgRecordingDeleteOldFileErr), path),
                kRecordingManagerLogErr);
            releaseReservation(true);
            if (delegate_)
                delegate_->onRecordingErrorStr(file.errorString(), QStringLiteral("dfRECORD_END_ERR"), 0);
            return;
        }
    }
    recordingManagerLogLine(
        StringWithFormat(QString::fromUtf8(kLogMsgRecordingAutoBegin), userId, userName, path),
        kRecordingManagerLogInf);
    // The reservation passes to startRecordingImpl, which releases it on each path.
    startRecordingImpl(userId, userName, path, fileType, target, width, height, mode, roomName, timerCountVal,
                       true);
}

// Returns nullopt when any level cannot be made. Pattern 1 nests the room folder above the date
// folder, for example base/RoomA/<date>; any other pattern puts the date folder first.
std::optional<QString> RecordingManager::createAutoSaveFilePath(const QString& roomName) const {
    const QString base = expandTilde(autoSaveDir_);
    if (base.isEmpty()) {
        recordingManagerLogLine(QString::fromUtf8(kLogMsgRecordingNoneDirectryErr), kRecordingManagerLogErr);
        return std::nullopt;
    }
    // The default base lies in ~/Documents, which a fresh home on this
    // platform may lack: the base is made with its parents. The date and room
    // levels below it are made one at a time.
    if (!QFileInfo::exists(base)) QDir().mkpath(base);
    if (!fileExistsAtPath(base)) return std::nullopt;
    const QString datePart = u'/' + Rec::dateFolderName(now().date());
    const QString roomPart = u'/' + Rec::safeFileName(roomName);
    QString path = base + (autoSaveDirPattern_ == 1 ? roomPart : datePart);
    if (!fileExistsAtPath(path)) return std::nullopt;
    path += autoSaveDirPattern_ == 1 ? datePart : roomPart;
    if (!fileExistsAtPath(path)) return std::nullopt;
    return path;
}

// Returns the path if anything exists there, or once a single-level mkdir has made it.
std::optional<QString> RecordingManager::fileExistsAtPath(const QString& path) {
    if (QFileInfo::exists(path)) return path;
    QDir dir;
    // Two automatic starts at once both find the folder missing: the one
    // whose mkdir comes second finds it made.
    if (dir.mkdir(path) || QFileInfo(path).isDir()) return path;
    recordingManagerLogLine(
        StringWithFormat(QString::fromUtf8(kLogMsgRecordingCreateFileErr), QStringLiteral("mkdir"), path),
        kRecordingManagerLogErr);
    return std::nullopt;
}

bool RecordingManager::isMaxAutoRecOtherVideoCount() const {
    // A free count never reaches the maximum; otherwise the auto counter or the active list
    // reaching 2 does, and reservations are not counted here.
    if (isFreeRecCount_) return false;
    std::lock_guard lock(lock_);
    return autoRecStartOtherVideoCount_ >= kMaxRecordings ||
           static_cast<int>(recordingArray_.size()) >= kMaxRecordings;
}

bool RecordingManager::setAutoRecStartOtherVideoCount(int mode, bool isRecStart) {
    // Only other-video modes are counted; the return value says whether the counter changed.
    if (!Rec::isOtherVideoMode(mode)) return false;
    std::lock_guard lock(lock_);
    autoRecStartOtherVideoCount_ += isRecStart ? 1 : -1;
    return true;
}

void RecordingManager::subtractAutoCount(int mode) {
    // Takes no lock; each caller holds lock_.
    if (Rec::isOtherVideoMode(mode)) --autoRecStartOtherVideoCount_;
}

// ---------------------------------------------------------------- state

int RecordingManager::getTimerCountVal() const {
    UserDefaults& defaults = UserDefaults::standard();
    const QString key = QStringLiteral("KeyRecordingDefaultRecTimeStartUp");
    // The stored value is in minutes and is returned in seconds, for example 60 becomes 3600;
    // without the key the limit is 10800 seconds.
    if (!defaults.hasKey(key)) return 10800;
    return static_cast<int>(defaults.integerForKey(key) * 60);
}

std::vector<RecordingInfoRef> RecordingManager::recordingArray() const {
    std::lock_guard lock(lock_);
    // Returns a copy, so callers can walk it without holding lock_.
    return recordingArray_;
}

std::vector<int> RecordingManager::recordingFileTypes() const {
    std::lock_guard lock(lock_);
    std::vector<int> types;
    for (const auto& r : recordingArray_) types.push_back(static_cast<int>(r->fileType()));
    return types;
}

bool RecordingManager::waitUntilFinished(std::chrono::milliseconds timeout) {
    std::vector<std::shared_ptr<RecordingRecorder>> recorders;
    {
        std::lock_guard lock(lock_);
        recorders = finishing_;
    }
    // One deadline covers all recorders, and each waits only for the time left, never less than
    // zero.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool all = true;
    for (auto& r : recorders) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The wait comes before && so that it runs for every recorder even after one has timed
        // out.
        all = r->waitUntilFinished(std::max(left, std::chrono::milliseconds(0))) && all;
    }
    return all;
}

// ---------------------------------------------------------------- the record button

void RecordingManager::dispRecordingMenu(const QString& userId, const QString& userName, QWidget* window,
                                         QSize tilePixels, int roomCategory, bool isSpeaker,
                                         bool isManyMtgRecOneUser) {
    // The record button toggles: for a user already recording, it stops the recording.
    if (isRecordingUser(userId)) {
        stopRecording(userId);
        return;
    }
    bool full = false;
    {
        std::lock_guard lock(lock_);
        // The same count as autoStart, reservations included, so the button refuses while a split
        // continuation holds a place.
        full =
            !isFreeRecCount_ && static_cast<int>(recordingArray_.size()) + reservedStarts_ >= kMaxRecordings;
    }
    if (full) {
        recordingManagerLogLine(QString::fromUtf8(kLogMsgRecordingMaxConnectCountOver), kLogWrn);
        if (env_.showAlert) env_.showAlert(LocalizedString("dfRECORD_MSG_MAX_CONNECT_COUNT"));
        return;
    }
    RecordingChoiceParams p;
    p.isSelf = userId == myUserId_;
    p.targetName = userName;
    p.roomCategory = roomCategory;
    p.isRecDesktop = isRecDesktop_;
    p.isRecMp4 = isRecMp4_;
    p.recDefaultFormat = recDefaultFormat_;
    p.recDefaultType = recDefaultType_;
    p.isRecVideoOnly = isRecVideoOnly_;
    p.isSpeaker = isSpeaker;
    p.isManyMtgRecOneUser = isManyMtgRecOneUser;
    // With a fixed folder the sheet asks only for a file name; otherwise the save panel asks for a
    // full path.
    if (specifyDir_) {
        const auto choice = env_.runStartSheet ? env_.runStartSheet(p, window) : std::nullopt;
        if (choice) startSheetDone(*choice, userId, userName, p.isSelf, tilePixels);
    } else {
        const auto choice = env_.runSavePanel ? env_.runSavePanel(p, window) : std::nullopt;
        if (choice) savePanelDone(*choice, userId, userName, p.isSelf, tilePixels, window);
    }
}

void RecordingManager::savePanelDone(const RecordingPanelChoice& choice, const QString& userId,
                                     const QString& userName, bool isSelf, QSize tilePixels,
                                     QWidget* window) {
    const QString& path = choice.pathOrName;
    // An empty path is treated as a cancel.
    if (path.isEmpty()) return;
    const QFileInfo existing(path);
    // An existing file or link, but not a folder, needs confirmation; if it is declined, nothing
    // starts.
    if ((existing.exists() || existing.isSymLink()) && !existing.isDir()) {
        if (!env_.confirmOverwrite || !env_.confirmOverwrite(path, window)) return;
        QFile file(path);
        if (!file.remove()) {
            if (delegate_)
                delegate_->onRecordingErrorStr(
                    LocalizedFormat("dfRECORD_OVERWRITE_FAILED", file.errorString()), std::nullopt, 0);
            return;
        }
    }
    // The chosen file type is passed to RecordingChoices together with the self flag before the
    // start is queued.
    RecordingChoices::saveFileType(isSelf, choice.fileType);
    setResolutionAndCallStartRec(userId, userName, path, choice.fileType, choice.target, isSelf, tilePixels);
}

void RecordingManager::startSheetDone(const RecordingPanelChoice& choice, const QString& userId,
                                      const QString& userName, bool isSelf, QSize tilePixels) {
    // Called only while specifyDir_ is set, so the dereference holds.
    const QString folder = expandTilde(*specifyDir_);
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) {
        // One level only: the fixed folder's parent must exist.
        const QFileInfo info(folder);
        // If the parent is missing, the error names the parent path; otherwise a generic message
        // is used.
        if (!QDir(info.absolutePath()).mkdir(info.fileName())) {
            const QString error = info.dir().exists()
                                      ? QStringLiteral("The folder could not be made.")
                                      : QStringLiteral("No such folder: ") + info.absolutePath();
            recordingManagerLogLine(
                StringWithFormat(QString::fromUtf8(kLogMsgRecordingCreateFileErr), error, folder),
                kRecordingManagerLogErr);
            if (delegate_) delegate_->onRecordingErrorStr(error, QStringLiteral("dfRECORD_END_ERR"), 0);
            return;
        }
    }
    // The typed name is one file name in that folder, never a path out of it.
    const QString ext = Rec::recordingExtension(choice.fileType);
    // safeFileName limits the typed name to 255 bytes less the extension's UTF-8 size.
    const QString name = Rec::safeFileName(choice.pathOrName, 255 - static_cast<int>(ext.toUtf8().size()));
    const QString path = folder + u'/' + name + ext;
    setResolutionAndCallStartRec(userId, userName, path, choice.fileType, choice.target, isSelf, tilePixels);
}
