// The two-button alert window and the information and warning windows.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "UiTestSupport.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/MainBundle.h"
#include "platform/View.h"
#include "ui/AlertWindow.h"
#include "ui/AlertWindowView.h"
#include "ui/Hyperlink.h"
#include "ui/WaitingAlertWindowController.h"
#include "platform/NotificationCenter.h"
#include "services/Common.h"
#include "ui/InfoAlertWindow.h"

namespace {

// Implements both delegate interfaces so one object can count every close and click reported by
// either kind of window; each counter rises once per callback.
class CloseCounter : public AlertWindowDelegate, public InfoAlertWindowDelegate {
public:
    int alertCloses = 0;
    int infoCloses = 0;
    int infoClicks = 0;
    void onCloseAlertWindow(AlertWindow*) override { ++alertCloses; }
    void onCloseInfoAlertWindow(InfoAlertWindow*) override { ++infoCloses; }
    void onClickInfoAlertWindow(InfoAlertWindow*) override { ++infoClicks; }
};

// Worked case: a 1280x800 screen and a 34-high message give a 445.5 by 94 (60 + 34) content rect
// centred at (640, 400). The message frame is 40 narrower than the content, and it sits 5 higher
// with buttons than without.
TEST(AlertWindow, GeometryOfWindowMessageAndButtons) {
    const QRectF content = AlertWindow::contentRectFor({1280, 800}, 34);
    EXPECT_EQ(content, QRectF(640 - 222.75, 400 - 47, 445.5, 94));
    EXPECT_EQ(AlertWindow::messageFrameFor(34, false), QRectF(20, 30, 405.5, 34));
    EXPECT_EQ(AlertWindow::messageFrameFor(34, true), QRectF(20, 35, 405.5, 34));
    // 445.5 / 5 = 89.1, plus 10, so each button frame is 99.1 wide.
    const double w = 445.5 / 5 + 10;  // 99.1
    EXPECT_EQ(AlertWindow::buttonFrameFor(445.5, 1), QRectF(445.5 - w, 3, w, 30));
    // The second button frame ends where the first begins, one frame width further left.
    EXPECT_EQ(AlertWindow::buttonFrameFor(445.5, 2), QRectF(445.5 - 2 * w, 3, w, 30));
    // A button's body: 10 above the bottom edge, 6 in from the right edge, 12
    // between two buttons.
    EXPECT_EQ(AlertWindow::buttonBodyFor(QRectF(445.5 - w, 3, w, 30)), QRectF(445.5 - w + 6, 10, w - 12, 20));
}

// Without any label the alert has no buttons and the message stays at y 30. One label or two move
// it to 35.
TEST(AlertWindow, ButtonsFollowTheLabelsGiven) {
    ensureQtApplication();
    const struct {
        std::optional<QString> left, right;
        int buttons;
        double messageY;
    } cases[] = {
        {std::nullopt, std::nullopt, 0, 30},
        {QStringLiteral("Allow"), std::nullopt, 1, 35},
        {std::nullopt, QStringLiteral("Deny"), 1, 35},
        {QStringLiteral("Allow"), QStringLiteral("Deny"), 2, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons);
        int left = 0;
        int right = 0;
        // The alert and both counters live only for one loop pass, so each case starts with fresh
        // counts.
        AlertWindow alert(nullptr, QStringLiteral("Alice asks to share her screen."), c.left, [&] { ++left; }, c.right,
                          [&] { ++right; });
        ASSERT_NE(alert.window(), nullptr);
        EXPECT_EQ(alert.window()->title(), MainBundle::name());
        EXPECT_EQ(alert.buttons().size(), c.buttons);
        EXPECT_DOUBLE_EQ(View::frameOf(alert.messageView()).y(), c.messageY);
        const QRectF content = alert.window()->frame();
        // The tolerance of 1 allows for the window frame being rounded to whole pixels.
        EXPECT_NEAR(content.width(), 445.5, 1);  // whole pixels on screen
        // The message's height sets the window's: 60 + text height.
        const double h = AlertWindow::heightForMessageStr(alert.messageView()->text(),
                                                          QFontDatabase::systemFont(QFontDatabase::GeneralFont), 405.5);
        EXPECT_NEAR(content.height(), 60 + h, 1);
        // Each label's action must run exactly once, and an action whose label is absent must
        // never run.
        for (QPushButton* button : alert.buttons()) {
            button->click();
        }
        EXPECT_EQ(left, c.left ? 1 : 0);
        EXPECT_EQ(right, c.right ? 1 : 0);
        EXPECT_TRUE(alert.window()->isVisible());  // a button does not close the alert
        if (c.buttons >= 1) {
            // The first label's button sits at the right edge, the second's
            // left of it, each inset in its frame.
            const QRectF frame = View::frameOf(alert.buttons().first());
            const double w = content.width() / 5 + 10;
            // The right label's button keeps the second slot even when it is alone. With only
            // "Deny", its right edge is at 445.5 - 99.1 - 6 = 340.4 instead of 439.5.
            EXPECT_NEAR(frame.x() + frame.width(), content.width() - (c.left ? 0 : w) - 6, 1);
            // This matches the 10-unit inset from the bottom that buttonBodyFor applies.
            EXPECT_DOUBLE_EQ(frame.y(), 10);
        }
    }
}

// Each of the four causes must produce exactly one delegate report, clear the window pointer and
// stop the timer.
TEST(AlertWindow, CloseReportRunsOnceWhateverClosesIt) {
    ensureQtApplication();
    const std::pair<const char*, std::function<void(AlertWindow&)>> causes[] = {
        {"timer", [](AlertWindow& a) { a.setTimer(0.02); }},
        {"opener", [](AlertWindow& a) { a.closeSelfWindow(); }},
        {"title bar", [](AlertWindow& a) { a.window()->close(); }},
        {"user's close", [](AlertWindow& a) { a.window()->performClose(); }},
    };
    for (const auto& [name, cause] : causes) {
        SCOPED_TRACE(name);
        CloseCounter counter;
        AlertWindow alert(nullptr, QStringLiteral("Recording stopped."), QStringLiteral("OK"), nullptr, std::nullopt,
                          nullptr);
        alert.setAlertDelegate(&counter);
        cause(alert);
        // The 60000 ms ceiling only bounds a hung run; the 0.02 s timer normally fires at once.
        ASSERT_TRUE(processEventsUntil([&] { return counter.alertCloses > 0; }, 60000));
        // Once the window is gone, a second close must neither report again nor crash.
        alert.closeSelfWindow();  // the window is gone: nothing more
        processEventsFor(50);
        EXPECT_EQ(counter.alertCloses, 1);
        EXPECT_EQ(alert.window(), nullptr);
        EXPECT_FALSE(alert.isTimerRunning());
    }
}

TEST(AlertWindow, TimerRules) {
    ensureQtApplication();
    CloseCounter counter;
    AlertWindow alert(nullptr, QStringLiteral("message"), std::nullopt, nullptr, std::nullopt, nullptr);
    alert.setAlertDelegate(&counter);
    // Zero and negative durations must not start a timer.
    alert.setTimer(0);
    alert.setTimer(-1);
    EXPECT_FALSE(alert.isTimerRunning());
    alert.setTimer(0.02);
    // The later call replaces the earlier timer. After 150 ms the 0.02 s timer would already have
    // fired, so no close proves that it was cancelled.
    alert.setTimer(30);  // only the second runs
    processEventsFor(150);
    EXPECT_EQ(counter.alertCloses, 0);
    EXPECT_TRUE(alert.isTimerRunning());
    // The delegate is cleared so that the alert, destroyed before the counter with its 30 s timer
    // still running, reports to nobody.
    alert.setAlertDelegate(nullptr);
}

// Worked: a caller at (100, 100, 400, 300) has its centre at (300, 250). A 307-wide card centred
// there starts at x 146.5, and y 171.5 is 250 - 78.5. Origins are pushed inside the 1000x600
// screen: x to at most 693, y to at most 443, and both to at least 0.
TEST(InfoAlertWindow, CardPlacementOnTheScreen) {
    const QSizeF screen(1000, 600);
    const struct {
        const char* name;
        QRectF caller;
        QPointF expected;
    } cases[] = {
        {"centred on the caller", {100, 100, 400, 300}, {146.5, 171.5}},
        {"right edge", {700, 100, 400, 300}, {1000 - 307, 171.5}},
        {"top edge", {100, 500, 400, 300}, {146.5, 600 - 157}},
        {"negative coordinates", {-500, -400, 200, 100}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InfoAlertWindow::informationOrigin(c.caller, screen), c.expected) << c.name;
    }
    // A card grows upward from its lower left corner; the message sits in its middle.
    EXPECT_EQ(InfoAlertWindow::cardFrameFor({693, 443}, 200), QRectF(693, 443, 307, 250));
    // The 50 extra units are split evenly, so the message starts 25 up.
    EXPECT_EQ(InfoAlertWindow::messageFrameInCard({307, 250}, 200), QRectF(0, 25, 307, 200));
    // A 16x16 close button is inset 5 from the left and 5 from the far edge: 250 - 16 - 5 = 229.
    EXPECT_EQ(InfoAlertWindow::closeButtonFrameInCard({307, 250}, {16, 16}), QRectF(5, 229, 16, 16));
}

TEST(InfoAlertWindow, InformationFormGrowsAndReportsClicksAndClosing) {
    ensureQtApplication();
    const QRectF screen = Window::mainScreenFrame();
    QString longMessage;
    // Twelve copies make the message wrap into many lines, so the card grows tall.
    for (int i = 0; i < 12; ++i) {
        longMessage += QStringLiteral("Bob has joined the conference and asks for the floor. ");
    }
    // The caller sits near the top right corner.
    const QRectF caller(screen.width() - 100, screen.height() - 60, 400, 300);
    CloseCounter counter;
    // The returned window is owned by the test and deleted at the end.
    InfoAlertWindow* info = InfoAlertWindow::initWithAlert(longMessage, 0, caller);
    info->setAlertDelegate(&counter);
    info->showWindow();
    // The information form closes itself after 5 s. The warning form below uses 20 s.
    EXPECT_DOUBLE_EQ(info->closeSec(), 5.0);
    EXPECT_TRUE(info->isTimerRunning());
    EXPECT_EQ(info->window()->level(), AboveAllWindowLevel);
    const double h = Common::heightForMessageStr(longMessage, QFontDatabase::systemFont(QFontDatabase::GeneralFont), 307);
    const QPointF origin = InfoAlertWindow::informationOrigin(caller, screen.size());
    const QRectF frame = info->window()->frame();
    EXPECT_NEAR(frame.x(), origin.x(), 1);
    EXPECT_NEAR(frame.y(), origin.y(), 1);  // not moved back onto the screen
    // 307 is the card's message width, and 50 is the card's extra height over its text.
    EXPECT_NEAR(frame.height(), 50 + h, 1);
    EXPECT_GT(frame.y() + frame.height(), screen.height());
    EXPECT_EQ(info->alertMessage()->styleSheet().contains(QStringLiteral("black")), true);

    // A click on the card is reported and does not close it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 20), QPointF(150, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(info->card(), &press);
    EXPECT_EQ(counter.infoClicks, 1);
    EXPECT_TRUE(info->window()->isVisible());

    // The close button reports once, drops the window and stops the timer. A later
    // hideInformationAlert must not report a second close.
    info->closeButton()->click();
    EXPECT_EQ(counter.infoCloses, 1);
    EXPECT_EQ(info->window(), nullptr);
    EXPECT_FALSE(info->isTimerRunning());
    info->hideInformationAlert();
    EXPECT_EQ(counter.infoCloses, 1);
    delete info;
}

TEST(InfoAlertWindow, WarningFormShowsItsIconForTypeOneOnly) {
    ensureQtApplication();
    // Types 0 and 2 bracket type 1, so the icon is shown to depend on the exact value.
    for (qint64 type : {1, 0, 2}) {
        SCOPED_TRACE(type);
        CloseCounter counter;
        InfoAlertWindow* warning = InfoAlertWindow::initWithNewAlert(QStringLiteral("The camera stopped."), type);
        warning->setAlertDelegate(&counter);
        warning->showWindow();
        EXPECT_DOUBLE_EQ(warning->closeSec(), 20.0);
        EXPECT_EQ(warning->window()->title(), MainBundle::name());
        EXPECT_EQ(warning->alertIcon() != nullptr, type == 1);
        const QRectF screen = Window::mainScreenFrame();
        const QRectF frame = warning->window()->frame();
        // Centred (the platform may shift a decorated window by its frame margins).
        EXPECT_NEAR(frame.center().x(), screen.center().x(), 3);
        EXPECT_NEAR(frame.center().y(), screen.center().y(), 3);
        // Only the button titled OK is clicked, so the single close report comes from it.
        for (QPushButton* button : warning->window()->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("OK")) {
                button->click();
            }
        }
        EXPECT_EQ(counter.infoCloses, 1);
        delete warning;
    }
}

TEST(InfoAlertWindow, ImageHelpers) {
    ensureQtApplication();
    // Loads a named resource image of the given format. A name with no such resource yields an
    // empty optional.
    const auto strip = InfoAlertWindow::RoadImage(QStringLiteral("user_list_notify_exit"), QStringLiteral("gif"));
    ASSERT_TRUE(strip);
    QPushButton button;
    // Returns the leftmost quarter of the strip at full height and also sets it as the button's
    // icon. The equal pixel at (8, 8) shows the quarter is taken from the left.
    const QImage quarter = InfoAlertWindow::TrimImage(&button, *strip);
    EXPECT_EQ(quarter.size(), QSize(strip->width() / 4, strip->height()));
    EXPECT_EQ(quarter.pixel(8, 8), strip->pixel(8, 8));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_FALSE(InfoAlertWindow::RoadImage(QStringLiteral("no_such_image"), QStringLiteral("gif")));
    // An empty input image gives an empty result rather than a blank image.
    EXPECT_FALSE(InfoAlertWindow::imageResize(std::nullopt, {10, 10}));
    const auto resized = InfoAlertWindow::imageResize(strip, {30, 40});
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), QSize(30, 40));
    // Resizing gives exactly the requested size in premultiplied RGBA, whatever the source format.
    EXPECT_EQ(resized->format(), QImage::Format_RGBA8888_Premultiplied);
}

}  // namespace

namespace {

// Counts the close-button clicks that AlertWindowView reports through its delegate.
class CloseButtonRecorder : public AlertWindowViewDelegate {
public:
    int clicks = 0;
    void onClickCloseBtn(AlertWindowView*) override { ++clicks; }
};

TEST(AlertWindowView, BodyWithAndWithoutALink) {
    ensureQtApplication();
    // The body is the text height plus 80 with a link and plus 50 without: 40 + 80 = 120, 40 + 50
    // = 90.
    EXPECT_EQ(AlertWindowView::windowSizeFor(307, 40, true), QSizeF(307, 120));
    EXPECT_EQ(AlertWindowView::windowSizeFor(307, 40, false), QSizeF(307, 90));
    // With a link the text is inset 25 on each side (307 - 50 = 257) and starts at y 40. Without
    // one it spans the full width from y 25.
    EXPECT_EQ(AlertWindowView::textFrameFor({307, 120}, 40, true), QRectF(25, 40, 257, 40));
    EXPECT_EQ(AlertWindowView::textFrameFor({307, 90}, 40, false), QRectF(0, 25, 307, 40));

    AlertWindowView linked(QRectF(100, 100, 307, 100));
    // Type 0 with a link has no close button and no card label, and its text holds the URL and is
    // selectable.
    linked.MakeDetail(QStringLiteral("A new version is out. "),
                      Hyperlink::hyperlinkFromString(QStringLiteral("Release notes"),
                                                     QUrl(QStringLiteral("https://example.invalid/notes"))),
                      0);
    EXPECT_EQ(linked.closeButton(), nullptr);
    EXPECT_EQ(linked.findChild<QLabel*>(QStringLiteral("alertCard")), nullptr);
    EXPECT_TRUE(linked.textView()->text().contains(QStringLiteral("https://example.invalid/notes")));
    EXPECT_TRUE(linked.textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_NEAR(linked.frame().height() - View::frameOf(linked.textView()).height(), 80, 1);
    // The frame grows from its lower left corner, so y keeps the 100 it was given.
    EXPECT_DOUBLE_EQ(linked.frame().y(), 100);  // grows from its lower left corner

    AlertWindowView card(QRectF(100, 100, 307, 100));
    CloseButtonRecorder recorder;
    card.setActionDelegate(&recorder);
    // Type 1 without a link gets red text, a card label and a close button that reports to the
    // delegate.
    card.MakeDetail(QStringLiteral("The recording stopped."), std::nullopt, 1);
    EXPECT_TRUE(card.textView()->text().contains(QStringLiteral("red")));
    EXPECT_NE(card.findChild<QLabel*>(QStringLiteral("alertCard")), nullptr);
    EXPECT_NEAR(card.frame().height() - View::frameOf(card.textView()).height(), 50, 1);
    ASSERT_NE(card.closeButton(), nullptr);
    card.closeButton()->click();
    EXPECT_EQ(recorder.clicks, 1);
}

}  // namespace

namespace {

TEST(WaitingAlertWindowController, ClosesOnItsNotificationOrItsTimeout) {
    ensureQtApplication();
    // QPointer becomes null when the controller deletes itself, so the wait can detect the end
    // without owning it.
    QPointer<WaitingAlertWindowController> waiting =
        new WaitingAlertWindowController(QStringLiteral("Connecting..."), QStringLiteral("alert_warning"));
    waiting->showWindow();
    ASSERT_NE(waiting->window(), nullptr);
    // Its origin is the centre point of the visible screen.
    const QPointF centre = Window::mainScreenVisibleFrame().center();
    EXPECT_NEAR(waiting->window()->frame().x(), centre.x(), 3);
    EXPECT_NEAR(waiting->window()->frame().y(), centre.y(), 3);
    EXPECT_EQ(waiting->waitingMessage()->text(), QStringLiteral("Connecting..."));
    EXPECT_FALSE(waiting->logo()->pixmap().isNull());
    waiting->setMessage(QStringLiteral("Still connecting..."));
    EXPECT_EQ(waiting->waitingMessage()->text(), QStringLiteral("Still connecting..."));
    // The close notification both closes the window and ends the controller.
    NotificationCenter::defaultCenter().post(WaitingAlertWindowController::kCloseNotificationName);
    ASSERT_TRUE(processEventsUntil([&] { return waiting.isNull(); }, 60000));  // closed and ended

    QPointer<WaitingAlertWindowController> timed =
        new WaitingAlertWindowController(QStringLiteral("m"), QStringLiteral("alert_warning"), 1);
    timed->showWindow();
    EXPECT_TRUE(processEventsUntil([&] { return timed.isNull(); }, 60000));
    // Both controllers are gone by now, so this post must reach no destroyed listener.
    NotificationCenter::defaultCenter().post(WaitingAlertWindowController::kCloseNotificationName);  // nobody listens
}

}  // namespace
