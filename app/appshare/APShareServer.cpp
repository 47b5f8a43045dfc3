/*
 * Connects the local user's screen share to the conference: outgoing start, frame, area and stop
 * messages, and incoming permits, control requests and the operator's input. make() builds a
 * LoginSharer, which owns a LoginSharerDelegate forwarding to LoginManager and an APShareServer
 * running on the X11 DesktopPlatform. A share moves from Idle to Starting when a start message is
 * sent and capture begins, to Sharing when the permit with value 0 arrives, and back to Idle
 * through processForStop. While Sharing, capture callbacks become sendRect calls. The operator's
 * pointer, wheel and keys pass only while viewerOperates() holds, and are replayed on the main
 * queue through the event filter; a locally typed Escape takes control back. mStatus,
 * mControlState and mSharingType are atomics read from several threads, and the shared application
 * and the restart time sit under mutex_.
 */
#include "appshare/APShareServer.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <thread>

#include "platform/Dispatch.h"
#include "platform/LaunchAppManager.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/WindowManager.h"
#include "platform/X11Connection.h"
#include "platform/XTestEventTap.h"
#include "session/LoginManager.h"
#include "ui/AlertWindow.h"

namespace {

// A coordinate as it travels: truncated toward zero, modulo 65536.
uint16_t u16(double v) {
    // Examples: -3.7 truncates to -3 and wraps to 65533, and 70000.2 becomes 4464.
    return uint16_t(int64_t(std::trunc(v)));
}

// Rounds up to the next multiple of 16: 1366 has remainder 6 and becomes 1376, while 1920 stays
// 1920.
int64_t roundUp16(int64_t v) {
    return v % 16 == 0 ? v : v + 16 - v % 16;
}

// The sharer's messages as LoginManager's sharing commands.
class LoginSharerDelegate final : public APShareServerDelegate {
public:
    explicit LoginSharerDelegate(LoginManager& login) : login_(login) {}
    void sendStart(uint16_t windowed, uint16_t stype, uint16_t width, uint16_t height, uint16_t left,
                   uint16_t top, uint16_t right, uint16_t bottom) override {
        login_.sendStart(windowed, stype, width, height, left, top, right, bottom);
    }
    void sendStop() override { login_.sendStop(); }
    void sendKeyFrame(uint16_t l, uint16_t t, uint16_t r, uint16_t b) override {
        login_.sendKeyFrame(l, t, r, b);
    }
    void sendRect(uint16_t l, uint16_t t, uint16_t r, uint16_t b, const uint8_t* pixels) override {
        login_.sendRect(l, t, r, b, pixels);
    }
    void sendWindowChange(uint16_t l, uint16_t t, uint16_t r, uint16_t b) override {
        login_.sendWindowChange(l, t, r, b);
    }
    void sendControlRes(uint32_t result, const QString& userId, const QString& userName) override {
        login_.sendControlRes(result, userId, userName);
    }
    void regainControl() override { login_.regainControl(); }
    // The clipboard bytes are decoded as UTF-8 into the QString that LoginManager takes.
    void sendClipboardAsServer(const QByteArray& utf8) override {
        login_.sendClipboardAsServer(QString::fromUtf8(utf8));
    }

private:
    LoginManager& login_;
};

// The sharer made by the session's factory owns the delegate it talks through.
class LoginSharer final : public LoginAPShareServer {
public:
    LoginSharer(LoginManager& login, const APShareServer::Options& options,
                LoginAPShareServerViewAction* view)
        : delegate_(login), server_(&delegate_, view, options, APShareServer::desktopPlatform()) {}
    void start(bool s, bool r) override { server_.start(s, r); }
    void stop(bool c, const std::optional<QString>& m) override { server_.stop(c, m); }
    void forceStopAPShare() override { server_.forceStopAPShare(); }
    void onStartPermit(uint32_t v) override { server_.onStartPermit(v); }
    void onStartRefuse(uint32_t v) override { server_.onStartRefuse(v); }
    void onControlReq(uint32_t k, const QString& i, const QString& n) override {
        server_.onControlReq(k, i, n);
    }
    void onControlRet() override { server_.onControlRet(); }
    void onControllChange(const QString& si, const QString& sn, const QString& oi, const QString& on,
                          int s) override {
        server_.onControllChange(si, sn, oi, on, s);
    }
    void onMouseEvent(uint16_t k, uint16_t x, uint16_t y) override { server_.onMouseEvent(k, x, y); }
    void onMouseWheelEvent(int d) override { server_.onMouseWheelEvent(d); }
    void onKeyEvent(uint32_t k, uint32_t u) override { server_.onKeyEvent(k, u); }
    void onClipBoardText(const QByteArray& t) override { server_.onClipBoardText(t); }
    void checkOperatorRequester(const QString& i, const QString& n) override {
        server_.checkOperatorRequester(i, n);
    }

private:
    // Members are built in declaration order, so delegate_ exists before server_ takes its address
    // and is destroyed after server_.
    LoginSharerDelegate delegate_;
    APShareServer server_;
};

// The X11 desktop: the primary output is the main screen, one pixel a point.
class DesktopPlatform final : public APShareServerPlatform {
public:
    double backingScaleFactor() override { return 1.0; }
    // Always reports the frame at origin 0,0 with the primary output's size. It falls back to Qt's
    // primary screen, and returns an empty rect when neither is available.
    QRectF mainScreenFrame() override {
        X11Connection x;
        if (x.isConnected()) {
            const QRect r = x.primaryRect();
            if (!r.isEmpty()) return QRectF(0, 0, r.width(), r.height());
        }
        if (QScreen* s = QGuiApplication::primaryScreen()) return QRectF(QPointF(0, 0), s->size());
        return {};
    }
    QRectF windowRect(std::int64_t pid, QRegion* visible) override {
        return WindowManager::getWindowRect(pid, visible);
    }
    void bringAppToTheFore(std::int64_t pid) override {
        if (auto m = LaunchAppManager::sharedManager()) m->bringAppToTheFore(pid);
    }
    bool isAppRunning(std::int64_t pid) override {
        auto m = LaunchAppManager::sharedManager();
        return m && m->isAppRunnning(pid);
    }
    // Reads the EWMH active window of screen 0 and maps it to its process. Gives 0 when X is
    // unreachable, the reply fails or no window is active.
    std::int64_t focusedProcessId() override {
        X11Connection x;
        if (!x.isConnected()) return 0;
        xcb_window_t active = XCB_NONE;
        if (!xcb_ewmh_get_active_window_reply(x.ewmh(), xcb_ewmh_get_active_window(x.ewmh(), 0), &active,
                                              nullptr) ||
            active == XCB_NONE)
            return 0;
        return x.windowPid(active);
    }
    // Blocks the calling thread for one second.
    void sleepBeforeRetry() override { std::this_thread::sleep_for(std::chrono::seconds(1)); }
    void startCapture(ScreenRecorderDelegate* delegate, bool desktop, std::int64_t pid) override {
        auto recorder = ScreenRecorder::sharedInstance();
        // The delegate is set before capture starts, so the recorder's first callbacks already
        // reach it.
        recorder->setDelegate(delegate);
        if (desktop)
            recorder->startModeAPDesktop();
        else
            recorder->startModeAPApp(pid);
    }
    void stopCapture(ScreenRecorderDelegate* delegate, bool desktop) override {
        auto recorder = ScreenRecorder::sharedInstance();
        if (desktop)
            recorder->stopModeAPDesktop();
        else
            recorder->stopModeAPApp();
        // The delegate is cleared only if it is still ours, so one installed by someone else in
        // the meantime stays.
        if (recorder->delegate() == delegate) recorder->setDelegate(nullptr);
    }
    std::unique_ptr<EventTap> makeEventTap() override {
        QPoint origin;
        X11Connection x;
        // The tap's origin is the primary output's top-left, the output that mainScreenFrame
        // reports at 0,0. It stays at 0,0 when X is unreachable.
        if (x.isConnected()) origin = x.primaryRect().topLeft();
        return std::make_unique<XTestEventTap>(QString(), origin);
    }
    std::unique_ptr<KeyDownMonitor> addGlobalMonitor(KeyDownMonitor::Handler handler) override {
        return KeyDownMonitor::addGlobalMonitor(std::move(handler));
    }
    std::unique_ptr<KeyDownMonitor> addLocalMonitor(KeyDownMonitor::Handler handler) override {
        return KeyDownMonitor::addLocalMonitor(std::move(handler));
    }
};

}  // namespace

std::shared_ptr<APShareServerPlatform> APShareServer::desktopPlatform() {
    // Each call makes a new platform object.
    return std::make_shared<DesktopPlatform>();
}

std::unique_ptr<LoginAPShareServer> APShareServer::make(LoginManager& login,
                                                        const LoginAPShareServerOptions& options,
                                                        LoginAPShareServerViewAction* viewAction) {
    Options o;
    // The base part of o is assigned through a base reference, then the field that only Options
    // has is filled in.
    static_cast<LoginAPShareServerOptions&>(o) = options;
    // Only the exact string "Y" enables it; a missing key reads as an empty string, which gives
    // false.
    o.isASControlNoConfirm =
        login.configDataDict().value(QStringLiteral("MODE_AS_CONTROL_NO_CONFIRM")).toString() ==
        QLatin1String("Y");
    return std::make_unique<LoginSharer>(login, o, viewAction);
}

APShareServer::APShareServer(APShareServerDelegate* delegate, LoginAPShareServerViewAction* viewAction,
                             const Options& options, std::shared_ptr<APShareServerPlatform> platform)
    : delegate_(delegate), viewAction_(viewAction), options_(options), platform_(std::move(platform)) {
    // A nullptr pasteboard from the platform means the desktop's clipboard.
    mClipboardManager = std::make_unique<ClipboardManager>(platform_->pasteboard());
    mClipboardManager->setDelegate(this);
    mEventFilter = std::make_unique<APShareEventFilter>(platform_->makeEventTap());
}

APShareServer::~APShareServer() {
    // The key monitors go first, because their handlers capture this.
    removeEventHandler();
    closeNotificationWindow();
    // Capture is stopped only for a share that was started, using its type (1: desktop).
    if (mStatus.load() != Idle) platform_->stopCapture(this, mSharingType.load() == 1);
    mClipboardManager->setDelegate(nullptr);
    mClipboardManager->stopPasteboardObservation();
    if (mAPShareMenuWindowController) {
        // The delegate is cleared before deletion, so the menu's teardown calls nothing on this
        // server.
        mAPShareMenuWindowController->setDelegate(nullptr);
        delete mAPShareMenuWindowController.data();
    }
    ScreenRecorder::terminate();
}

std::int64_t APShareServer::sharedPid() const {
    std::lock_guard lock(mutex_);
    // Gives 0 when no application is shared. The lock is needed because mAppInfo is written on the
    // main thread and read from the capture and receive threads.
    return mAppInfo ? mAppInfo->processId : 0;
}

// ---- The menu and the start ----

void APShareServer::ensureMenu() {
    // Idempotent: an existing menu is kept as it is.
    if (mAPShareMenuWindowController) return;
    auto* menu = new APShareMenuWindowController(this);
    menu->setDelegate(this);
    menu->setIsShowFullScreenMenu(options_.isShowFullScreenMenu);
    menu->setDisableApplication(options_.disableApplication);
    menu->setIsASControlIgnoreOption(options_.isASControlIgnoreOption);
    // window() makes the menu load its window now, before hideCloseButton acts on it.
    menu->window();
    if (options_.isWebinar) menu->hideCloseButton();
    mAPShareMenuWindowController = menu;
    // A menu made while the share runs (the last one was let go by a webinar
    // layout without the sharing pane) offers its Stop: a webinar menu has no
    // close button, so nothing else would end the share.
    if (mStatus.load() == Sharing) menu->onStartSharing();
}

void APShareServer::releaseMenu() {
    // The pointer is cleared first, so a re-entrant call returns here. The delegate is cleared so
    // later menu events go nowhere.
    if (!mAPShareMenuWindowController) return;
    APShareMenuWindowController* menu = mAPShareMenuWindowController;
    mAPShareMenuWindowController = nullptr;
    menu->setDelegate(nullptr);
    // Only an already loaded window is hidden; calling window() on an unloaded menu would create
    // one.
    if (Window* w = menu->isWindowLoaded() ? menu->window() : nullptr) w->orderOut();
    // The menu may be reporting its own close right now.
    menu->deleteLater();
}

void APShareServer::start(bool start, bool isRequested) {
    // Start may arrive on a receive thread, so all menu work goes through the main queue.
    mainQueue().async(this, [this] {
        ensureMenu();
        if (Window* w = mAPShareMenuWindowController->window()) {
            // A menu the user minimised comes back too (with no task bar
            // nothing else shows it).
            if (w->isMinimized()) w->showNormal();
            w->orderFrontRegardless();
            w->makeKeyAndOrderFront();
        }
    });
    // Remembered for stopSharing, which closes the menu at the end of a requested share.
    mIsRequested = isRequested;
    if (start) {
        // An absent key reads as an empty string, so the share starts windowed.
        const bool fullScreen =
            UserDefaults::standard()
                .stringForKey(QString::fromLatin1(APShareMenuWindowController::kKeyFullScreen))
                .value_or(QString()) == QLatin1String("Y");
        startDesktopSharing(fullScreen);
    }
    // Queued after the menu block, so it runs after the menu is shown; each start re-arms the
    // Escape flag.
    mainQueue().async(this, [this] { setEventHandler(); });
}

void APShareServer::startDesktopSharing(bool fullScreen) {
    int64_t idle = Idle;
    // Only a share that is Idle can start; a second call while Starting or Sharing does nothing.
    // The status stays Starting until the permit with value 0.
    if (!mStatus.compare_exchange_strong(idle, Starting)) return;
    mSharingType = 1;
    const double s = platform_->backingScaleFactor();
    const QRectF f = platform_->mainScreenFrame();
    const int64_t width = int64_t(std::trunc(f.width() * s));
    const int64_t height = int64_t(std::trunc(f.height() * s));
    const int64_t left = int64_t(std::trunc(f.x()));
    const int64_t top = int64_t(std::trunc(f.y()));
    // Example: a 1920x1080 frame at scale 1 sends type 1, size 1920x1080 and edges 0,0,1920,1080.
    // The first argument is 1 when the share is not full screen.
    if (delegate_)
        delegate_->sendStart(!fullScreen, 1, uint16_t(width), uint16_t(height), uint16_t(left), uint16_t(top),
                             uint16_t(width + left), uint16_t(height + top));
    // The shared region is queued before capture begins, so the filter knows the area before
    // frames flow.
    mainQueue().async(this, [this] { updateSharedRegion(); });
    platform_->startCapture(this, true, 0);
}

void APShareServer::startApplicationSharing(const ApplicationInfo& app, bool fullScreen) {
    int64_t idle = Idle;
    if (!mStatus.compare_exchange_strong(idle, Starting)) return;
    mSharingType = 0;
    {
        std::lock_guard lock(mutex_);
        // Stored before the application is raised, so sharedPid() already answers for the capture
        // callbacks.
        mAppInfo = app;
    }
    platform_->bringAppToTheFore(app.processId);
    const double s = platform_->backingScaleFactor();
    const QRectF f = platform_->mainScreenFrame();
    // Only the width is rounded up to a multiple of 16 (1366 becomes 1376); the height is kept as
    // it is.
    const int64_t width = roundUp16(int64_t(std::trunc(f.width() * s)));
    const int64_t height = int64_t(std::trunc(f.height() * s));
    QRectF r = platform_->windowRect(app.processId, nullptr);
    // One retry after sleepBeforeRetry (one second on the desktop) for an application whose
    // windows are not up yet. If the rect is still empty, the start carries zero edges.
    if (r.isEmpty()) {
        platform_->sleepBeforeRetry();
        r = platform_->windowRect(app.processId, nullptr);
    }
    // Example: windows at (100,50) of size 800x600 at scale 1 send edges 100,50,900,650.
    if (delegate_)
        delegate_->sendStart(!fullScreen, 0, uint16_t(width), uint16_t(height), u16(s * r.x()),
                             u16(s * r.y()), u16((r.x() + r.width()) * s), u16((r.y() + r.height()) * s));
    mainQueue().async(this, [this] { updateSharedRegion(); });
    platform_->startCapture(this, false, app.processId);
}

// ---- Permit, key frames, frames ----

void APShareServer::onStartPermit(uint32_t value) {
    // Value 0 begins the share, value 1 asks for a key frame, and any other value is ignored.
    if (value == 0) {
        processForStart();
    } else if (value == 1) {
        {
            std::lock_guard lock(mutex_);
            const auto now = platform_->now();
            // Throttles key frames to one per kRestartInterval: requests at 0 s, 4 s and 12 s send
            // frames at 0 s and 12 s. The first request after a start always passes.
            if (mLastSendRestart && now - *mLastSendRestart < kRestartInterval) return;
            mLastSendRestart = now;
        }
        sendKeyFrame();
    }
}

void APShareServer::processForStart() {
    // A repeated permit during a running share changes nothing.
    if (mStatus.load() == Sharing) return;
    mainQueue().async(this, [this] {
        if (mAPShareMenuWindowController) mAPShareMenuWindowController->onStartSharing();
    });
    // A share starts with the sharer in control.
    mControlState = kControlBySharer;
    mStatus = Sharing;
    {
        std::lock_guard lock(mutex_);
        // Reset so the first key-frame request of this share is not throttled by the previous one.
        mLastSendRestart.reset();
    }
    sendKeyFrame();
}

void APShareServer::sendKeyFrame() {
    if (!delegate_) return;
    const double s = platform_->backingScaleFactor();
    if (mSharingType.load() == 1) {
        const QRectF f = platform_->mainScreenFrame();
        // The frame's origin is 0,0 on the desktop platform, so the scaled width and height serve
        // as the right and bottom edges.
        delegate_->sendKeyFrame(u16(f.x()), u16(f.y()), u16(f.width() * s), u16(f.height() * s));
        return;
    }
    // The rect is read fresh on each call, so a key frame follows a moved window.
    QRectF r = platform_->windowRect(sharedPid(), nullptr);
    const int64_t w = int64_t(std::trunc(r.width()));
    // Widened to a multiple of 16 as in the start message: a window at x=100 with width 803
    // becomes 816 wide, giving a right edge of 916.
    if (w % 16 != 0) r.setWidth(r.width() + 16 - double(w % 16));
    delegate_->sendKeyFrame(u16(s * r.x()), u16(s * r.y()), u16((r.x() + r.width()) * s),
                            u16((r.y() + r.height()) * s));
}

void APShareServer::onCaptureBitmap(const uint8_t* pixels, QSize, QRectF a) {
    // Frames are sent only once the share is permitted; those captured while Starting are dropped.
    if (mStatus.load() != Sharing || !delegate_) return;
    delegate_->sendRect(u16(a.x()), u16(a.y()), u16(a.x() + a.width()), u16(a.y() + a.height()), pixels);
}

void APShareServer::onChangeAppRect(QRectF r) {
    if (delegate_)
        delegate_->sendWindowChange(u16(r.x()), u16(r.y()), u16(r.x() + r.width()), u16(r.y() + r.height()));
    // The filter's region is refreshed so the operator's input follows the window to its new
    // place.
    mainQueue().async(this, [this] { updateSharedRegion(); });
}

void APShareServer::onError(int code) {
    // A missing window does not end a started share while the application still runs. Any other
    // error, an error while Starting or a closed application stops the share and keeps the menu.
    if (mStatus.load() != Starting && code == ScreenRecorder::kErrorNoWindow &&
        platform_->isAppRunning(sharedPid()))
        return;
    processForStop(false, std::nullopt);
}

// ---- Stopping ----

void APShareServer::processForStop(bool closeMenu, const std::optional<QString>& message) {
    // The stop ends the operator's control: from here on his keys, pointer and
    // clipboard text are dropped, and what he still holds is let go (after
    // any of his events already queued for the main thread).
    mControlState = kControlBySharer;
    mainQueue().async(this, [this] {
        mEventFilter->initialize();
        updateSharedRegion();
    });
    // mSharingType still holds this share's type here; it is only changed by the next start.
    platform_->stopCapture(this, mSharingType.load() == 1);
    mClipboardManager->stopPasteboardObservation();
    // Only a permitted share sends the stop message and the alert; one still Starting ends without
    // them.
    if (mStatus.load() == Sharing) {
        if (delegate_) delegate_->sendStop();
        if (message && viewAction_)
            viewAction_->showASServerMessageAlert(QStringLiteral("alert_id_as_stop"), *message);
    }
    // The menu learns of the stop on the main thread; with closeMenu it is also released.
    mainQueue().async(this, [this, closeMenu] {
        if (!mAPShareMenuWindowController) return;
        mAPShareMenuWindowController->onStopSharing();
        if (closeMenu) releaseMenu();
    });
    mainQueue().async(this, [this] { closeNotificationWindow(); });
    // When called on the main thread, the queued blocks run after this returns, so
    // updateSharedRegion then sees Idle and clears the region.
    mStatus = Idle;
    mIsRequested = false;
    {
        std::lock_guard lock(mutex_);
        mAppInfo.reset();
    }
    if (options_.isWebinar && viewAction_) {
        LoginAPShareServerViewAction* view = viewAction_;
        mainQueue().async(this, [view] { view->endAPShareForWebinar(); });
    }
}

void APShareServer::stop(bool closeMenu, const std::optional<QString>& message) {
    processForStop(closeMenu, message);
    // Queued after the blocks of processForStop, so the monitors go only after the stop has been
    // applied on the main thread.
    mainQueue().async(this, [this] { removeEventHandler(); });
}

void APShareServer::stopSharing() {
    // The menu closes for a webinar user who is not the main user, or for a share started on
    // request. Otherwise it stays open for another start.
    processForStop((options_.isWebinar && !options_.isMainUser) || mIsRequested.load(), std::nullopt);
}

// Closing the menu stops a running share and releases the menu; without a running share it only
// releases the menu.
void APShareServer::onCloseMenuWindow() {
    if (mStatus.load() == Sharing) {
        processForStop(true, std::nullopt);
    } else {
        releaseMenu();
    }
}

void APShareServer::onStartRefuse(uint32_t) {
    processForStop(false, std::nullopt);
}

void APShareServer::forceStopAPShare() {
    // A running share keeps its menu: its Stop is the way to end the share.
    mainQueue().async(this, [this] {
        // The status is checked when the block runs on the main thread, not when the call arrives.
        if (mStatus.load() != Sharing) releaseMenu();
    });
}

// ---- Control requests ----

void APShareServer::onControlReq(uint32_t kind, const QString& userId, const QString& userName) {
    // Kinds other than 0 and 1 are ignored. Kind 0 always asks the user unless the request is
    // ignored; kind 1 may be granted without asking.
    if (kind != 0 && kind != 1) return;
    mainQueue().async(this, [this, kind, userId, userName] {
        if (!delegate_) return;
        // The refusal options come first, whatever the requester's room allows.
        const bool ignore =
            options_.isASControlIgnoreOption ||
            (mAPShareMenuWindowController && mAPShareMenuWindowController->isIgnoreControlReq());
        if (ignore) {
            delegate_->sendControlRes(kControlReject, userId, userName);
            return;
        }
        if (kind == 1 && options_.isASControlNoConfirm) {
            delegate_->sendControlRes(kControlPermit, userId, userName);
            return;
        }
        askControl(userId, userName);
    });
}

void APShareServer::askControl(const QString& userId, const QString& userName) {
    if (mOperatorReqID) {
        if (*mOperatorReqID == userId) return;  // his question is still open
        // One question at a time: the earlier requester is refused, not left waiting.
        delegate_->sendControlRes(kControlReject, *mOperatorReqID, mOperatorReqName);
        closeNotificationWindow();
        clearRequester();
    }
    mOperatorReqID = userId;
    mOperatorReqName = userName;
    // The window's Reject and Permit buttons answer the question through the same methods as the
    // timer.
    mNotificationWindow = new AlertWindow(
        this, LocalizedFormat("dfAPSHARE_RECEIVED_REQ_ORERATION_FROM_USER", userName),
        LocalizedString("dfREJECT"), [this] { rejectAPShareControl(); }, LocalizedString("dfPERMIT"),
        [this] { permitAPShareControl(); });
    mNotificationWindow->setObjectName(QStringLiteral("apshare_control_request"));
    if (Window* w = mNotificationWindow->window()) w->orderFrontRegardless();
    // One single-shot timer is made on first use and reused; each question restarts it, and when
    // it fires the question is rejected.
    if (!mTimer) {
        mTimer = new QTimer(this);
        mTimer->setSingleShot(true);
        connect(mTimer, &QTimer::timeout, this, [this] { rejectAPShareControl(); });
    }
    mTimer->start(kAnswerTimeout);
}

void APShareServer::permitAPShareControl() {
    // Returns when no question is open, as when the timer already answered it.
    if (!mOperatorReqID) return;
    // mControlState is not set here; only onControllChange, onControlRet and the start and stop
    // paths set it.
    if (delegate_) {
        delegate_->sendControlRes(kControlPermit, *mOperatorReqID, mOperatorReqName);
        if (mTimer) mTimer->stop();
    }
    closeNotificationWindow();
    clearRequester();
}

void APShareServer::rejectAPShareControl() {
    if (!mOperatorReqID) return;
    if (delegate_) delegate_->sendControlRes(kControlReject, *mOperatorReqID, mOperatorReqName);
    if (mTimer) mTimer->stop();
    closeNotificationWindow();
    clearRequester();
}

void APShareServer::checkOperatorRequester(const QString& userId, const QString&) {
    mainQueue().async(this, [this, userId] {
        // Withdraws only the question of this requester, closing it without sending an answer.
        if (!mOperatorReqID || *mOperatorReqID != userId) return;
        if (mTimer) mTimer->stop();
        closeNotificationWindow();
        clearRequester();
    });
}

void APShareServer::closeNotificationWindow() {
    if (!mNotificationWindow) return;
    AlertWindow* window = mNotificationWindow;
    // The pointer is cleared first, so a re-entrant call finds nothing to close. deleteLater is
    // used because the call may come from the window's own button handler.
    mNotificationWindow = nullptr;
    window->closeSelfWindow();
    window->deleteLater();
}

void APShareServer::clearRequester() {
    mOperatorReqID.reset();
    mOperatorReqName.clear();
}

// ---- Control changes ----

void APShareServer::onControllChange(const QString&, const QString&, const QString& operatorId,
                                     const QString& operatorName, int controlStatus) {
    // Stored at once, so the input checks on the receive threads see the new state. The operator's
    // names are kept on the main thread.
    mControlState = controlStatus;
    mainQueue().async(this, [this, operatorId, operatorName, controlStatus] {
        mOperatorID = operatorId;
        mOperatorName = operatorName;
        if (controlStatus == kControlByViewer) {
            // A change the relay sent before it saw a stop starts nothing.
            if (mStatus.load() == Sharing) mClipboardManager->startPasteboardObservation();
        } else if (controlStatus == kControlBySharer) {
            mClipboardManager->stopPasteboardObservation();
            // Once the sharer has control, clipboard watching stops and the filter releases
            // whatever the operator still holds. Other status values are only recorded.
            mEventFilter->initialize();
        }
    });
}

void APShareServer::onControlRet() {
    if (viewAction_)
        viewAction_->showASServerMessageAlert(QStringLiteral("alert_id_as_ctrl_status"),
                                              LocalizedString("dfAPSHARE_RETURN_ORERATION"));
    mControlState = kControlBySharer;
    mClipboardManager->stopPasteboardObservation();
    // The filter is reset on the main thread, after any of the operator's events already queued.
    mainQueue().async(this, [this] { mEventFilter->initialize(); });
}

// ---- The operator's input ----

void APShareServer::updateSharedRegion() {
    const double s = platform_->backingScaleFactor();
    // An empty region while no share runs.
    if (mStatus.load() == Idle) {
        mEventFilter->setSharedRegion(QRegion());
        return;
    }
    if (mSharingType.load() == 1) {
        const QRectF f = platform_->mainScreenFrame();
        // The whole screen in pixels: a 1920x1080 frame at scale 1 gives QRegion(0,0,1920,1080).
        mEventFilter->setSharedRegion(QRegion(0, 0, int(f.width() * s), int(f.height() * s)));
        return;
    }
    QRegion visible;
    platform_->windowRect(sharedPid(), &visible);
    // Each visible rect is scaled from points to pixels and truncated: at scale 2, (10,20,300x200)
    // becomes (20,40,600x400).
    if (s != 1.0) {
        QRegion scaled;
        for (const QRect& r : visible)
            scaled += QRect(int(r.x() * s), int(r.y() * s), int(r.width() * s), int(r.height() * s));
        visible = scaled;
    }
    mEventFilter->setSharedRegion(visible);
}

bool APShareServer::viewerOperates() const {
    // Any state other than kControlBySharer counts as operating here, while updatePasteboard
    // requires exactly kControlByViewer.
    return mStatus.load() == Sharing && mControlState.load() != kControlBySharer;
}

void APShareServer::onMouseEvent(uint16_t kind, uint16_t x, uint16_t y) {
    // Checked once on arrival to avoid queueing, and again on the main thread, since a stop or a
    // return of control may come in between.
    if (!viewerOperates() || !mEventFilter) return;
    mainQueue().async(this, [this, kind, x, y] {
        if (!viewerOperates()) return;
        // The shared windows may have moved or been covered since the last event.
        if (kind != APShareMouseEvent::Move) updateSharedRegion();
        mEventFilter->mouseEvent(kind, x, y);
    });
}

void APShareServer::onMouseWheelEvent(int delta) {
    if (!viewerOperates() || !mEventFilter) return;
    mainQueue().async(this, [this, delta] {
        if (!viewerOperates()) return;
        mEventFilter->scrollEvent(delta);
    });
}

void APShareServer::onKeyEvent(uint32_t key, uint32_t updown) {
    if (!viewerOperates()) return;
    // Cleared before the key is queued, so the injected Escape seen by the local monitor does not
    // take control back. The monitor sets the flag again afterwards.
    if (updown == 1 && key == kKeysymEscape) mIsPossibleSendRegainFlag = false;
    if (!mEventFilter) return;
    mainQueue().async(this, [this, key, updown] {
        if (!viewerOperates()) return;
        // In an application share the keys go only to the shared application:
        // a press while another program has the focus is dropped (releases
        // always pass, so nothing stays held).
        if (updown == 1 && mSharingType.load() == 0) {
            const std::int64_t pid = sharedPid();
            if (pid == 0 || platform_->focusedProcessId() != pid) return;
        }
        mEventFilter->keyEvent(key, updown);
    });
}

// ---- Clipboard ----

void APShareServer::onClipBoardText(const QByteArray& utf8) {
    if (!viewerOperates()) return;
    // The operator's text goes to the local clipboard only while he operates.
    mClipboardManager->setPasteboardtext(utf8);
}

void APShareServer::updatePasteboard(const QByteArray& utf8) {
    // Local clipboard changes go to the conference only during a running share whose state is
    // exactly kControlByViewer.
    if (mStatus.load() != Sharing || mControlState.load() != kControlByViewer || !delegate_) return;
    delegate_->sendClipboardAsServer(utf8);
}

// ---- Taking control back ----

void APShareServer::setEventHandler() {
    // Each call re-arms the flag, but the two monitors are installed only once until
    // removeEventHandler.
    mIsPossibleSendRegainFlag = true;
    if (escapeMonitorsInstalled_) return;
    escapeMonitorsInstalled_ = true;
    globalMonitor_ =
        platform_->addGlobalMonitor([this](uint32_t keysym) { onMonitoredKeyDown(keysym, true); });
    localMonitor_ =
        platform_->addLocalMonitor([this](uint32_t keysym) { onMonitoredKeyDown(keysym, false); });
}

void APShareServer::removeEventHandler() {
    globalMonitor_.reset();
    localMonitor_.reset();
    escapeMonitorsInstalled_ = false;
    mIsPossibleSendRegainFlag = true;
}

void APShareServer::onMonitoredKeyDown(uint32_t keysym, bool global) {
    if (keysym != kKeysymEscape) return;
    // The global monitor never sees posted keys, so its Escape is always the
    // user's; this application's own monitor also sees an Escape the operator
    // sent into one of our windows, which cleared the flag before it was posted.
    if (global || mIsPossibleSendRegainFlag.load()) detectRegainControl();
    // Re-armed after every Escape, so only the one Escape that follows an injected press is
    // spared.
    mIsPossibleSendRegainFlag = true;
}

void APShareServer::detectRegainControl() {
    // Only a viewer's control during a running share can be taken back. The conference is told
    // first, then the same local return as a relay-sent onControlRet runs.
    if (mStatus.load() != Sharing || mControlState.load() != kControlByViewer) return;
    if (delegate_) delegate_->regainControl();
    onControlRet();
}
