// The sharer's injection on a private X server (Xvfb, XTest): what an
// operator holds when the share stops is let go on the server, and a key that
// arrives after the stop presses nothing there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "../platform/X11Desktop.h"
#include "AppShareTestSupport.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/XTestEventTap.h"

namespace appshare_test {
namespace {

using namespace std::chrono_literals;

// The fake desktop, but the operator's input goes to the X server.
struct XTestDesktop : FakeDesktop {
    std::string display;
    std::unique_ptr<EventTap> makeEventTap() override {
        return std::make_unique<XTestEventTap>(QString::fromStdString(display));
    }
};

class APShareServerXvfbTest : public ::testing::Test {
protected:
    APShareServerXvfbTest() : desktop("1024x768x24", false) {
        ensureQtApplication();
        platform->display = desktop.display();
        platform->screen = QRectF(0, 0, 1024, 768);
    }
    ~APShareServerXvfbTest() override {
        server.reset();
        settle();
    }
    void settle() {
        dispatcher->runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    x11test::Desktop desktop;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    RecordingSharerDelegate sent;
    RecordingViewAction view;
    std::shared_ptr<XTestDesktop> platform = std::make_shared<XTestDesktop>();
    std::unique_ptr<APShareServer> server;
};

TEST_F(APShareServerXvfbTest, AStopLetsGoOfTheOperatorsShiftAndButtonOnTheServer) {
    ASSERT_TRUE(desktop.ready()) << "Xvfb";
    ASSERT_TRUE(desktop.keysDown().empty());
    server = std::make_unique<APShareServer>(&sent, &view, APShareServer::Options{}, platform);
    APShareServer& s = *server;
    s.start(true, false);
    s.onStartPermit(0);
    s.onControllChange("me", "Me", "bob", "Bob", 0);
    settle();

    // The operator holds Shift and the left button (a press held past the
    // click delay goes out alone).
    s.onKeyEvent(0xffe1, 1);
    s.onMouseEvent(APShareMouseEvent::Move, 200, 150);
    s.onMouseEvent(APShareMouseEvent::LeftDown, 200, 150);
    settle();
    dispatcher->advance(std::chrono::milliseconds(APShareEventFilter::kClickDelayMs));
    settle();
    ASSERT_EQ(desktop.keysDown().size(), 1u) << "Shift, held through XTest";
    ASSERT_EQ(desktop.buttonsDown(), XCB_BUTTON_MASK_1);

    s.stop(true, std::nullopt);
    settle();
    EXPECT_TRUE(desktop.keysDown().empty()) << "no key stays down";
    EXPECT_EQ(desktop.buttonsDown(), 0) << "no button stays down";

    // The operator's next key, sent before he learnt of the stop.
    s.onKeyEvent(0x61, 1);
    s.onMouseEvent(APShareMouseEvent::LeftDown, 200, 150);
    settle();
    dispatcher->advance(std::chrono::milliseconds(APShareEventFilter::kClickDelayMs));
    settle();
    EXPECT_TRUE(desktop.keysDown().empty()) << "a key after the stop pressed nothing";
    EXPECT_EQ(desktop.buttonsDown(), 0);
}

}  // namespace
}  // namespace appshare_test
