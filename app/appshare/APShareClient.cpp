/*
 * Turns the events of one received screen share into viewer work, and sends the user's input back
 * to the sharer through the delegate. Calls from other threads read and write the identity,
 * control fields, canvas and screen size under `mutex_`. Work on the viewer controller or the
 * clipboard is queued to the main queue through a weak pointer, so it is skipped once the client
 * is released. `onStart` builds the controller and clamps the shared area before it sets the
 * canvas that `onShowRect` paints into. `onStop` drops the canvas first and then tears the
 * controller down on the main thread. Keys, mouse, wheel and clipboard text pass only while the
 * control state equals `kControlStatusOperator`.
 */
#include "appshare/APShareClient.h"

#include <QRect>
#include <algorithm>
#include <cmath>

#include "appshare/APShareCanvas.h"
#include "appshare/APShareModel.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/StringFormat.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"

namespace {

// Every control notice from `showNotice` is shown under this one alert identifier.
const QString kAlertCtrlStatus = QStringLiteral("alert_id_as_ctrl_status");

// The clipboard watcher's delegate, living and dying with the watcher on the
// main thread, so that a client released on another thread is never called
// half gone.
class ClipboardForwarder : public QObject, public ClipboardManagerDelegate {
public:
    // The forwarder's Qt parent is the clipboard manager, so it is deleted together with that
    // manager.
    ClipboardForwarder(ClipboardManager* owner, std::weak_ptr<APShareClient> client)
        : QObject(owner), client_(std::move(client)) {}
    // Forwards only while some owner still holds the client; otherwise the change is dropped.
    void updatePasteboard(const QByteArray& utf8) override {
        if (auto client = client_.lock()) client->updatePasteboard(utf8);
    }

private:
    std::weak_ptr<APShareClient> client_;
};

// On the main queue the object is deleted at once. From any other thread it is deleted later by
// the event loop instead.
void releaseOnMainThread(QObject* object) {
    if (!object) return;
    if (mainQueue().isCurrent()) {
        delete object;
    } else {
        object->deleteLater();  // its thread is the main thread
    }
}

}  // namespace

std::shared_ptr<APShareClient> APShareClient::make(bool isWebinar,
                                                   std::unique_ptr<APShareClientDelegate> delegate,
                                                   APShareClientViewAction* viewAction,
                                                   Pasteboard* pasteboard) {
    // Plain `new` is used because the constructor is private. The shared pointer must exist before
    // the forwarder can be given a weak reference to it.
    std::shared_ptr<APShareClient> client(new APShareClient(isWebinar, std::move(delegate), viewAction));
    client->clipboard_ = new ClipboardManager(pasteboard);
    // The forwarder keeps only a weak pointer, so the clipboard never keeps the client alive.
    client->clipboard_->setDelegate(new ClipboardForwarder(client->clipboard_, client));
    return client;
}

APShareClient::APShareClient(bool isWebinar, std::unique_ptr<APShareClientDelegate> delegate,
                             APShareClientViewAction* viewAction)
    : mIsWebinar_(isWebinar), delegate_(std::move(delegate)), viewAction_(viewAction) {
    // The converter turns viewer key events into keysyms and hands them back through
    // `sendKeyEvent`.
    converter_.setDelegate(this);
}

APShareClient::~APShareClient() {
    // The converter is detached first so that it cannot call back into a client that is being
    // destroyed.
    converter_.setDelegate(nullptr);
    {
        std::lock_guard lock(mutex_);
        // The canvas is stopped under the mutex before the reference is dropped, as in `onStop`,
        // because `onShowRect` may still hold its own copy.
        if (canvas_) canvas_->stop();
        canvas_.reset();
    }
    // The controller takes its viewer with it.
    releaseOnMainThread(mViewerController_);
    if (clipboard_) {
        clipboard_->stopPasteboardObservation();
        // `clipboard_` is a `QPointer`, so a manager already destroyed elsewhere leaves it null
        // and this branch is skipped.
        releaseOnMainThread(clipboard_.data());
    }
}

void APShareClient::setDefaultDispMode(int mode) {
    std::lock_guard lock(mutex_);
    defaultDispMode_ = mode;
}

int APShareClient::defaultDispMode() const {
    std::lock_guard lock(mutex_);
    return defaultDispMode_;
}

std::int64_t APShareClient::controlState() const {
    std::lock_guard lock(mutex_);
    return mControlState_;
}

std::int64_t APShareClient::controlRequestStatus() const {
    std::lock_guard lock(mutex_);
    return mControlRequestStatus_;
}

QString APShareClient::operatorId() const {
    std::lock_guard lock(mutex_);
    return operatorId_;
}

QString APShareClient::operatorName() const {
    std::lock_guard lock(mutex_);
    return operatorName_;
}

// Takes `mutex_` through `controlState`, so it must not be called while the mutex is held;
// `std::mutex` is not recursive.
bool APShareClient::isOperating() const {
    return controlState() == kControlStatusOperator;
}

// Without a view action the notice is silently dropped. The key is looked up as a Latin-1
// localization key.
void APShareClient::showNotice(const char* key) {
    if (viewAction_)
        viewAction_->showASClientMessageAlert(kAlertCtrlStatus,
                                              LocalizedStringForKey(QString::fromLatin1(key)));
}

// ---- Start and stop ----

void APShareClient::onStart(std::uint16_t first, std::uint16_t type, std::uint16_t width,
                            std::uint16_t height, std::uint16_t left, std::uint16_t top, std::uint16_t right,
                            std::uint16_t bottom, const QString& sharerId, const QString& sharerName,
                            const QString& operatorId, const QString& operatorName,
                            std::int64_t controlStatus, std::int64_t controlRequestStatus) {
    // Off the main thread, every argument is copied into the queued call and the whole start runs
    // again on the main queue.
    if (!mainQueue().isCurrent()) {
        std::weak_ptr<APShareClient> weak = weak_from_this();
        mainQueue().async([=] {
            if (auto self = weak.lock())
                self->onStart(first, type, width, height, left, top, right, bottom, sharerId, sharerName,
                              operatorId, operatorName, controlStatus, controlRequestStatus);
        });
        return;
    }
    const QSize screen(width, height);
    // A refused size stores nothing and sends no permit, so the viewer never starts for this
    // share.
    if (!APShareCanvas::isValidScreenSize(screen)) {
        LogFileManager::write(
            StringWithFormat("Refused a shared screen of %u x %u pixels.", unsigned(width), unsigned(height)),
            1, false);
        return;
    }
    // A shared area off the screen (or turned inside out) stands for the whole screen.
    QRect area = QRect(QPoint(left, top), QPoint(int(right) - 1, int(bottom) - 1))
                     .intersected(QRect(QPoint(), screen));
    // Right and bottom are exclusive edges. Example: left 100, top 50, right 900, bottom 500 on an
    // 800 x 450 screen clamp to (100,50)–(799,449), which is passed on as right 800, bottom 450.
    // If left equals right, or the area lies wholly outside the screen, the whole screen is used
    // instead.
    if (right <= left || bottom <= top || area.isEmpty()) area = QRect(QPoint(), screen);

    // The default display mode is read under the lock but applied outside it, because the
    // controller is main-thread only.
    int dispMode;
    {
        std::lock_guard lock(mutex_);
        sharerId_ = sharerId;
        sharerName_ = sharerName;
        operatorId_ = operatorId;
        operatorName_ = operatorName;
        mControlState_ = controlStatus;
        mControlRequestStatus_ = controlRequestStatus;
        dispMode = defaultDispMode_;
    }
    // The controller is created only once. A repeated start reuses it, and the default display
    // mode is applied only at creation.
    if (!mViewerController_) {
        mViewerController_ = new APShareObjectController(mIsWebinar_);
        // `shared_from_this` works here because clients are only made through `make`; the
        // controller gets only a weak reference.
        mViewerController_->setDelegate(std::weak_ptr<APShareObjectControllerDelegate>(shared_from_this()));
        mViewerController_->setDefaultDispMode(dispMode);
    }
    // The window is shown once it has the size of the share. Shown first at
    // its first frame and resized at once, it raced the window manager, which
    // took it in at that first size and said so after the resize; the fitted
    // mode's aspect lock then kept the window at that size (427 x 262 for an
    // 800 x 450 desktop on a 1280 x 800 screen).
    if (!mViewerController_->onStart(first, type, width, height, std::uint16_t(area.left()),
                                     std::uint16_t(area.top()), std::uint16_t(area.right() + 1),
                                     std::uint16_t(area.bottom() + 1), sharerId, sharerName, operatorId,
                                     operatorName, controlStatus, controlRequestStatus)) {
        // If the controller refuses the start, it is torn down at once, with no canvas set and no
        // permit sent.
        stopOnMainThread();
        return;
    }
    // A webinar viewer gets no window of its own here.
    if (!mIsWebinar_) mViewerController_->showWindow();
    {
        std::lock_guard lock(mutex_);
        // The canvas is published only after a successful start. Until then `onShowRect` and
        // `toViewerOnMainThread` drop everything they receive.
        canvas_ = mViewerController_->canvas();
        screenSize_ = screen;
    }
    // The permit goes out last, once the canvas is in place, so the first rectangles the sharer
    // sends have somewhere to be painted.
    if (delegate_) delegate_->sendCommand(0, QStringLiteral("AS_START_PERMIT_START"));
}

void APShareClient::onStop(int, const QString&, const QString&) {
    {
        std::lock_guard lock(mutex_);
        // Rectangles still on their way find nothing to paint from now on.
        if (canvas_) canvas_->stop();
        canvas_.reset();
        sharerId_.clear();
        sharerName_.clear();
        operatorId_.clear();
        operatorName_.clear();
        mControlState_ = 0;
        mControlRequestStatus_ = 0;
    }
    // Observation stops here, even from the receive thread, so no local clipboard text is
    // forwarded after the stop.
    if (clipboard_) clipboard_->stopPasteboardObservation();
    if (mainQueue().isCurrent()) {
        stopOnMainThread();
        return;
    }
    std::weak_ptr<APShareClient> weak = weak_from_this();
    mainQueue().async([weak] {
        if (auto self = weak.lock()) self->stopOnMainThread();
    });
}

void APShareClient::stopOnMainThread() {
    // With no controller, a webinar still tells the view action that its view is gone by passing
    // nullptr.
    if (!mViewerController_) {
        if (mIsWebinar_ && viewAction_) viewAction_->onAPShareViewForWebinar(nullptr);
        return;
    }
    APShareObjectController* controller = mViewerController_;
    // The member is cleared before `onStop`, so anything reached from the controller's stop
    // already sees no controller.
    mViewerController_ = nullptr;
    controller->onStop();  // a webinar view is taken out of the layout here
    delete controller;
}

// ---- Pictures ----

void APShareClient::onShowRect(int left, int top, int right, int bottom, const QByteArray& bitmap, int size) {
    // The canvas and size are copied under the lock, so painting runs on the transfer thread
    // without holding the mutex. A concurrent stop only drops the member.
    std::shared_ptr<APShareCanvas> canvas;
    QSize screen;
    {
        std::lock_guard lock(mutex_);
        canvas = canvas_;
        screen = screenSize_;
    }
    // Empty or inverted rectangles are dropped, as are bitmaps whose byte count differs from
    // `size`. For example, size 4000 with a 4000-byte bitmap passes, while size -1 is rejected.
    if (!canvas || right <= left || bottom <= top || size < 0 || qsizetype(size) != bitmap.size()) return;
    const QRect rect(left, top, right - left, bottom - top);
    // The rectangle is converted against the shared screen size before drawing. The canvas
    // receives only the converted, integer rectangle.
    const QRectF flipped = APShareModel::ConvertToAPRect(QSizeF(screen), QRectF(rect));
    canvas->drawBitmap(reinterpret_cast<const std::uint8_t*>(bitmap.constData()), std::size_t(bitmap.size()),
                       flipped.toRect());
}

void APShareClient::toViewerOnMainThread(std::function<void(APShareObjectController&)> tell) {
    {
        std::lock_guard lock(mutex_);
        // A missing canvas means the viewer is not started, or is stopped, so geometry news is
        // dropped.
        if (!canvas_) return;
    }
    std::weak_ptr<APShareClient> weak = weak_from_this();
    mainQueue().async([weak, tell = std::move(tell)] {
        // The controller is checked again on the main queue, because a stop may have run since the
        // call was queued.
        if (auto self = weak.lock())
            if (self->mViewerController_) tell(*self->mViewerController_);
    });
}

void APShareClient::onResize(int left, int top, int right, int bottom) {
    // The coordinates are captured by value and reach the viewer later on the main queue, or never
    // if it stops first.
    toViewerOnMainThread([=](APShareObjectController& v) { v.onResize(left, top, right, bottom); });
}

void APShareClient::onKeyFrame(int left, int top, int right, int bottom) {
    toViewerOnMainThread([=](APShareObjectController& v) { v.onKeyFrame(left, top, right, bottom); });
}

// ---- Control ----

void APShareClient::onControlRes(int result, const QString&, const QString&) {
    std::int64_t permission;
    {
        std::lock_guard lock(mutex_);
        // Any answer ends operating and clears the pending request, so the timeout from
        // `waitForControlAnswer` stays silent.
        mControlState_ = 0;
        permission = mControlRequestStatus_;
        controlRequestPending_ = false;
    }
    // Results 1 to 4 are logged with their reject type and shown as a notice. Every result also
    // refreshes the viewer's request button with the stored permission.
    const bool refused = result >= 1 && result <= 4;
    if (refused) {
        LogFileManager::write(StringWithFormat(kLogMsgRcvASControlReqResReject,
                                               LogMessage::conversionASRequestRejectType(result)),
                              2, false);
    }
    std::weak_ptr<APShareClient> weak = weak_from_this();
    mainQueue().async([weak, refused, permission] {
        auto self = weak.lock();
        if (!self) return;
        if (refused) self->showNotice("dfAPSHARE_OPERATION_REQ_CANCEL");
        if (self->mViewerController_) self->mViewerController_->changeOperationRequestStatus(permission);
    });
}

void APShareClient::onControllChange(const QString& sharerId, const QString& sharerName,
                                     const QString& operatorId, const QString& operatorName,
                                     std::int64_t controlStatus, std::int64_t controlRequestStatus) {
    if (controlStatus == kControlStatusOperator) {
        // Becoming operator while the request status is 0 hands control straight back. This path
        // stores nothing, so the fields keep their previous values.
        if (controlRequestStatus == 0) {
            // Not allowed to operate: control goes straight back.
            if (delegate_) delegate_->sendControlRet();
            showNotice("dfAPSHARE_ORERATION_RELEASED");
            return;
        }
        showNotice("dfAPSHARE_RECEIVED_ORERATION");
    }
    {
        std::lock_guard lock(mutex_);
        sharerId_ = sharerId;
        sharerName_ = sharerName;
        operatorId_ = operatorId;
        operatorName_ = operatorName;
        mControlState_ = controlStatus;
        mControlRequestStatus_ = controlRequestStatus;
        // Only gaining control ends a pending request; other changes leave its timeout running.
        if (controlStatus == kControlStatusOperator) controlRequestPending_ = false;
    }
    std::weak_ptr<APShareClient> weak = weak_from_this();
    mainQueue().async([=] {
        auto self = weak.lock();
        if (!self) return;
        if (self->mViewerController_)
            self->mViewerController_->onControllChange(sharerId, sharerName, operatorId, operatorName,
                                                       controlStatus, controlRequestStatus);
        ClipboardManager* clipboard = self->clipboard_;
        if (controlStatus == kControlStatusOperator) {
            if (clipboard) {
                if (self->delegate_) {
                    // On gaining control, the current non-empty local clipboard text is sent once.
                    // Observation then starts, so later changes arrive through `updatePasteboard`.
                    if (auto text = clipboard->getPasteboard(); text && !text->isEmpty())
                        self->delegate_->sendClipboardAsClient(QString::fromUtf8(*text));
                }
                clipboard->startPasteboardObservation();
            }
        } else if (controlStatus == 0) {
            if (clipboard) clipboard->stopPasteboardObservation();
            // On losing control, clipboard observation stops and the key converter is
            // reinitialized.
            self->converter_.initialize();
        }
    });
}

void APShareClient::onClipBoardText(const QByteArray& utf8) {
    // Clipboard text from the sharer is applied locally only while this client operates.
    if (!isOperating() || !clipboard_) return;
    clipboard_->setPasteboardtext(utf8);
}

void APShareClient::activateWindow() {
    // Reads the controller without the mutex, like its other main-thread users.
    if (mIsWebinar_ || !mViewerController_) return;
    mViewerController_->showWindow();
}

void APShareClient::changeOperationRequestStatus(std::int64_t status) {
    {
        std::lock_guard lock(mutex_);
        mControlRequestStatus_ = status;
    }
    std::weak_ptr<APShareClient> weak = weak_from_this();
    auto apply = [weak, status] {
        if (auto self = weak.lock())
            if (self->mViewerController_) self->mViewerController_->changeOperationRequestStatus(status);
    };
    // On the main queue the viewer is updated at once; from other threads the update is queued.
    if (mainQueue().isCurrent()) {
        apply();
    } else {
        mainQueue().async(apply);
    }
}

QWidget* APShareClient::getAPShareViewForWebinar() const {
    // Main thread only. It returns nullptr before the start and after the stop.
    return mViewerController_ ? mViewerController_->getAPShareViewForWebinar() : nullptr;
}

// ---- From the viewer (main thread) ----

void APShareClient::APShareViewForWebinar(QWidget* view) {
    if (viewAction_) viewAction_->onAPShareViewForWebinar(view);
}

void APShareClient::sendCommand(int command, const QString& data) {
    if (delegate_) delegate_->sendCommand(command, data);
}

void APShareClient::sendControlReq() {
    // Acts as a toggle. An operator returns control, state 0 asks for it with the current
    // operator's identity, and any other state does nothing.
    const std::int64_t state = controlState();
    if (state == kControlStatusOperator) {
        if (delegate_) delegate_->sendControlRet();
        LogFileManager::write(QString::fromLatin1(kLogMsgRcvASControlReturn), 2, false);
        showNotice("dfAPSHARE_ORERATION_RELEASED");
    } else if (state == 0) {
        QString id, name;
        {
            std::lock_guard lock(mutex_);
            id = operatorId_;
            name = operatorName_;
        }
        if (delegate_) delegate_->sendControlReq(0, id, name);
        waitForControlAnswer();
    }
}

void APShareClient::waitForControlAnswer() {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        controlRequestPending_ = true;
        // Each request gets a new generation. Example: request A takes 1, and request B takes 2
        // before A's timer fires; A's timer then sees 2 ≠ 1 and returns.
        generation = ++controlRequestGeneration_;
    }
    std::weak_ptr<APShareClient> weak = weak_from_this();
    mainQueue().after(kControlAnswerTimeout, [weak, generation] {
        auto self = weak.lock();
        if (!self) return;
        std::int64_t permission;
        {
            std::lock_guard lock(self->mutex_);
            // An answer or a gain of control has cleared the flag, and a newer request has raised
            // the generation; either one makes this wait silent.
            if (!self->controlRequestPending_ || self->controlRequestGeneration_ != generation) return;
            self->controlRequestPending_ = false;
            permission = self->mControlRequestStatus_;
        }
        // Nobody answered: the user hears so and may ask again.
        self->showNotice("dfAPSHARE_OPERATION_REQ_NO_ANSWER");
        // The request button is reset to the stored permission so the user can ask again.
        if (self->mViewerController_) self->mViewerController_->changeOperationRequestStatus(permission);
    });
}

void APShareClient::onKeyDown(const KeyEvent& event) {
    if (isOperating()) converter_.onKeyDownEvent(event);
}

void APShareClient::onModifierKeyEvent(const KeyEvent& event) {
    if (isOperating()) converter_.onModifierKeyEvent(event);
}

void APShareClient::onKeyUp(const KeyEvent& event) {
    if (isOperating()) converter_.onKeyUpEvent(event);
}

void APShareClient::onMouseButtonEvent(const APShareViewerMouseEvent& event, QPointF point) {
    QSize screen;
    {
        std::lock_guard lock(mutex_);
        // The state check and the screen-size read share one lock, so the size matches the
        // decision to send.
        if (mControlState_ != kControlStatusOperator) return;
        screen = screenSize_;
    }
    if (!delegate_) return;
    delegate_->sendMousePointerEvent(APShareModel::ConvertToMouseEventTypeProtcol(event.type),
                                     APShareModel::SharedCoordinate(point.x(), screen.width()),
                                     APShareModel::SharedCoordinate(point.y(), screen.height()));
}

void APShareClient::onMouseScrollEvent(const APShareViewerWheelEvent& event) {
    if (!isOperating() || !delegate_) return;
    // The delta is truncated toward zero: 0.7 becomes 0 and is dropped, and -3.9 becomes -3.
    // Non-finite values are dropped, and the rest is clamped into `int` range.
    const double delta = std::trunc(event.deltaY);
    if (delta == 0 || !std::isfinite(delta)) return;
    delegate_->sendMouseWheelEvent(int(std::clamp(delta, -2147483647.0, 2147483647.0)));
}

void APShareClient::onReleaseEvent() {
    // Unlike the other input paths, this one does not check the control state.
    if (!delegate_) return;
    // Left Shift, left Control, left Super, left Alt, Help: nothing stays
    // held on the sharer's side.
    for (std::uint32_t keysym : {0xFFE1u, 0xFFE3u, 0xFFEBu, 0xFFE9u, 0xFF6Au})
        delegate_->sendKeyEvent(keysym, 0);
}

void APShareClient::sendKeyEvent(std::uint32_t keysym, std::uint32_t eventType) {
    // Only the converter calls this, and it is fed only while operating, so no state check is
    // repeated here.
    if (delegate_) delegate_->sendKeyEvent(keysym, eventType);
}

void APShareClient::updatePasteboard(const QByteArray& utf8) {
    // Reached from the clipboard forwarder on the main thread. The text goes to the sharer only
    // while operating.
    if (isOperating() && delegate_) delegate_->sendClipboardAsClient(QString::fromUtf8(utf8));
}
