/*
 * Runs the X11 capture path against private Xvfb desktops: a ScreenRecorder reads an
 * X11ScreenInput, consults WindowManager through an X11WindowList, and hands each frame to a
 * collecting delegate. In application mode, everything except the visible part of the shared
 * process's windows is black; desktop mode shows the whole screen. A process with no windows leads
 * to an error, and the grabbed screen includes the cursor. The window list must be installed
 * before recording starts, and it is removed after each test.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <mutex>

#include "X11Desktop.h"
#include "platform/ScreenRecorder.h"
#include "platform/WindowManager.h"
#include "platform/X11ScreenInput.h"
#include "platform/X11WindowList.h"

namespace {

// A process id claimed only by the test's own windows through their window properties.
constexpr uint32_t kSharedPid = 424242;

// A copy of the last delivered frame. rgb masks off the top byte and indexes y × width + x, which
// assumes packed rows.
struct X11CaptureFrame {
    QSize size;
    QRectF area;
    std::vector<uint32_t> pixels;
    uint32_t rgb(int x, int y) const { return pixels[std::size_t(y) * size.width() + x] & 0xFFFFFF; }
};

class Collector : public ScreenRecorderDelegate {
public:
    // Copies width × height 32-bit pixels.
    void onCaptureBitmap(const uint8_t* px, QSize size, QRectF area) override {
        X11CaptureFrame f{size, area, std::vector<uint32_t>(std::size_t(size.width()) * size.height())};
        std::memcpy(f.pixels.data(), px, f.pixels.size() * 4);
        last = std::move(f);
        ++frames;
    }
    void onChangeAppRect(QRectF) override {}
    void onError(int code) override { errors.push_back(code); }
    X11CaptureFrame last;
    int frames = 0;
    std::vector<int> errors;
};

// Returns the first on-screen window that matches, or a default WindowInfo, whose id the caller
// compares with 0.
WindowInfo find(X11WindowList& list, const std::function<bool(const WindowInfo&)>& match) {
    for (const WindowInfo& w : list.onScreenWindows())
        if (match(w)) return w;
    return {};
}

class X11CaptureTest : public ::testing::Test {
protected:
    // WindowManager keeps a pointer to a list that lives on the test's stack, so the pointer is
    // cleared before that list is destroyed.
    void TearDown() override { WindowManager::setWindowList(nullptr); }
};

// The shared process's window reaches into a dock's strip and lies under an
// xclock: in its frames the clock and the strip are black, the rest of the
// window shows, and everything else is blank. The screen is 1366 pixels wide,
// the frames 1376.
TEST_F(X11CaptureTest, ApplicationFramesBlackOutCoveringWindowsAndDockStrips) {
    x11test::Desktop desktop("1366x768x24");
    ASSERT_TRUE(desktop.ready()) << "Xvfb and openbox";
    X11WindowList list(desktop.displayName());
    WindowManager::setWindowList(&list);

    const xcb_window_t dock = desktop.createBottomDock(40, 0x808080);
    desktop.map(dock);
    // 768 − 40 = 728: the window manager has applied the dock's reserved strip before anything is
    // measured.
    ASSERT_TRUE(x11test::waitFor([&] { return desktop.workArea().height() == 728; })) << "the dock's strip";
    // The window runs from y 300 to 768, so it reaches into the strip at 728..768.
    const xcb_window_t shared = desktop.createWindow(kSharedPid, QRect(100, 300, 700, 468), 0xFFFFFF);
    desktop.map(shared);
    desktop.start({"xclock", "-geometry", "200x150+400+350", "-update", "1"});
    WindowInfo clock, mine;
    // Polls until both windows appear. The clock is found by its class name "XClock".
    ASSERT_TRUE(x11test::waitFor([&] {
        clock = find(list, [](const WindowInfo& w) { return w.ownerName == "XClock"; });
        mine = find(list, [](const WindowInfo& w) { return w.pid == kSharedPid; });
        return clock.id != 0 && mine.id != 0;
    }));
    const QRect strip(0, 728, 1366, 40);
    ASSERT_TRUE(mine.bounds.intersects(clock.bounds)) << "the clock covers part of the window";
    ASSERT_TRUE(mine.bounds.intersects(strip)) << "the window reaches into the dock's strip";

    ScreenRecorder recorder(std::make_unique<X11ScreenInput>(desktop.displayName()), false);
    ASSERT_EQ(recorder.status(), ScreenRecorder::Stopped);
    Collector collector;
    recorder.setDelegate(&collector);
    ASSERT_EQ(recorder.startModeAPApp(kSharedPid), 0);
    // A point of the window clear of the clock, the strip and the cursor (in the screen's middle).
    const QPoint open(mine.bounds.left() + 20, mine.bounds.top() + 40);
    // frameArrived is called in pairs here and in the error test. The poll ends once the open
    // point is white, which means the window has been drawn.
    ASSERT_TRUE(x11test::waitFor([&] {
        recorder.frameArrived();
        recorder.frameArrived();
        return collector.frames > 0 && collector.last.rgb(open.x(), open.y()) == 0xFFFFFF;
    })) << "the window is drawn";
    const X11CaptureFrame f = collector.last;
    // The frame is 10 columns wider than the 1366-pixel screen, and those columns must be black.
    EXPECT_EQ(f.size, QSize(1376, 768));
    EXPECT_EQ(f.area, QRectF(0, 0, 1376, 768));
    // The intersection is shrunk by 2 pixels on each side, so the sampled points stay inside the
    // covered part.
    const QRect covered = mine.bounds.intersected(clock.bounds).adjusted(2, 2, -2, -2);
    for (const QPoint p : {covered.topLeft(), covered.center(), covered.bottomRight()})
        EXPECT_EQ(f.rgb(p.x(), p.y()), 0u) << "under the clock at " << p.x() << "," << p.y();
    const QRect inStrip = mine.bounds.intersected(strip).adjusted(2, 2, -2, -2);
    for (const QPoint p : {inStrip.topLeft(), inStrip.center()})
        EXPECT_EQ(f.rgb(p.x(), p.y()), 0u) << "in the dock's strip at " << p.x() << "," << p.y();
    // This point sits near the window's right edge, past the clock's right side (x 600), so it
    // must show the window's white.
    EXPECT_EQ(f.rgb(mine.bounds.right() - 10, mine.bounds.top() + 40), 0xFFFFFFu);
    EXPECT_EQ(f.rgb(10, 10), 0u) << "outside the window";
    EXPECT_EQ(f.rgb(1370, 10), 0u) << "the padding beyond the screen";

    // The same screen shared as a desktop shows the clock and the dock.
    recorder.stopModeAPApp();
    // In desktop mode the frame is exactly the screen size, and the strip shows the dock's grey.
    ASSERT_EQ(recorder.startModeAPDesktop(), 0);
    recorder.frameArrived();
    recorder.frameArrived();
    EXPECT_EQ(collector.last.size, QSize(1366, 768));
    EXPECT_EQ(collector.last.rgb(inStrip.center().x(), inStrip.center().y()), 0x808080u);
    recorder.stopModeAPDesktop();
    recorder.setDelegate(nullptr);

    // Saves the application frame next to the test binaries for inspection. RGB32 matches the
    // layout of the 32-bit pixels.
    QImage(reinterpret_cast<const uchar*>(f.pixels.data()), f.size.width(), f.size.height(),
           QImage::Format_RGB32)
        .save(QStringLiteral(QUORIX_TEST_BINARY_DIR "/x11-application-frame.png"));
}

TEST_F(X11CaptureTest, AProcessWithoutWindowsGivesTheErrorAfterSixteenEmptyFrames) {
    x11test::Desktop desktop("640x480x24");
    ASSERT_TRUE(desktop.ready());
    X11WindowList list(desktop.displayName());
    WindowManager::setWindowList(&list);
    ScreenRecorder recorder(std::make_unique<X11ScreenInput>(desktop.displayName()), false);
    Collector collector;
    recorder.setDelegate(&collector);
    ASSERT_EQ(recorder.startModeAPApp(kSharedPid), 0);
    // No window here has kSharedPid. 2 × (kNoWindowFrames − 1) calls give no error, the next pair
    // gives exactly one kErrorNoWindow, and no frame is ever delivered.
    for (int i = 0; i < 2 * (ScreenRecorder::kNoWindowFrames - 1); ++i) recorder.frameArrived();
    EXPECT_TRUE(collector.errors.empty());
    recorder.frameArrived();
    recorder.frameArrived();
    EXPECT_EQ(collector.errors, std::vector<int>{ScreenRecorder::kErrorNoWindow});
    EXPECT_EQ(collector.frames, 0);
    recorder.setDelegate(nullptr);
}

TEST_F(X11CaptureTest, TheCursorIsDrawnIntoThePicture) {
    // No window manager, so the black root window is the whole picture.
    x11test::Desktop desktop("320x240x24", false);
    ASSERT_TRUE(desktop.ready());
    xcb_connection_t* c = desktop.connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, 100, 100);
    xcb_flush(c);
    X11ScreenInput input(desktop.displayName());
    QString error;
    ASSERT_TRUE(input.open(&error)) << error.toStdString();
    EXPECT_EQ(input.pixelRect(), QRect(0, 0, 320, 240));
    // The root window is black; the default cursor puts other pixels around the pointer.
    ScreenImage image;
    int drawn = 0;
    // Polls until some pixel in the 40×40 box around the pointer at 100,100 is not black.
    ASSERT_TRUE(x11test::waitFor([&] {
        if (!input.grab(&image)) return false;
        drawn = 0;
        for (int y = 80; y < 120; ++y)
            for (int x = 80; x < 120; ++x)
                drawn += (reinterpret_cast<const uint32_t*>(image.pixels + y * image.bytesPerRow)[x] &
                          0xFFFFFF) != 0;
        return drawn > 0;
    }));
    // Counts pixels that are not black in the 40×40 box centred on the point. Rows are stepped by
    // bytesPerRow, so padded rows are read correctly.
    auto litAround = [&](int cx, int cy) {
        int lit = 0;
        for (int y = cy - 20; y < cy + 20; ++y)
            for (int x = cx - 20; x < cx + 20; ++x)
                lit += (reinterpret_cast<const uint32_t*>(image.pixels + y * image.bytesPerRow)[x] &
                        0xFFFFFF) != 0;
        return lit;
    };
    EXPECT_EQ(litAround(30, 30), 0);
    // The pointer moves: the cursor follows it.
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, 250, 180);
    xcb_flush(c);
    ASSERT_TRUE(x11test::waitFor([&] { return input.grab(&image) && litAround(250, 180) > 0; }));
    // After the move, the old place is dark again, so the cursor is not left behind in the
    // picture.
    EXPECT_EQ(litAround(100, 100), 0);
}

}  // namespace
