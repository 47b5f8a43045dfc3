// The floating speak button: where it appears, its pictures in order, and
// that a press-and-release is a click while a drag only moves the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/tiles/VideoTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "conference/SpeakerBtnImageView.h"
#include "conference/SpeakerBtnWindowController.h"
#include "platform/Window.h"

namespace {

// Counts how often the button reports a click to its delegate.
struct ClickCounter : SpeakerBtnWindowControllerDelegate {
    void speakerButtonAction() override { ++clicks; }
    int clicks = 0;
};

// Maps the local point to global coordinates so the window's drag handling sees consistent
// positions; the event is delivered synchronously, and its changing button is always the left one.
void send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class SpeakerBtnTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the other members and destroyed after them.
    QtApplicationFirst app;
    ClickCounter counter;
};

TEST_F(SpeakerBtnTest, PicturesFollowTheStateForEachCategory) {
    // Category 1 uses the hand pictures, while 2 and 0 both use the speaker ones; each expects
    // off, on, off.
    const struct {
        int category;
        const char *off, *on;
    } cases[] = {{1, "handstop", "hand"}, {2, "speaker_off", "speaker_on"}, {0, "speaker_off", "speaker_on"}};
    for (const auto& k : cases) {
        SpeakerBtnWindowController button(k.category);
        // The picture before any change is the off one.
        std::vector<QString> shown{button.shownImage()};
        button.onChangeMicStatus(true);
        shown.push_back(button.shownImage());
        EXPECT_TRUE(button.getSpeakerBtnStatus());
        button.changeSpeakerStatus(false);
        shown.push_back(button.shownImage());
        EXPECT_FALSE(button.getSpeakerBtnStatus());
        EXPECT_EQ(shown, (std::vector<QString>{k.off, k.on, k.off})) << k.category;
        // A picture is loaded for every state.
        EXPECT_FALSE(button.imageView()->pixmap().isNull()) << k.category;
    }
}

TEST_F(SpeakerBtnTest, FloatsNearTheBottomRightAboveEverything) {
    // The horizontal position is measured against the full screen width, the vertical one against
    // the visible frame's top.
    const QRectF screen = Window::mainScreenFrame();
    const QRectF visible = Window::mainScreenVisibleFrame();
    for (int category : {1, 2}) {
        SpeakerBtnWindowController button(category);
        button.showWindow();
        const QRectF f = button.window()->frame();
        // For example, a 1920 wide screen and an 80 wide window give x = 1790; the tolerance of 1
        // absorbs rounding.
        EXPECT_NEAR(f.x(), screen.width() - f.width() - 50, 1) << category;
        EXPECT_NEAR(f.y(), visible.y() + (category == 1 ? 100 : 50), 1) << category;
        EXPECT_EQ(button.window()->level(), AboveAllWindowLevel);
        EXPECT_EQ(button.window()->styleMask(), unsigned(WindowStyleBorderless));
        EXPECT_TRUE(button.window()->isVisible());
    }
}

TEST_F(SpeakerBtnTest, ADragMovesTheWindowAndIsNeverAClick) {
    SpeakerBtnWindowController button(1);
    button.setDelegate(&counter);
    button.showWindow();
    SpeakerBtnImageView* view = button.imageView();

    sendClick(view, Qt::LeftButton, QPoint(10, 10));
    EXPECT_EQ(counter.clicks, 1);

    const QPoint before = button.window()->pos();
    send(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    // A press alone arms a click.
    EXPECT_TRUE(view->clickDown());
    send(view, QEvent::MouseMove, QPoint(40, 25), Qt::LeftButton);
    // Any move while pressed disarms it, so the release that follows is not counted.
    EXPECT_FALSE(view->clickDown());
    send(view, QEvent::MouseButtonRelease, QPoint(40, 25), Qt::NoButton);
    EXPECT_EQ(counter.clicks, 1);
    // The window moves by the pointer's travel: (40 - 10, 25 - 10) = (30, 15).
    EXPECT_EQ(button.window()->pos(), before + QPoint(30, 15));

    // The next press and release is a click again; without a delegate nothing.
    sendClick(view, Qt::LeftButton, QPoint(10, 10));
    EXPECT_EQ(counter.clicks, 2);
    // With no delegate, a click is silently dropped and the count stays at 2.
    button.setDelegate(nullptr);
    sendClick(view, Qt::LeftButton, QPoint(10, 10));
    EXPECT_EQ(counter.clicks, 2);
}

}  // namespace
