// The conference window's side of watching another participant's share: the
// viewer it gets from the feature windows is made on the main thread when the
// share starts, gets the share's events on the threads they arrive on, and is
// stopped at the share's end and at logout.
#include <thread>

#include "ConferenceWindowTestSupport.h"
#include "platform/NotificationCenter.h"
#include "ui/CommonAlert.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

// Each viewer call becomes one text line in a log guarded by a mutex, because the share's events
// arrive on relay threads while the test reads the log on the main thread.
struct RecordingViewer : ConferenceAPShareViewer {
    void setDefaultDispMode(int mode) override { add("mode " + std::to_string(mode)); }
    void onStart(uint16_t, uint16_t type, uint16_t width, uint16_t height, uint16_t, uint16_t, uint16_t,
                 uint16_t, const QString& sharerId, const QString&, const QString& operatorId, const QString&,
                 int64_t controlStatus, int64_t requestStatus) override {
        // Remembered so the test can check that the start reached the viewer from the main queue
        // and not from the relay thread that reported it.
        startedOnMain = mainQueue().isCurrent();
        add("start " + std::to_string(type) + " " + std::to_string(width) + "x" + std::to_string(height) +
            " " + sharerId.toStdString() + " " + operatorId.toStdString() + " " +
            std::to_string(controlStatus) + " " + std::to_string(requestStatus));
    }
    void onStop(int code, const QString&, const QString&) override { add("stop " + std::to_string(code)); }
    void onShowRect(int left, int, int right, int, const QByteArray&, int size) override {
        add("rect " + std::to_string(left) + "-" + std::to_string(right) + " " + std::to_string(size));
    }
    void onResize(int, int, int, int) override { add("resize"); }
    void onKeyFrame(int, int, int, int) override { add("keyframe"); }
    void onControlRes(int result, const QString&, const QString&) override {
        add("res " + std::to_string(result));
    }
    void onControllChange(const QString& sharerId, const QString&, const QString& operatorId, const QString&,
                          int64_t status, int64_t requestStatus) override {
        add("change " + sharerId.toStdString() + " " + operatorId.toStdString() + " " +
            std::to_string(status) + " " + std::to_string(requestStatus));
    }
    void onClipBoardText(const QByteArray& text) override { add("clipboard " + text.toStdString()); }
    void activateWindow() override {}
    void changeOperationRequestStatus(int64_t) override {}
    QWidget* getAPShareViewForWebinar() const override { return nullptr; }

    // Every override funnels through here, so the log's order is the order in which the calls
    // arrived.
    void add(const std::string& line) {
        std::lock_guard lock(mutex);
        log.push_back(line);
    }
    // Returns a copy taken under the lock, so the caller can read it without holding the mutex
    // while relay threads keep appending.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex);
        return log;
    }
    std::mutex mutex;
    std::vector<std::string> log;
    bool startedOnMain = false;
};

// Keeps every viewer it hands out, so a test can count how many were made and read each one's log.
struct ViewerWindows : quorix::test::StandInFeatureWindows {
    std::shared_ptr<ConferenceAPShareViewer> makeAPShareClient(bool, LoginManager*,
                                                               APShareClientViewAction*) override {
        auto viewer = std::make_shared<RecordingViewer>();
        made.push_back(viewer);
        return viewer;
    }
    std::vector<std::shared_ptr<RecordingViewer>> made;
};

class ShareViewerEventsTest : public ConferenceWindowTest<ViewerWindows> {
protected:
    ShareViewerEventsTest() { openWindow(); }
    // These two room keys switch on watching others' shares and the fitted opening that the first
    // test expects as "mode 1".
    void logIn() { logInWith({{"MODE_SMARTPHONE_AP_SHARE", "Y"}, {"AS_START_FIT", "Y"}}); }
    // The relay's receive thread.
    template <typename F>
    void onRelayThread(F f) {
        // Joining makes the call synchronous: the lambda has finished on its own thread before the
        // test goes on, so capturing locals by reference is sound.
        std::thread(f).join();
    }
};

TEST_F(ShareViewerEventsTest, AShareFromStartToStop) {
    logIn();
    LoginManager* login = controller->loginManager();
    onRelayThread(
        [&] { login->OnAPShareStart(0, 1, 1600, 900, 0, 0, 1600, 900, "ann", "Ann", "ann", "Ann"); });
    // The start was only queued for the main thread, so nothing exists until the dispatcher runs.
    EXPECT_TRUE(windows->made.empty()) << "the viewer is made on the main thread";
    // Runs the queued work, which makes the viewer and passes it the start.
    dispatcher->runPending();
    ASSERT_EQ(windows->made.size(), 1u);
    auto viewer = windows->made[0];
    EXPECT_TRUE(viewer->startedOnMain);

    // No dispatcher run follows, so these events must reach the viewer directly on the relay
    // thread for the log check below to pass.
    onRelayThread([&] {
        login->OnAPShareKeyFrame(0, 0, 1600, 900);
        // A 16 by 16 rectangle at 4 bytes per pixel is 1024 bytes, which the viewer logs as "rect
        // 0-16 1024".
        login->OnAPShareRect(0, 0, 16, 16, QByteArray(16 * 16 * 4, 0), 16 * 16 * 4);
        // The expected change line keeps "ann" as the sharer, names "me" as the operator and
        // carries status 2, the same status as a share that starts with this participant as its
        // operator.
        login->OnAPShareControlChange("me", "Me");
        login->OnASControlRes(1, "ann", "Ann");
        login->OnASClipBoardText("text");
    });
    // A desktop share with AS_START_FIT opens fitted; the sharer operates.
    EXPECT_EQ(viewer->lines(),
              (std::vector<std::string>{"mode 1", "start 1 1600x900 ann ann 0 1", "keyframe",
                                        "rect 0-16 1024", "change ann me 2 1", "res 1", "clipboard text"}));

    // The stop also arrives without a dispatcher run.
    onRelayThread([&] { login->OnAPShareStop(0, "ann", "Ann"); });
    EXPECT_EQ(viewer->lines().back(), "stop 0");
    // Taken after the stop so that any later line would show that the stopped viewer still
    // receives events.
    const size_t count = viewer->lines().size();
    onRelayThread([&] { login->OnAPShareRect(0, 0, 16, 16, QByteArray(1024, 0), 1024); });
    EXPECT_EQ(viewer->lines().size(), count) << "a stopped share's rectangles reach nobody";
}

// Start and stop both happen before the main thread runs the queued creation, which then finds the
// share over and makes no viewer.
TEST_F(ShareViewerEventsTest, AShareThatStopsBeforeTheMainThreadGetsToItMakesNoViewer) {
    logIn();
    LoginManager* login = controller->loginManager();
    onRelayThread([&] {
        login->OnAPShareStart(0, 0, 800, 600, 0, 0, 400, 300, "ann", "Ann", "me", "Me");
        login->OnAPShareStop(0, "ann", "Ann");
    });
    dispatcher->runPending();
    EXPECT_TRUE(windows->made.empty());
}

TEST_F(ShareViewerEventsTest, LogoutStopsTheViewer) {
    logIn();
    LoginManager* login = controller->loginManager();
    // An application share operated by this participant: opens scaled, operating.
    onRelayThread([&] { login->OnAPShareStart(0, 0, 800, 600, 0, 0, 400, 300, "ann", "Ann", "me", "Me"); });
    dispatcher->runPending();
    ASSERT_EQ(windows->made.size(), 1u);
    // Index 1 because the display-mode line always comes before the start line.
    EXPECT_EQ(windows->made[0]->lines()[1], "start 0 800x600 ann me 2 1");
    // Leaving the room must stop an open viewer; the stop only shows up after the dispatcher runs.
    controller->leaveConfRoom();
    dispatcher->runPending();
    EXPECT_EQ(windows->made[0]->lines().back(), "stop 0");
}

}  // namespace
}  // namespace login_test
