/*
 * Grabs the screen on its own clock thread and serves up to four consumers: desktop sharing,
 * application sharing, desktop recording and application recording. Each start call raises its
 * consumer flag; the first one marks the recorder Running and wakes the clock. The matching stop
 * clears its flag, and once no flag is left the clock is parked. Each frame the clock lets through
 * is grabbed from the ScreenInput under mutex_ and handed on, whole for desktop consumers and cut
 * to the target process's visible windows for application consumers. A process-wide shared
 * instance is made on demand from a replaceable input factory.
 */
#include "platform/ScreenRecorder.h"

#include <unistd.h>

#include <QRegion>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/WindowManager.h"
#include "platform/X11Connection.h"
#include "platform/X11ScreenInput.h"

namespace {

// These three are guarded by g_screenRecorderSharedMutex: the shared recorder and the factory that
// sharedInstance and isCaptureAvailable use in place of the X11 input.
std::mutex g_screenRecorderSharedMutex;
std::shared_ptr<ScreenRecorder> g_screenRecorderShared;
ScreenRecorder::InputFactory g_screenRecorderFactory;

// Adds 15 and clears the low four bits: 1366 becomes 1376, while 1920 stays 1920.
int roundUp16(int width) {
    return (width + 15) & ~15;
}

// Copies the parts `region` (pixels) of the picture into `out` (rows
// `outBytesPerRow` apart, at least the picture's height), each row read with
// the picture's own row pitch.
void copyRegion(const ScreenImage& image, const QRegion& region, uint8_t* out, int outBytesPerRow) {
    // Rectangles are clipped to the picture, so a region reaching past its edges copies only what
    // lies inside; each row copies width times 4 bytes, one 4-byte pixel each.
    const QRect frame(0, 0, image.width, image.height);
    for (const QRect& r : region) {
        const QRect c = r.intersected(frame);
        if (c.isEmpty()) continue;
        const std::size_t bytes = std::size_t(c.width()) * 4;
        for (int y = c.top(); y <= c.bottom(); ++y)
            std::memcpy(out + std::size_t(y) * outBytesPerRow + std::size_t(c.left()) * 4,
                        image.pixels + std::size_t(y) * image.bytesPerRow + std::size_t(c.left()) * 4, bytes);
    }
}

// Turns point coordinates into pixels. toAlignedRect takes the smallest whole-pixel rectangle
// covering the scaled one, e.g. (1,1,3,3) at 1.5 becomes (1,1,5,5).
QRegion scaled(const QRegion& region, float scale) {
    if (scale == 1.0f) return region;
    QRegion out;
    for (const QRect& r : region) {
        const QRectF f(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
        out += f.toAlignedRect();
    }
    return out;
}

}  // namespace

// status_ leaves NotSetUp only when the input opens, and the point rect read then sets the scale
// of later frames. Without ownClock, or when the input did not open, no clock thread is started.
ScreenRecorder::ScreenRecorder(std::unique_ptr<ScreenInput> input, bool ownClock) : input_(std::move(input)) {
    QString error;
    if (input_ && input_->open(&error)) {
        points_ = input_->pointRect();
        status_ = Stopped;
    }
    if (ownClock && status_ == Stopped) clock_ = std::thread([this] { clockLoop(); });
}

// The quit flag is set under clockMutex_, so the clock thread cannot miss it between its check and
// its wait. If the last reference is dropped on the clock thread itself, joining would wait for
// itself, so the thread is detached instead.
ScreenRecorder::~ScreenRecorder() {
    {
        std::lock_guard lock(clockMutex_);
        clockQuit_ = true;
    }
    clockWake_.notify_all();
    if (clock_.joinable()) {
        if (clock_.get_id() == std::this_thread::get_id())
            clock_.detach();
        else
            clock_.join();
    }
}

// Made once from the factory when one is set, else from the X11 input; every caller then shares
// the same recorder until terminate() drops it.
std::shared_ptr<ScreenRecorder> ScreenRecorder::sharedInstance() {
    std::lock_guard lock(g_screenRecorderSharedMutex);
    if (!g_screenRecorderShared) {
        std::unique_ptr<ScreenInput> input =
            g_screenRecorderFactory ? g_screenRecorderFactory() : std::make_unique<X11ScreenInput>();
        g_screenRecorderShared = std::make_shared<ScreenRecorder>(std::move(input));
    }
    return g_screenRecorderShared;
}

// Drops the shared recorder only while no consumer uses it; other holders of the shared_ptr keep
// it alive, and the next sharedInstance() makes a new one.
void ScreenRecorder::terminate() {
    std::shared_ptr<ScreenRecorder> released;
    {
        std::lock_guard lock(g_screenRecorderSharedMutex);
        if (g_screenRecorderShared && !g_screenRecorderShared->anyConsumer())
            released = std::move(g_screenRecorderShared);
    }
    // Released outside the class lock (the clock thread is joined).
}

void ScreenRecorder::setInputFactory(InputFactory factory) {
    std::lock_guard lock(g_screenRecorderSharedMutex);
    g_screenRecorderFactory = std::move(factory);
}

// A shared recorder that is set up answers at once. Otherwise a throwaway input is opened to test,
// without creating the shared recorder; with no factory and no display the attempt is skipped.
bool ScreenRecorder::isCaptureAvailable() {
    std::shared_ptr<ScreenRecorder> shared;
    InputFactory factory;
    {
        std::lock_guard lock(g_screenRecorderSharedMutex);
        shared = g_screenRecorderShared;
        factory = g_screenRecorderFactory;
    }
    if (shared && shared->status() != NotSetUp) return true;
    if (!factory && !X11Connection::displayAvailable()) return false;
    // The screen as the next shared recorder would open it.
    std::unique_ptr<ScreenInput> input = factory ? factory() : std::make_unique<X11ScreenInput>();
    QString error;
    return input && input->open(&error);
}

bool ScreenRecorder::anyConsumer() const {
    return modeAPDesktop_ || modeAPApp_ || modeRecordingDesktop_ || modeRecordingApp_;
}

ScreenRecorderDelegate* ScreenRecorder::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void ScreenRecorder::setDelegate(ScreenRecorderDelegate* delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void ScreenRecorder::setRecordingDelegate(ScreenRecorderRecordingDelegate* delegate) {
    std::lock_guard lock(mutex_);
    recordingDelegate_ = delegate;
}

// Only a start from a not-running state changes state: it resets the window tracking for an
// application consumer, sets Running and wakes the clock. Returns kErrorNotSetUp when the input
// never opened, 0 otherwise.
int ScreenRecorder::startConsumer(std::atomic<bool>& flag, bool application) {
    std::lock_guard lock(mutex_);
    if (status_ == NotSetUp) return kErrorNotSetUp;
    flag = true;
    if (status_ != Running) {
        if (application) {
            zeroRectCounter_ = 0;
            appRectNull_ = true;
        }
        status_ = Running;
        {
            std::lock_guard clock(clockMutex_);
            clockRunning_ = true;
        }
        clockWake_.notify_all();
    }
    return 0;
}

int ScreenRecorder::startModeAPDesktop() {
    return startConsumer(modeAPDesktop_, false);
}

int ScreenRecorder::startModeAPApp(std::int64_t pid) {
    if (status_ == NotSetUp) return kErrorNotSetUp;
    // The process whose windows application sharing cuts out; stopRecording resets it to -1.
    applicationPid_ = pid;
    return startConsumer(modeAPApp_, true);
}

int ScreenRecorder::startModeRecordingDesktop() {
    return startConsumer(modeRecordingDesktop_, false);
}

int ScreenRecorder::startModeRecordingApp() {
    return startConsumer(modeRecordingApp_, true);
}

void ScreenRecorder::stopModeAPDesktop() {
    modeAPDesktop_ = false;
    stopRecording();
}

void ScreenRecorder::stopModeAPApp() {
    modeAPApp_ = false;
    stopRecording();
}

void ScreenRecorder::stopModeRecordingDesktop() {
    modeRecordingDesktop_ = false;
    stopRecording();
}

void ScreenRecorder::stopModeRecordingApp() {
    modeRecordingApp_ = false;
    stopRecording();
}

// Does nothing while a consumer remains or when not running; otherwise parks the clock and resets
// the pid and window tracking, so the next start begins clean.
void ScreenRecorder::stopRecording() {
    std::lock_guard lock(mutex_);
    if (anyConsumer() || status_ != Running) return;
    {
        std::lock_guard clock(clockMutex_);
        clockRunning_ = false;
    }
    clockWake_.notify_all();
    applicationPid_ = -1;
    zeroRectCounter_ = 0;
    appRectNull_ = true;
    status_ = Stopped;
}

// Runs until clockQuit_. While parked it sleeps, and on resume the schedule restarts from now.
// While running it sleeps until the next due time, waking early for quit or stop, and calls
// frameArrived with clockMutex_ released, so start and stop calls are not held up by a grab.
void ScreenRecorder::clockLoop() {
    using Clock = std::chrono::steady_clock;
    // E.g. 30 frames per second gives 33,333 microseconds; a rate of 0 or below counts as 1 per
    // second.
    const auto period = std::chrono::microseconds(1000000 / std::max(1, input_->framesPerSecond()));
    std::unique_lock lock(clockMutex_);
    auto next = Clock::now();
    while (!clockQuit_) {
        if (!clockRunning_) {
            clockWake_.wait(lock, [&] { return clockQuit_ || clockRunning_; });
            next = Clock::now();
            continue;
        }
        if (clockWake_.wait_until(lock, next, [&] { return clockQuit_ || !clockRunning_; })) continue;
        lock.unlock();
        frameArrived();
        lock.lock();
        // Pictures that fell due while this one was worked on are skipped.
        const auto now = Clock::now();
        next += period;
        // With a 33 ms period, a frame that took 80 ms leaves next behind now, so the next tick is
        // now plus 33 ms rather than a burst of late ones.
        if (next < now) next = now + period;
    }
}

void ScreenRecorder::frameArrived() {
    std::lock_guard lock(mutex_);
    if (status_ != Running) return;
    // Wraps to 0 instead of overflowing. Only even counts go on, so consumers get every second
    // clock tick, e.g. 15 frames at a 30 per second clock.
    counter_ = counter_ == INT32_MAX ? 0 : counter_ + 1;
    if (counter_ % 2 != 0) return;
    ScreenImage image;
    // A failed grab or a picture whose rows are shorter than its width times 4 bytes is dropped
    // without telling any consumer.
    if (!input_->grab(&image) || image.pixels == nullptr || image.width <= 0 || image.height <= 0 ||
        image.bytesPerRow < image.width * 4)
        return;
    const int w = image.width, h = image.height;
    // Pixels per point: a 3840-pixel-wide picture over a 1920-point screen gives 2.0; without a
    // point width the scale is 1.
    const float scale = points_.width() > 0 ? float(w) / float(points_.width()) : 1.0f;

    if (modeAPDesktop_ && delegate_) {
        const uint8_t* packed = image.pixels;
        if (image.bytesPerRow != w * 4) {
            // The receiver takes rows of the frame's width.
            packed_.resize(std::size_t(w) * h * 4);
            for (int y = 0; y < h; ++y)
                std::memcpy(packed_.data() + std::size_t(y) * w * 4,
                            image.pixels + std::size_t(y) * image.bytesPerRow, std::size_t(w) * 4);
            packed = packed_.data();
        }
        // The rectangle is the screen size in pixels, the point size times the scale.
        delegate_->onCaptureBitmap(packed, QSize(w, h),
                                   QRectF(0, 0, points_.width() * scale, points_.height() * scale));
    }
    if (modeRecordingDesktop_ && recordingDelegate_)
        recordingDelegate_->onScreen(image.pixels, w, h, image.bytesPerRow);
    if (modeAPApp_) processApplication(image, scale, applicationPid_, true);
    if (modeRecordingApp_) processApplication(image, scale, ::getpid(), false);
    // Reported on every frame while the count stays at or above kNoWindowFrames, not once.
    if (zeroRectCounter_ >= kNoWindowFrames && delegate_) delegate_->onError(kErrorNoWindow);
}

// Adds the visible parts of another process's windows to an existing frame, leaving it untouched
// when that process has no window.
void ScreenRecorder::drawVisible(const ScreenImage& image, float scale, std::int64_t pid, uint8_t* out,
                                 int outBytesPerRow) {
    QRegion visible;
    if (WindowManager::getWindowRect(pid, &visible).isEmpty()) return;
    copyRegion(image, scaled(visible, scale), out, outBytesPerRow);
}

// No window counts up zeroRectCounter_ and gives no frame; a window resets it. When sharing, the
// window rect in pixels is compared with the last one and a change is reported, except for the
// first rect after a start, when appRectNull_ is still set.
void ScreenRecorder::processApplication(const ScreenImage& image, float scale, std::int64_t pid,
                                        bool sharing) {
    const int w = image.width, h = image.height;
    const int w16 = roundUp16(w);
    QRegion visible;
    const QRectF r = WindowManager::getWindowRect(pid, &visible);
    if (r.isEmpty()) {
        ++zeroRectCounter_;
        return;
    }
    zeroRectCounter_ = 0;
    if (sharing) {
        const QRectF s(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
        if (!appRectNull_ && appRect_ != s && delegate_) delegate_->onChangeAppRect(s);
        appRect_ = s;
        appRectNull_ = false;
    }
    // The frame has the whole screen's size, its width rounded up to a multiple
    // of 16 pixels; rows are packed at that width, and every row of the picture
    // is read with the picture's own pitch.
    if (sharing) {
        // Zero-filled each frame, so everything outside the visible windows is all-zero pixels.
        appFrame_.assign(std::size_t(w16) * h * 4, 0);
        copyRegion(image, scaled(visible, scale), appFrame_.data(), w16 * 4);
        if (delegate_)
            delegate_->onCaptureBitmap(appFrame_.data(), QSize(w16, h),
                                       QRectF(0, 0, w16, points_.height() * scale));
        return;
    }
    if (!recordingDelegate_) return;
    // The recording frame has the same padded width; a null image from a failed allocation gives
    // no frame.
    QImage frame(w16, h, QImage::Format_ARGB32);
    if (frame.isNull()) return;
    frame.fill(Qt::transparent);
    copyRegion(image, scaled(visible, scale), frame.bits(), int(frame.bytesPerLine()));
    // A recording of this application also shows the application being shared.
    const std::int64_t shared = applicationPid_;
    // Skipped when the shared application is this process, since its windows are already drawn.
    if (modeAPApp_ && shared != ::getpid())
        drawVisible(image, scale, shared, frame.bits(), int(frame.bytesPerLine()));
    recordingDelegate_->onScreenApp(frame);
}
