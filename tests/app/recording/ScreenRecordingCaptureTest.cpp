// The recordings' screen capture on the shared screen recorder with a fake
// screen: a desktop and a conference-window recording at once, each getting
// its own kind of frame, the window's following it when it moves; a stop
// that returns means no further frame; the shared recorder released with the
// last recording; a screen that cannot be captured refused; and a desktop
// recording's file of the screen's size.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>

#include "app/recording/RecordingTestSupport.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/ScreenRecorder.h"
#include "platform/WindowManager.h"
#include "recording/FuncRecorder.h"
#include "recording/ScreenRecordingCapture.h"

using namespace std::chrono_literals;

namespace {

// A screen of one colour, this process's window a square of another.
class FakeScreenInput : public ScreenInput {
public:
    FakeScreenInput(int width, int height, bool opens) : width_(width), height_(height), opens_(opens) {
        pixels_.assign(std::size_t(width) * height, 0xFF2040C0u);  // blue-ish desktop
    }
    bool open(QString*) override { return opens_; }
    QRect pixelRect() const override { return QRect(0, 0, width_, height_); }
    QRect pointRect() const override { return pixelRect(); }
    bool grab(ScreenImage* image) override {
        *image = {reinterpret_cast<uint8_t*>(pixels_.data()), width_, height_, width_ * 4};
        return true;
    }
    int framesPerSecond() const override { return 30; }

private:
    int width_, height_;
    bool opens_;
    std::vector<uint32_t> pixels_;
};

class OwnWindowList : public WindowList {
public:
    std::vector<WindowInfo> onScreenWindows() override {
        WindowInfo w;
        w.pid = ::getpid();
        w.ownerName = "quorix";
        std::lock_guard lock(mutex);
        w.bounds = bounds;
        return {w};
    }
    void move(QPoint to) {
        std::lock_guard lock(mutex);
        bounds.moveTo(to);
    }
    QRect screenFrame() override { return QRect(0, 0, 320, 240); }
    QRect visibleFrame() override { return screenFrame(); }
    std::mutex mutex;
    QRect bounds{40, 30, 100, 80};
};

struct Consumer : RecordingScreenConsumer {
    void onScreen(int w, int h, int, const std::uint8_t*) override {
        ++screens;
        size = QSize(w, h);
    }
    void onScreenApp(const QImage& image) override {
        ++apps;
        std::lock_guard lock(mutex);
        lastApp = image.copy();
    }
    std::atomic<int> screens{0}, apps{0};
    std::mutex mutex;
    QImage lastApp;
    QSize size;
};

class ScreenRecordingCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApplication();
        WindowManager::setWindowList(&windows);
        useScreen(true);
    }
    void TearDown() override {
        ScreenRecorder::terminate();
        ScreenRecorder::setInputFactory({});
        WindowManager::setWindowList(nullptr);
    }
    static void useScreen(bool opens) {
        ScreenRecorder::terminate();
        ScreenRecorder::setInputFactory([opens] { return std::make_unique<FakeScreenInput>(320, 240, opens); });
    }
    OwnWindowList windows;
};

TEST_F(ScreenRecordingCaptureTest, DesktopAndWindowRecordingsRunAtOnceAndStopApart) {
    ScreenRecordingCapture& capture = ScreenRecordingCapture::shared();
    Consumer desktop, window;
    ASSERT_TRUE(capture.startRecording(2, &desktop));
    ASSERT_TRUE(capture.startRecording(1, &window));
    std::weak_ptr<ScreenRecorder> shared = ScreenRecorder::sharedInstance();
    EXPECT_TRUE(waitUntil([&] { return desktop.screens >= 3 && window.apps >= 3; }, 60s));
    EXPECT_EQ(desktop.apps, 0);
    EXPECT_EQ(window.screens, 0);
    EXPECT_EQ(desktop.size, QSize(320, 240));
    {
        // The window's picture where it is, the rest of the screen left out.
        std::lock_guard lock(window.mutex);
        ASSERT_FALSE(window.lastApp.isNull());
        EXPECT_EQ(window.lastApp.pixel(60, 50) & 0xFFFFFF, 0x2040C0u);
        EXPECT_EQ(qAlpha(window.lastApp.pixel(10, 10)), 0);
    }

    // The window moved: the next pictures show it at its new place.
    windows.move(QPoint(200, 150));
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(window.mutex);
            return qAlpha(window.lastApp.pixel(60, 50)) == 0 && qAlpha(window.lastApp.pixel(250, 200)) == 255;
        },
        60s));

    capture.stopRecording(2, &desktop);
    const int screensAtStop = desktop.screens;
    EXPECT_FALSE(shared.lock()->isModeRecordingDesktop());
    EXPECT_TRUE(shared.lock()->isModeRecordingApp());
    const int appsAtStop = window.apps;
    EXPECT_TRUE(waitUntil([&] { return window.apps >= appsAtStop + 3; }, 60s));
    EXPECT_EQ(desktop.screens, screensAtStop) << "a frame after the stop returned";

    capture.stopRecording(1, &window);
    EXPECT_TRUE(shared.expired()) << "the shared screen recorder outlived its last recording";
}

TEST_F(ScreenRecordingCaptureTest, AScreenThatCannotBeCapturedIsRefused) {
    useScreen(false);
    EXPECT_FALSE(ScreenRecorder::isCaptureAvailable());
    Consumer consumer;
    EXPECT_FALSE(ScreenRecordingCapture::shared().startRecording(2, &consumer));
    EXPECT_FALSE(ScreenRecordingCapture::shared().startRecording(1, &consumer));
    // Nothing stays registered: a screen that works again starts afresh.
    useScreen(true);
    EXPECT_TRUE(ScreenRecorder::isCaptureAvailable());
    ASSERT_TRUE(ScreenRecordingCapture::shared().startRecording(2, &consumer));
    EXPECT_TRUE(waitUntil([&] { return consumer.screens >= 1; }, 60s));
    ScreenRecordingCapture::shared().stopRecording(2, &consumer);
}

TEST_F(ScreenRecordingCaptureTest, ADesktopRecordingWritesTheScreen) {
    TemporaryHome home;
    QTemporaryDir dir;
    RecorderParams p;
    p.filePath = dir.filePath(QStringLiteral("desktop.mp4"));
    p.fileType = Rec::REC_FILE_TYPE_MP4;
    p.targetType = Rec::REC_TARGET_DESKTOP;
    p.width = 320;
    p.height = 240;
    // A second desktop consumer counts the frames the recorder is handed too.
    Consumer counter;
    ASSERT_TRUE(ScreenRecordingCapture::shared().startRecording(2, &counter));
    auto recorder = FuncRecorder::create(p, {}, &ScreenRecordingCapture::shared());
    ASSERT_NE(recorder, nullptr);
    // Six frames after the writer has started (its start may take a while on
    // a loaded machine; frames that arrive meanwhile wait for it).
    EXPECT_TRUE(waitUntil([&] { return recorder->isRec(); }, 60s));
    const int before = counter.screens;
    EXPECT_TRUE(waitUntil([&] { return counter.screens >= before + 6; }, 60s));
    recorder->stop();
    ScreenRecordingCapture::shared().stopRecording(2, &counter);
    ASSERT_TRUE(recorder->waitUntilFinished(60s));
    const QJsonArray video = streamsOf(probe(p.filePath), QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    const QJsonObject v = video.first().toObject();
    EXPECT_EQ(v.value("width").toInt(), 320);
    EXPECT_EQ(v.value("height").toInt(), 240);
    EXPECT_GE(v.value("nb_read_packets").toString().toInt(), 3);
}

}  // namespace
