// The viewer side of a remote share: start and stop, the control state and
// what leaves the client while it operates, and a logout in the middle of a
// rectangle stream.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "APShareTestSupport.h"
#include "appshare/APShareClient.h"
#include "appshare/APShareViewController.h"
#include "appshare/APShareWindow.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"

using namespace apshare_test;

namespace {

// Fixture for the viewer side. The manual dispatcher holds work queued for the main thread until
// runPending or advance, so each test decides when queued steps happen.
class APShareClientTest : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApplication(); }
    // The client is released first, the work it queued is run next, so that work finds no client,
    // and deferred deletes are flushed last so the widgets are gone before the next case.
    // Resetting an empty client does nothing, so this may run more than once per test.
    void TearDown() override {
        client.reset();
        dispatcher->runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The raw sender pointer is taken before ownership moves into the client; it stays valid only
    // while the client lives. A display mode of 1 opens fitted and 0 opens scaled.
    void make(bool webinar = false, int dispMode = 0) {
        auto owned = std::make_unique<RecordingSender>();
        sender = owned.get();
        client = APShareClient::make(webinar, std::move(owned), &viewAction, &pasteboard);
        client->setDefaultDispMode(dispMode);
    }
    // A desktop share of 1600 x 900.
    void start(std::int64_t controlStatus = 0, std::int64_t permission = 1, std::uint16_t type = 1,
               std::uint16_t width = 1600, std::uint16_t height = 900) {
        // The four values after the screen size are the shared area as left, top, right and
        // bottom; here the area is the whole screen.
        client->onStart(0, type, width, height, 0, 0, width, height, "sharer", "Sharer", "sharer", "Sharer",
                        controlStatus, permission);
        // The window or view is built by queued main-thread work, so it exists only after this.
        dispatcher->runPending();
    }
    // Returns the window for an ordinary share and the embedded view controller when there is no
    // window; returns null when there is no share.
    APShareViewer* viewer() const {
        APShareObjectController* c = client->viewerController();
        if (!c) return nullptr;
        if (c->window()) return c->window();
        return c->viewController();
    }
    QWidget* control(const char* name) const { return viewer()->viewerWidget()->findChild<QWidget*>(name); }
    // A control change naming "me" with status 2 and permission 1 puts the client into control
    // state 2. The sent lines and notices are then cleared, so a test sees only what its own steps
    // produce; the notices are cleared under the view action's mutex.
    void operate() {
        client->onControllChange("sharer", "Sharer", "me", "Me", 2, 1);
        dispatcher->runPending();
        sender->clear();
        std::lock_guard lock(viewAction.mutex);
        viewAction.notices.clear();
    }
    // Sends a synthetic mouse event straight to the image view. A move carries no pressed buttons;
    // a press or release carries its own button.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        APShareImageView* view = viewer()->content().imageView();
        QMouseEvent event(type, at, view->mapToGlobal(at), button,
                          type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }

    ScopedManualDispatcher dispatcher;
    RecordingViewAction viewAction;
    FakePasteboard pasteboard;
    RecordingSender* sender = nullptr;
    std::shared_ptr<APShareClient> client;
};

// The size each viewer window has when it is first shown.
class ShownSizes : public QObject {
public:
    // Watches every object of the application for its lifetime and records a window's size each
    // time a window named apShareWindow is shown. Returning false lets the event go on.
    ShownSizes() { qApp->installEventFilter(this); }
    ~ShownSizes() override { qApp->removeEventFilter(this); }
    std::vector<QSize> sizes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QStringLiteral("apShareWindow"))
            sizes.push_back(static_cast<QWidget*>(watched)->size());
        return false;
    }
};

}  // namespace

TEST_F(APShareClientTest, StartOpensTheWindowAndConfirmsTheShare) {
    // Desktop share: opens fitted with the default mode 1, scaled with 0; an
    // application share opens scaled.
    struct Case {
        int dispMode;
        std::uint16_t type;
        bool fitted;
    } cases[] = {{1, 1, true}, {0, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        // dispMode * 10 + type gives 11, 1 and 0, one distinct trace per case.
        SCOPED_TRACE(c.dispMode * 10 + c.type);
        // Created before the client, so it sees every show of this case's window and nothing from
        // the earlier cases.
        ShownSizes shown;
        make(false, c.dispMode);
        start(0, 1, c.type);
        ASSERT_NE(viewer(), nullptr);
        auto* window = client->viewerController()->window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        // It is shown once, at the size of the share: a window shown at its
        // first frame and resized at once can keep that first size under a
        // window manager.
        EXPECT_EQ(shown.sizes, std::vector<QSize>{window->size()});
        // The window no longer has the initial frame computed for the main screen; it was sized to
        // the share before it was shown.
        EXPECT_NE(window->frame(), APShareObjectController::initialFrame(Window::mainScreenFrame().size()));
        EXPECT_EQ(client->viewerController()->displayMode(), c.fitted ? 1 : 0);
        EXPECT_EQ(static_cast<QToolButton*>(control("fullwindow_display"))->isChecked(), c.fitted);
        EXPECT_EQ(control("frame_fit")->isEnabled(), !c.fitted);
        EXPECT_EQ(control("scaling")->isEnabled(), !c.fitted);
        EXPECT_TRUE(control("operation_req_and_release")->isEnabled());
        // The share is confirmed with the start permit and nothing else is sent.
        EXPECT_EQ(sender->lines(), QStringList{"command 0 AS_START_PERMIT_START"});
        EXPECT_EQ(window->title(),
                  LocalizedFormat("dfAPSHARE_TOOLBAR_TITLE", QString("Sharer"), QString("Sharer")));
        // While the user is not operating, the viewport's cursor shows that input is refused.
        EXPECT_EQ(window->content().scrollArea()->viewport()->cursor().shape(), Qt::ForbiddenCursor);
        // Clears this case's client and widgets before the next case makes its own; the fixture
        // runs the same teardown again at the end.
        TearDown();
    }
}

TEST_F(APShareClientTest, AnApplicationShareOpensAtItsAreaScrolledToIt) {
    // 300 x 150 at (300, 200) of a 1600 x 900 screen: the window shows that
    // area once it is on the screen.
    make(false, 0);
    // The area 300, 200, 600, 350 is 300 by 150 pixels at (300, 200).
    client->onStart(0, 0, 1600, 900, 300, 200, 600, 350, "sharer", "Sharer", "sharer", "Sharer", 0, 1);
    dispatcher->runPending();
    // Lets the queued Qt events run so the window is on the screen and has scrolled.
    processEventsFor(30);
    auto* window = client->viewerController()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    // The window is exactly the area's size plus the toolbar.
    EXPECT_EQ(window->frame().size(), QSizeF(300, 150 + APShareWindow::kToolbarHeight));
    QScrollArea* area = window->content().scrollArea();
    // The scroll position is the area's corner, clamped to what the scroll bar allows; the
    // following checks make sure it really moved.
    EXPECT_EQ(area->horizontalScrollBar()->value(), std::min(300, area->horizontalScrollBar()->maximum()));
    EXPECT_EQ(area->verticalScrollBar()->value(), std::min(200, area->verticalScrollBar()->maximum()));
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
}

TEST_F(APShareClientTest, WebinarStartEmbedsTheViewFitted) {
    make(true, 0);
    start();
    APShareObjectController* controller = client->viewerController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->window(), nullptr);
    ASSERT_NE(controller->viewController(), nullptr);
    EXPECT_EQ(controller->displayMode(), 1);
    EXPECT_FALSE(control("frame_fit")->isEnabled());
    EXPECT_FALSE(control("scaling")->isEnabled());
    EXPECT_TRUE(static_cast<QToolButton*>(control("fullwindow_display"))->isChecked());
    // The embedded view is handed to the view action instead of being shown in a window.
    ASSERT_EQ(viewAction.webinarViews.size(), 1u);
    EXPECT_EQ(viewAction.webinarViews[0], controller->viewController()->view());

    client->onStop(0, "sharer", "Sharer");
    dispatcher->runPending();
    // Stopping hands the view action a null view, which withdraws the embedded view.
    ASSERT_EQ(viewAction.webinarViews.size(), 2u);
    EXPECT_EQ(viewAction.webinarViews[1], nullptr);
    EXPECT_EQ(client->viewerController(), nullptr);
}

TEST_F(APShareClientTest, ScreensTooLargeAreRefusedAndBadRectanglesDropped) {
    make();
    start(0, 1, 1, 65535, 65535);
    // A 65535 by 65535 screen is refused; no viewer is made and no permit is sent.
    EXPECT_EQ(client->viewerController(), nullptr) << "no viewer for a 65535 x 65535 screen";
    EXPECT_TRUE(sender->lines().isEmpty()) << "the share is not confirmed";
    // The last argument is the byte count; with no viewer the rectangle goes nowhere.
    client->onShowRect(0, 0, 2, 2, solidPixels(2, 2, Qt::red), 16);  // dropped, nothing to paint into

    // A smaller screen is then accepted by the same client.
    start(0, 1, 1, 64, 32);
    ASSERT_NE(client->viewerController(), nullptr);
    auto canvas = client->viewerController()->canvas();
    const QByteArray pixels = solidPixels(8, 4, Qt::red);
    // Rectangles are left, top, right, bottom. Each of the next four breaks one rule: the count
    // does not match the bytes, right lies before left, 8 by 5 needs more pixels than the 8 by 4
    // data holds, and the rectangle lies outside the 64 by 32 screen.
    client->onShowRect(0, 0, 8, 4, pixels, int(pixels.size()) + 4);      // count and bytes disagree
    client->onShowRect(8, 0, 0, 4, pixels, int(pixels.size()));          // turned inside out
    client->onShowRect(0, 0, 8, 5, pixels, int(pixels.size()));          // count short of the rectangle
    client->onShowRect(100, 100, 108, 104, pixels, int(pixels.size()));  // off the screen
    // takeNeedDisp reports whether a repaint is due and clears that flag, so the valid rectangle
    // alone sets it again.
    EXPECT_FALSE(canvas->takeNeedDisp());
    client->onShowRect(0, 0, 8, 4, pixels, int(pixels.size()));
    EXPECT_TRUE(canvas->takeNeedDisp());
}

TEST_F(APShareClientTest, InputLeavesOnlyWhileOperating) {
    make(false, 0);
    start();  // scaled, 1600 x 900 at 100 %
    // Not operating: nothing leaves.
    mouse(QEvent::MouseButtonPress, {10, 20});
    // Neither the wheel nor the loss of focus sends anything while the user is not operating.
    client->viewerController()->onMouseScrollEvent(APShareViewerWheelEvent{-3});
    client->viewerController()->windowDidResignKey(client->viewerController()->window());
    EXPECT_EQ(sender->lines(), QStringList{"command 0 AS_START_PERMIT_START"});
    sender->clear();

    operate();
    // While operating, the cursor becomes a bitmap dot and the image view stops scrolling on the
    // wheel, so the wheel goes to the sharer.
    EXPECT_EQ(viewer()->content().scrollArea()->viewport()->cursor().shape(), Qt::BitmapCursor);  // the dot
    EXPECT_FALSE(viewer()->content().imageView()->wheelEnabled());
    mouse(QEvent::MouseButtonPress, {10, 20});
    mouse(QEvent::MouseButtonRelease, {10, 20});
    mouse(QEvent::MouseButtonPress, {30, 40}, Qt::RightButton);
    mouse(QEvent::MouseButtonPress, {30, 40}, Qt::MiddleButton);
    // At 100 % view and screen coordinates are equal and are clamped to the screen: -1.5 gives 0
    // and 70000.2 gives 899, the last row of 900; -0.7 gives 0.
    mouse(QEvent::MouseMove, {-1.5, 70000.2});
    mouse(QEvent::MouseMove, {-0.7, 5});
    // The expected lines pair left press and release with 513 and 514, the right press with 516,
    // the middle press with 519 and moves with 512.
    EXPECT_EQ(sender->lines(), (QStringList{"mouse 513 10 20", "mouse 514 10 20", "mouse 516 30 40",
                                            "mouse 519 30 40", "mouse 512 0 899", "mouse 512 0 5"}));
    sender->clear();

    // Wheel: deltas that truncate to 0 are not sent.
    for (double delta : {0.9, -2.7, 3.0})
        client->viewerController()->onMouseScrollEvent(APShareViewerWheelEvent{delta});
    // Deltas truncate toward zero: 0.9 gives 0 and is dropped, -2.7 gives -2, 3.0 gives 3.
    EXPECT_EQ(sender->lines(), (QStringList{"wheel -2", "wheel 3"}));
    sender->clear();

    // Focus loss sends the five key-ups, in order.
    client->viewerController()->windowDidResignKey(client->viewerController()->window());
    // One release for each of the five keys, in this order.
    EXPECT_EQ(sender->lines(),
              (QStringList{"key ffe1 0", "key ffe3 0", "key ffeb 0", "key ffe9 0", "key ff6a 0"}));
    sender->clear();

    // Another participant takes over: the gate closes again.
    client->onControllChange("sharer", "Sharer", "other", "Other", 0, 1);
    dispatcher->runPending();
    client->viewerController()->windowDidResignKey(client->viewerController()->window());
    mouse(QEvent::MouseButtonPress, {10, 20});
    EXPECT_TRUE(sender->lines().isEmpty());
    // The wheel scrolls the view again and the cursor once more refuses input.
    EXPECT_TRUE(viewer()->content().imageView()->wheelEnabled());
    EXPECT_EQ(viewer()->content().scrollArea()->viewport()->cursor().shape(), Qt::ForbiddenCursor);
}

TEST_F(APShareClientTest, ControlRequestReleaseAndRefusal) {
    make();
    start(0, 1);
    sender->clear();
    auto* request = static_cast<QToolButton*>(control("operation_req_and_release"));
    // The request names the sharer and keeps the button disabled until an answer arrives.
    request->click();
    EXPECT_EQ(sender->lines(), QStringList{"controlReq 0 sharer Sharer"});
    EXPECT_FALSE(request->isEnabled()) << "disabled until the answer";

    // Refused: notice, the control again.
    client->onControlRes(1, "sharer", "Sharer");
    dispatcher->runPending();
    EXPECT_TRUE(request->isEnabled());
    EXPECT_EQ(viewAction.notices,
              QStringList{"alert_id_as_ctrl_status " + LocalizedString("dfAPSHARE_OPERATION_REQ_CANCEL")});
    EXPECT_EQ(client->controlState(), 0);

    // Operating: clicking gives control back, but the state waits for the operator change.
    operate();
    // While operating, the same button gives control back; its tooltip uses the release string
    // under its key as spelled.
    EXPECT_EQ(request->toolTip(), LocalizedString("dfAPSHARE_ORERATION_RELEASE"));
    // The release is sent and noticed at once, but the control state stays 2 and the wheel stays
    // with the sharer until a control change arrives.
    request->click();
    EXPECT_EQ(sender->lines(), QStringList{"controlRet"});
    EXPECT_EQ(viewAction.notices,
              QStringList{"alert_id_as_ctrl_status " + LocalizedString("dfAPSHARE_ORERATION_RELEASED")});
    EXPECT_EQ(client->controlState(), 2);
    EXPECT_FALSE(viewer()->content().imageView()->wheelEnabled());
}

TEST_F(APShareClientTest, AControlRequestNobodyAnswersEndsWithANoticeAndTheButtonBack) {
    // Whatever the sharer does, the user learns the outcome and can ask again.
    struct Case {
        const char* what;
        // A null answer stands for a sharer who never replies.
        std::function<void(APShareClient&)> answer;  // none: silence
        QStringList notices;
        bool buttonBack;
    };
    const QString prefix = "alert_id_as_ctrl_status ";
    const Case cases[] = {
        {"silence", nullptr, {prefix + LocalizedString("dfAPSHARE_OPERATION_REQ_NO_ANSWER")}, true},
        {"refusal", [](APShareClient& c) { c.onControlRes(1, "sharer", "Sharer"); },
         {prefix + LocalizedString("dfAPSHARE_OPERATION_REQ_CANCEL")}, true},
        {"acceptance", [](APShareClient& c) { c.onControllChange("sharer", "Sharer", "me", "Me", 2, 1); },
         {prefix + LocalizedString("dfAPSHARE_RECEIVED_ORERATION")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        start(0, 1);
        {
            std::lock_guard lock(viewAction.mutex);
            viewAction.notices.clear();
        }
        auto* request = static_cast<QToolButton*>(control("operation_req_and_release"));
        request->click();
        EXPECT_FALSE(request->isEnabled());
        // Time is moved to 1 ms short of the time-out, so it has not fired when the answer, if
        // any, arrives.
        dispatcher->advance(APShareClient::kControlAnswerTimeout - std::chrono::milliseconds(1));
        if (c.answer) c.answer(*client);
        dispatcher->runPending();
        // A notice exists at this point exactly when an answer was given.
        EXPECT_TRUE(viewAction.notices.isEmpty() == !c.answer) << "no notice before the time-out";
        // Well past the time-out: one notice only, never a late "no answer".
        dispatcher->advance(APShareClient::kControlAnswerTimeout);
        EXPECT_EQ(viewAction.notices, c.notices);
        EXPECT_EQ(request->isEnabled(), c.buttonBack);
    }
}

TEST_F(APShareClientTest, WithoutPermissionControlGoesStraightBack) {
    make();
    start(0, 0);
    // Without permission the request button is disabled from the start.
    EXPECT_FALSE(control("operation_req_and_release")->isEnabled());
    sender->clear();
    // Control granted with permission 0 is handed straight back with controlRet and a release
    // notice, and the state returns to 0.
    client->onControllChange("sharer", "Sharer", "me", "Me", 2, 0);
    dispatcher->runPending();
    EXPECT_EQ(sender->lines(), QStringList{"controlRet"});
    EXPECT_EQ(viewAction.notices,
              QStringList{"alert_id_as_ctrl_status " + LocalizedString("dfAPSHARE_ORERATION_RELEASED")});
    EXPECT_EQ(client->controlState(), 0);
    // The stored operator is not replaced by "me".
    EXPECT_EQ(client->operatorId(), "sharer") << "the stored operator stays";
}

TEST_F(APShareClientTest, ClipboardGoesBothWaysOnlyWhileOperating) {
    make();
    start();
    pasteboard.text = QStringLiteral("local text");
    // The fake pasteboard is given its text and a count of 1 before the client sees it.
    pasteboard.count = 1;
    client->onClipBoardText("from sharer");
    dispatcher->runPending();
    // Text from the sharer is ignored while the user does not operate.
    EXPECT_EQ(pasteboard.text, "local text") << "not operating: ignored";
    sender->clear();

    client->onControllChange("sharer", "Sharer", "me", "Me", 2, 1);
    dispatcher->runPending();
    // Becoming the operator sends the local text at once and starts observing the pasteboard.
    EXPECT_TRUE(sender->lines().contains("clipboard local text"));
    EXPECT_TRUE(client->clipboardManager()->isObserving());
    client->onClipBoardText("from sharer");
    dispatcher->runPending();
    EXPECT_EQ(pasteboard.text, "from sharer");

    client->onControllChange("sharer", "Sharer", "other", "Other", 0, 1);
    dispatcher->runPending();
    // Losing control stops the observing.
    EXPECT_FALSE(client->clipboardManager()->isObserving());
}

TEST_F(APShareClientTest, MinimiseDropsPicturesAndRestoreAsksForAKeyFrame) {
    make(false, 0);
    start(0, 1, 1, 64, 32);
    APShareObjectController* controller = client->viewerController();
    auto canvas = controller->canvas();
    sender->clear();
    // While the window is minimised, arriving rectangles are dropped and no repaint is due.
    controller->windowDidMiniaturize(controller->window());
    client->onShowRect(0, 0, 8, 4, solidPixels(8, 4, Qt::red), 128);
    EXPECT_FALSE(canvas->takeNeedDisp());
    for (int i = 0; i < 2; ++i) {
        controller->windowDidDeminiaturize(controller->window());
        controller->windowDidMiniaturize(controller->window());
    }
    controller->windowDidDeminiaturize(controller->window());
    // Each of the three restores asks the sharer for a restart, hence three identical lines;
    // QStringList(3, s) builds them.
    EXPECT_EQ(sender->lines(), QStringList(3, "command 1 AS_START_PERMIT_RESTART"));
    client->onShowRect(0, 0, 8, 4, solidPixels(8, 4, Qt::red), 128);
    EXPECT_TRUE(canvas->takeNeedDisp());
    QImage shown;
    canvas->withImage([&](const QImage& image) { shown = image.copy(); });
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    // Outside the painted 8 by 4 rectangle the canvas is black.
    EXPECT_EQ(shown.pixelColor(20, 20), QColor(Qt::black));
}

TEST_F(APShareClientTest, LogoutDuringARectangleStreamEndsPromptly) {
    // The transfer thread keeps delivering rectangles; the logout on the main
    // thread stops the viewer and then waits for that thread, as ending the
    // core does. Nothing on the transfer thread may wait for the main thread.
    make(false, 0);
    start(0, 1, 1, 640, 480);
    std::atomic<bool> running{true};
    std::atomic<int> delivered{0};
    // The thread cycles through ten tiles of 64 by 48 on the diagonal of the 640 by 480 screen;
    // tile k spans (64k, 48k) to (64k + 64, 48k + 48). Each rectangle is followed by a key frame.
    std::thread transfer([&] {
        const QByteArray pixels = solidPixels(64, 48, Qt::red);
        for (int i = 0; running; ++i) {
            client->onShowRect((i % 10) * 64, (i % 10) * 48, (i % 10) * 64 + 64, (i % 10) * 48 + 48, pixels,
                               int(pixels.size()));
            client->onKeyFrame(0, 0, 640, 480);
            ++delivered;
        }
    });
    while (delivered < 50) std::this_thread::yield();

    const auto began = std::chrono::steady_clock::now();
    // The stop comes from the main thread while the thread is still delivering; the flag is
    // cleared afterwards, as a core shutting down would do.
    client->onStop(0, QString(), QString());
    running = false;
    // The join runs on its own thread so that a hang can be seen with a time limit.
    auto joined = std::async(std::launch::async, [&] { transfer.join(); });
    if (joined.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the transfer thread hangs after the stop";
        // A hung join would never return, so the process ends at once, without running
        // destructors.
        std::_Exit(1);  // the watchdog: a hung join would never return
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(client->viewerController(), nullptr);
    // Key frames that were queued before the stop now run and find no viewer.
    dispatcher->runPending();  // queued key frames find no viewer
}

TEST_F(APShareClientTest, KeysReachTheSharerOnlyWhileOperating) {
    make();
    start();
    APShareImageView* view = viewer()->content().imageView();
    auto typeA = [&] {
        // The event carries native scan code 38 and native virtual key 0x61; the expected lines
        // report 61 with 1 for the press and 0 for the release.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::sendEvent(view, &release);
    };
    sender->clear();
    typeA();
    EXPECT_TRUE(sender->lines().isEmpty());
    operate();
    typeA();
    EXPECT_EQ(sender->lines(), (QStringList{"key 61 1", "key 61 0"}));
}
