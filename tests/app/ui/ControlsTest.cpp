// The small controls and the views that interface files name.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include "UiTestSupport.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Localization.h"
#include "platform/View.h"
#include "ui/AddLayoutWindowController.h"
#include "ui/CenteringClipView.h"
#include "ui/CustomCheckButton.h"
#include "ui/CustomCheckButtonCell.h"
#include "ui/CustomTextField.h"
#include "ui/DummyView.h"
#include "ui/Hyperlink.h"
#include "ui/MultiLineTableHeaderCell.h"
#include "ui/OnlyIntegerValueFormatter.h"
#include "ui/PlaceholderView.h"
#include "ui/PopupSliderButton.h"
#include "ui/PopupSliderController.h"

namespace {

// Delivers an enter event straight to the widget without going through the window system, so hover
// handling runs at once and needs neither a shown window nor a real pointer; the local, scene and
// global positions are all (1, 1).
void sendEnter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(widget, &event);
}

// A leave event carries no position, so a bare QEvent of type Leave is enough.
void sendLeave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// The same button is passed as the event's button and as the held-buttons state, and (5, 5) is
// used as both the local and the global point, which lands inside each small widget these tests
// send it to.
void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button) {
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// With a maximum of 1024, the empty text is accepted, but zero, leading zeros, signs, decimals,
// letters and 1025 are refused; "99999999999" lies beyond the 32-bit int range and must still be
// refused.
TEST(OnlyIntegerValueFormatter, AcceptsWholeNumbersFromOneToTheMaximum) {
    OnlyIntegerValueFormatter formatter(1024);
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"", true},     {"1", true},     {"1024", true},  {"512", true},         {"0", false},
        {"01", false},  {"007", false},  {"1025", false}, {"-5", false},         {"1.5", false},
        {"12a", false}, {"a12", false},  {"-", false},    {"99999999999", false}, {"+", false},
    };
    for (const auto& c : cases) {
        // Streaming the text names the failing input in the test output.
        EXPECT_EQ(formatter.isPartialStringValid(QString::fromLatin1(c.text)), c.accepted) << c.text;
    }
    // The bound can be changed on an existing formatter and is inclusive: 10 passes and 11 is
    // refused.
    formatter.setMaxVal(10);
    EXPECT_TRUE(formatter.isPartialStringValid(QStringLiteral("10")));
    EXPECT_FALSE(formatter.isPartialStringValid(QStringLiteral("11")));

    // Typing into a field: refused keystrokes leave the text as it was.
    ensureQtApplication();
    QLineEdit field;
    OnlyIntegerValueFormatter limit(1024);
    // Installing the formatter as the field's validator makes each insert go through it, so
    // refused text never reaches the field.
    field.setValidator(&limit);
    // Trace: "0" is refused on an empty field, then "1", "10" and "102" are built; "5" would make
    // 1025 and is dropped, and the final "4" gives 1024.
    for (const char* key : {"0", "1", "0", "2", "5", "4"}) {
        field.insert(QString::fromLatin1(key));
    }
    EXPECT_EQ(field.text(), QStringLiteral("1024"));
}

// Writes a 36 by 36 solid image, keeping alpha, to the temporary directory and returns its path,
// so the button can load it by file name; the later size check shows the icon is offered at 18 by
// 18 rather than at the file's own size.
QString writeImage(const QTemporaryDir& dir, const QString& name, QColor color) {
    QImage image(36, 36, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

TEST(CustomCheckButton, StatesImagesAndShading) {
    ensureQtApplication();
    QTemporaryDir dir;
    CustomCheckButton button;
    button.resize(60, 24);
    // Only the Checked key is supplied at first, so the default type shows no image until
    // setType(Checked).
    button.setImageResources({{QStringLiteral("CustomButtonKeyChecked"), writeImage(dir, "c.png", Qt::green)}});
    EXPECT_TRUE(button.shownImage().isNull());  // type 0 has no image yet
    button.setType(CustomCheckButton::Checked);
    ASSERT_FALSE(button.shownImage().isNull());
    // value(0) yields an empty QSize when the icon has no sizes, so an empty icon fails the
    // comparison instead of indexing out of range.
    EXPECT_EQ(button.shownImage().availableSizes().value(0), QSize(18, 18));
    EXPECT_TRUE(button.isEnabled());

    // A later call without that key keeps the image.
    button.setImageResources({{QStringLiteral("CustomButtonKeyNormal"), writeImage(dir, "n.png", Qt::white)},
                              {QStringLiteral("CustomButtonKeyInvalid"), writeImage(dir, "i.png", Qt::red)}});
    EXPECT_FALSE(button.imageForKey(QStringLiteral("CustomButtonKeyChecked")).isNull());

    // Shading while enabled: hover 0.3, pressed 0.6, released 0.3, gone clear.
    button.setType(CustomCheckButton::Normal);
    sendEnter(&button);
    // Alpha is stored in 8 bits, so 0.3 comes back as 76/255, about 0.298; hence the 0.01
    // tolerance.
    EXPECT_NEAR(button.shading().alphaF(), 0.3, 0.01);
    sendMouse(&button, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_NEAR(button.shading().alphaF(), 0.6, 0.01);
    sendMouse(&button, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_NEAR(button.shading().alphaF(), 0.3, 0.01);
    sendLeave(&button);
    // After leaving, the integer alpha must be exactly 0, not merely small.
    EXPECT_EQ(button.shading().alpha(), 0);

    // Disabled: no shading on hover. Invalid: disabled with its own 0.6 shading kept.
    button.setType(CustomCheckButton::Disabled);
    EXPECT_FALSE(button.isEnabled());
    sendEnter(&button);
    // A disabled button ignores hover, so its shading stays fully clear.
    EXPECT_EQ(button.shading().alpha(), 0);
    button.setType(CustomCheckButton::Invalid);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_NEAR(button.shading().alphaF(), 0.6, 0.01);
    sendEnter(&button);
    sendLeave(&button);
    // Enter and leave do not reset the Invalid shading, which keeps the same 0.6 opacity as a
    // press.
    EXPECT_NEAR(button.shading().alphaF(), 0.6, 0.01);
    // The red channel of the Invalid shading is checked too, not only its opacity.
    EXPECT_NEAR(button.shading().redF(), 0.8, 0.01);

    // The box sits left of the centred title.
    EXPECT_EQ(CustomCheckButtonCell::imageRectForBounds({100, 30}, 40), QRectF(13, 6, 18, 18));
    EXPECT_EQ(CustomCheckButtonCell::imageRectForBounds({100, 30}, 0), QRectF(41, 6, 18, 18));
}

// Counts the delegate callbacks so the test can tell which clicks the view passed on.
class ClickRecorder : public DummyViewDelegate {
public:
    int doubles = 0;
    int rights = 0;
    void doubleClickActionFromDummyView(QMouseEvent*) override { ++doubles; }
    void rightClickActionFromDummyView(QMouseEvent*) override { ++rights; }
};

TEST(DummyView, ForwardsDoubleAndRightClicksExceptInManyMeetingRooms) {
    ensureQtApplication();
    // Categories 0 and 1 are expected to forward double clicks; kRoomCategoryManyMeeting is
    // expected not to, while right clicks are forwarded in all three.
    for (int category : {0, 1, DummyView::kRoomCategoryManyMeeting}) {
        SCOPED_TRACE(category);
        QWidget parent;
        parent.resize(400, 300);
        DummyView view(QRectF(10, 20, 160, 90), category, &parent);
        // The given rectangle is measured from the parent's bottom edge: y = 300 - 20 - 90 = 190
        // in Qt's top-down coordinates.
        EXPECT_EQ(view.geometry(), QRect(10, 300 - 20 - 90, 160, 90));
        ClickRecorder recorder;
        view.setDelegate(&recorder);
        sendMouse(&view, QEvent::MouseButtonPress, Qt::LeftButton);
        EXPECT_EQ(recorder.doubles, 0);  // one click is not a double click
        sendMouse(&view, QEvent::MouseButtonDblClick, Qt::LeftButton);
        sendMouse(&view, QEvent::MouseButtonPress, Qt::RightButton);
        // Only the explicit double-click event counts as a double click, and only outside the
        // many-meeting category.
        EXPECT_EQ(recorder.doubles, category == DummyView::kRoomCategoryManyMeeting ? 0 : 1);
        EXPECT_EQ(recorder.rights, 1);
    }
}

TEST(PopupSliderButton, HoverOpensTheSliderBelowAndClosesWhenTheMouseLeavesBoth) {
    ensureQtApplication();
    QWidget window;
    window.resize(300, 200);
    // The window owns the button through its parent, so the raw new needs no delete.
    auto* button = new PopupSliderButton(&window);
    button->setGeometry(40, 30, 50, 24);
    window.show();
    // Before any value is set the slider reports 0.33.
    EXPECT_FLOAT_EQ(button->sliderValue(), 0.33f);

    // Disabled hover: nothing, and a press is a plain press.
    int presses = 0;
    // With the slider off, the button must act as a plain push button: hover starts no timer and a
    // click emits clicked once.
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    sendEnter(button);
    EXPECT_FALSE(button->isShowTimerRunning());
    button->click();
    EXPECT_EQ(presses, 1);
    sendLeave(button);
    EXPECT_FALSE(button->isHideTimerRunning());

    button->setShowSlider(true);
    // Leaving before the half second opens nothing.
    sendEnter(button);
    EXPECT_TRUE(button->isShowTimerRunning());
    sendLeave(button);
    // Waits the show delay plus 150 ms, so a show timer that survived the leave would have fired
    // by then.
    processEventsFor(PopupSliderButton::kShowDelayMs + 150);
    EXPECT_FALSE(button->showingSlider());

    // Resting on it opens the slider below, as wide as the button and 120 high.
    sendEnter(button);
    // 60000 ms only bounds a stuck run; the wait ends as soon as the slider shows.
    ASSERT_TRUE(processEventsUntil([&] { return button->showingSlider(); }, 60000));
    ASSERT_NE(button->popover(), nullptr);
    // popoverGeometry turns the button's global rectangle into the popover's: its top is the
    // button's global bottom edge, its width is the button's 50 and its height is 120.
    const QRect below = PopupSliderButton::popoverGeometry(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    EXPECT_EQ(button->popover()->geometry(), below);
    EXPECT_EQ(below.top(), button->mapToGlobal(QPoint(0, button->height())).y());
    EXPECT_EQ(below.size(), QSize(50, 120));

    // The mouse moves from the button to the slider: the popover stays.
    sendLeave(button);
    sendEnter(button->popoverController());
    // hidePopupSlider is called directly, as the hide timer would call it; with the mouse over the
    // popover it keeps the popover shown and the hide timer running.
    button->hidePopupSlider();
    EXPECT_TRUE(button->showingSlider());
    EXPECT_TRUE(button->isHideTimerRunning());
    // The mouse leaves the slider too: the next check closes it.
    sendLeave(button->popoverController());
    button->hidePopupSlider();
    EXPECT_FALSE(button->showingSlider());
    // Closing also drops the popover, so popover() returns null.
    EXPECT_EQ(button->popover(), nullptr);

    // Moving the slider reports its value; setting it does not.
    QObject target;
    float reported = -1;
    // target is the receiver the action is tied to; the callback records the last reported value.
    button->setSliderAction(&target, [&](float value) { reported = value; });
    button->setSliderValue(0.8f);
    // Setting the value in code must not call the action, so the recorded value stays -1.
    EXPECT_FLOAT_EQ(reported, -1);
    // Slider positions are the value times 1000, so 0.8 becomes 800 and a move to 500 reports 0.5.
    EXPECT_EQ(button->slider()->value(), 800);
    button->slider()->setValue(500);
    EXPECT_FLOAT_EQ(reported, 0.5f);

    // Hiding the button with the popover while the mouse is over it waits for the mouse.
    sendEnter(button);
    button->showPopupSlider();
    ASSERT_TRUE(button->showingSlider());
    // Hiding the button while the mouse is over it keeps the popover and leaves the hide timer to
    // close it once the mouse goes.
    button->hideButton(true);
    EXPECT_TRUE(button->showingSlider());
    EXPECT_TRUE(button->isHideTimerRunning());
    sendLeave(button);
    ASSERT_TRUE(processEventsUntil([&] { return !button->showingSlider(); }, 60000));
}

// The slider in the popover is worked as a user works it: pressed, dragged,
// wheeled and moved with the keys of the focused button.
TEST(PopupSliderButton, TheOpenSliderFollowsMouseWheelAndKeysAndStaysOpen) {
    ensureQtApplication();
    QWidget window;
    window.resize(300, 300);
    auto* button = new PopupSliderButton(&window);
    button->setGeometry(40, 30, 50, 24);
    button->setToolTip(QStringLiteral("volume"));
    button->setShowSlider(true);
    QObject target;
    std::vector<float> reported;
    button->setSliderAction(&target, [&](float value) { reported.push_back(value); });
    button->setSliderValue(0.5f);
    window.show();
    // Waiting for exposure gives the window a real platform window, which the QTest mouse calls
    // sent to a QWindow need.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    sendEnter(button);
    button->showPopupSlider();
    ASSERT_TRUE(button->showingSlider());
    QSlider* slider = button->slider();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));

    // Presses and moves go to the popover's window, as the window system sends
    // them; the window hands them to the slider under the pointer.
    QWindow* popoverWindow = button->popover()->windowHandle();
    ASSERT_NE(popoverWindow, nullptr);
    // Maps a slider-local point into the popover's coordinates, which are the coordinates of the
    // popover's own window.
    const auto inWindow = [&](QPoint onSlider) { return slider->mapTo(button->popover(), onSlider); };

    // A press on the groove near the top moves the value up, and the popover stays.
    const QPoint nearTop(slider->width() / 2, 4);
    QTest::mousePress(popoverWindow, Qt::LeftButton, Qt::NoModifier, inWindow(nearTop));
    EXPECT_TRUE(button->showingSlider());
    ASSERT_NE(button->popover(), nullptr);
    QTest::mouseRelease(popoverWindow, Qt::LeftButton, Qt::NoModifier, inWindow(nearTop));
    ASSERT_FALSE(reported.empty());
    // The value starts at 0.5, so a press near the top of the groove must report more than that.
    EXPECT_GT(reported.back(), 0.5f);

    // Dragging the handle to the bottom takes the volume to nothing.
    const QStyleOptionSlider handleOption = [&] {
        QStyleOptionSlider o;
        o.initFrom(slider);
        o.orientation = Qt::Vertical;
        o.minimum = slider->minimum();
        o.maximum = slider->maximum();
        o.sliderPosition = slider->sliderPosition();
        o.sliderValue = slider->value();
        o.upsideDown = true;
        return o;
    }();
    const QPoint handle =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &handleOption, QStyle::SC_SliderHandle, slider)
            .center();
    // height() - 1 is the last row still inside the slider.
    const QPoint bottom(handle.x(), slider->height() - 1);
    QTest::mousePress(popoverWindow, Qt::LeftButton, Qt::NoModifier, inWindow(handle));
    // A midway move makes the drag pass through an intermediate point instead of jumping to the
    // end.
    QTest::mouseMove(popoverWindow, inWindow(QPoint(handle.x(), (handle.y() + bottom.y()) / 2)));
    QTest::mouseMove(popoverWindow, inWindow(bottom));
    QTest::mouseRelease(popoverWindow, Qt::LeftButton, Qt::NoModifier, inWindow(bottom));
    EXPECT_TRUE(button->showingSlider());
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_FLOAT_EQ(button->sliderValue(), 0.0f);
    EXPECT_FLOAT_EQ(reported.back(), 0.0f);

    // One wheel notch up moves it by a tenth, not by a thousandth.
    {
        // An angle delta of 120 is one wheel notch in Qt's eighths of a degree; from 0.0 it must
        // give 0.1.
        QWheelEvent wheel(QPointF(5, 20), slider->mapToGlobal(QPointF(5, 20)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &wheel);
    }
    EXPECT_NEAR(button->sliderValue(), 0.1f, 1e-6);

    // The keys of the focused button: arrows by a twentieth, Home and End to the ends.
    const struct {
        Qt::Key key;
        float expected;
    } keys[] = {{Qt::Key_Up, 0.15f},     {Qt::Key_Up, 0.2f},  {Qt::Key_Down, 0.15f},
                {Qt::Key_PageUp, 0.25f}, {Qt::Key_End, 1.0f}, {Qt::Key_Home, 0.0f}};
    for (const auto& k : keys) {
        QTest::keyClick(button, k.key);
        EXPECT_NEAR(button->sliderValue(), k.expected, 1e-6) << k.key;
        EXPECT_NEAR(reported.back(), k.expected, 1e-6) << k.key;
    }
    EXPECT_TRUE(button->showingSlider());

    // Its tooltip does not open over the open slider.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(button, &help);
    EXPECT_FALSE(QToolTip::isVisible());

    // A press on the button itself keeps it; a press elsewhere in the window closes it.
    QWindow* mainWindow = window.windowHandle();
    // Presses go through the main window's QWindow so Qt routes them as real input: one on the
    // button keeps the popover, and one at (250, 250), away from the button's 40 to 90 by 30 to 54
    // area, closes it.
    QTest::mousePress(mainWindow, Qt::LeftButton, Qt::NoModifier, button->mapTo(&window, QPoint(5, 5)));
    QTest::mouseRelease(mainWindow, Qt::LeftButton, Qt::NoModifier, button->mapTo(&window, QPoint(5, 5)));
    EXPECT_TRUE(button->showingSlider());
    QTest::mousePress(mainWindow, Qt::LeftButton, Qt::NoModifier, QPoint(250, 250));
    QTest::mouseRelease(mainWindow, Qt::LeftButton, Qt::NoModifier, QPoint(250, 250));
    EXPECT_FALSE(button->showingSlider());

    // With the popover closed the keys open it again and still move the value.
    sendLeave(button);
    // After Home the value is 0, so one Up reopens the popover and gives 0.05.
    QTest::keyClick(button, Qt::Key_Up);
    EXPECT_TRUE(button->showingSlider());
    EXPECT_NEAR(button->sliderValue(), 0.05f, 1e-6);
}

TEST(CustomTextField, EditingShortcuts) {
    const struct {
        Qt::KeyboardModifiers modifiers;
        int key;
        // Extra modifiers break a shortcut: Ctrl+Shift+Z is Redo, but Ctrl+Alt+Z and Ctrl+Shift+A
        // map to nothing, and Z without Control maps to nothing.
        std::optional<CustomTextField::EditAction> action;
    } cases[] = {
        {Qt::ControlModifier, Qt::Key_X, CustomTextField::EditAction::Cut},
        {Qt::ControlModifier, Qt::Key_C, CustomTextField::EditAction::Copy},
        {Qt::ControlModifier, Qt::Key_V, CustomTextField::EditAction::Paste},
        {Qt::ControlModifier, Qt::Key_Z, CustomTextField::EditAction::Undo},
        {Qt::ControlModifier, Qt::Key_A, CustomTextField::EditAction::SelectAll},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, CustomTextField::EditAction::Redo},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_Z, std::nullopt},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A, std::nullopt},
        {Qt::NoModifier, Qt::Key_Z, std::nullopt},
        {Qt::ControlModifier, Qt::Key_B, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CustomTextField::editActionForKey(c.modifiers, c.key), c.action) << c.key << " " << int(c.modifiers);
    }

    ensureQtApplication();
    CustomTextField field;
    field.setText(QStringLiteral("hello"));
    // Returns whether the field accepted the key, showing that the shortcut was consumed and not
    // passed on.
    auto press = [&](Qt::KeyboardModifiers modifiers, int key) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&field, &event);
        return event.isAccepted();
    };
    // Select all, cut to empty, undo back to "hello", then redo the cut back to empty.
    EXPECT_TRUE(press(Qt::ControlModifier, Qt::Key_A));
    EXPECT_EQ(field.selectedText(), QStringLiteral("hello"));
    EXPECT_TRUE(press(Qt::ControlModifier, Qt::Key_X));
    EXPECT_EQ(field.text(), QString());
    EXPECT_TRUE(press(Qt::ControlModifier, Qt::Key_Z));
    EXPECT_EQ(field.text(), QStringLiteral("hello"));
    EXPECT_TRUE(press(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z));
    EXPECT_EQ(field.text(), QString());
}

TEST(CenteringClipView, SmallDocumentsAreCentredLargeOnesStayWithinTheirEdges) {
    // Worked cases: 100 wide in 300 gives x = -(300 - 100) / 2 = -100; 101 high in 200 gives
    // -49.5, floored to -50; an origin of 900, 700 is clamped to 1000 - 300 = 700 and 800 - 200 =
    // 600; negative origins clamp to 0; fractions are truncated; an empty document centres to
    // -150, -100.
    const struct {
        const char* name;
        QRectF proposed;
        QSizeF document;
        QPointF origin;
    } cases[] = {
        {"100 wide in 300", {0, 0, 300, 200}, {100, 200}, {-100, 0}},
        {"odd difference rounds down", {0, 0, 200, 200}, {200, 101}, {0, -50}},
        {"scrolled past the end", {900, 700, 300, 200}, {1000, 800}, {700, 600}},
        {"before the start", {-50, -10, 300, 200}, {1000, 800}, {0, 0}},
        {"fractions dropped", {10.7, 20.2, 300, 200}, {1000, 800}, {10, 20}},
        {"no document", {30, 40, 300, 200}, {0, 0}, {-150, -100}},
    };
    for (const auto& c : cases) {
        const QRectF result = CenteringClipView::constrainBoundsRect(c.proposed, c.document);
        EXPECT_EQ(result.topLeft(), c.origin) << c.name;
        // Only the origin moves; the proposed size is kept.
        EXPECT_EQ(result.size(), c.proposed.size()) << c.name;
    }
}

TEST(MultiLineTableHeaderCell, SortTriangleAndDefaults) {
    const QRectF frame(100, 0, 80, 30);
    // In an 80 by 30 frame at x 100 the triangle spans x 168 to 176 with its tip at 172; true puts
    // the base at y 25 and the tip at 18, false the base at 5 and the tip at 12.
    EXPECT_EQ(MultiLineTableHeaderCell::sortIndicatorPoints(frame, true),
              QPolygonF({QPointF(168, 25), QPointF(172, 18), QPointF(176, 25)}));
    EXPECT_EQ(MultiLineTableHeaderCell::sortIndicatorPoints(frame, false),
              QPolygonF({QPointF(168, 5), QPointF(172, 12), QPointF(176, 5)}));
    ensureQtApplication();
    MultiLineTableHeaderCell header;
    EXPECT_EQ(header.identifier(), QStringLiteral("multi_line_header"));
    EXPECT_FALSE(header.isCentering());
}

TEST(PlaceholderAndLink, HintTextAndLinkMarkup) {
    ensureQtApplication();
    TemporaryHome home;
    PlaceholderView hint;
    EXPECT_EQ(hint.text(), QStringLiteral("Enter a message"));
    // The hint's autoresizing mask must be exactly these three flags together.
    EXPECT_EQ(View::autoresizingMaskOf(&hint), ViewMinXMargin | ViewWidthSizable | ViewMaxYMargin);
    const QString link = Hyperlink::hyperlinkFromString(QStringLiteral("R&D <notes>"),
                                                        QUrl(QStringLiteral("https://example.invalid/a b")));
    // The URL must be percent-encoded, a space becoming %20, and the whole markup is printed on
    // failure.
    EXPECT_TRUE(link.contains(QStringLiteral("href=\"https://example.invalid/a%20b\""))) << link.toStdString();
    // The visible text must be HTML-escaped, so its ampersand and angle brackets cannot form
    // markup.
    EXPECT_TRUE(link.contains(QStringLiteral("R&amp;D &lt;notes&gt;")));
    EXPECT_TRUE(link.contains(QStringLiteral("color: blue")));
}

}  // namespace

// The dialogue for a new layout's title: OK hands the text over (an empty one
// too) and ends with 1; Cancel ends with 0 and tells nobody.
TEST(AddLayoutWindowController, OkHandsTheTitleOverAndCancelDoesNot) {
    ensureQtApplication();
    // Records every title the dialogue hands over, in order.
    struct Delegate : AddLayoutWindowControllerDelegate {
        void onCloseAddLayoutWindow(const QString& title) override { titles.push_back(title); }
        std::vector<QString> titles;
    } delegate;
    QWidget settings;
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"Morning", true}, {"", true}, {"Ignored", false}};
    for (const auto& c : cases) {
        // A fresh dialogue for each case, parented to the settings widget, so no result or text
        // carries over.
        AddLayoutWindowController dialog(&settings);
        dialog.setDelegate(&delegate);
        EXPECT_EQ(dialog.explanationLbl()->text(), LocalizedString("dfADDLAYOUT"));
        EXPECT_EQ(dialog.cancelBtn()->text(), LocalizedString("dfCANCEL"));
        dialog.textFiled()->setText(QString::fromLatin1(c.text));
        dialog.open();
        (c.ok ? dialog.okBtn() : dialog.cancelBtn())->click();
        // The test expects OK to end the dialogue with 1 and Cancel with 0, and either one to hide
        // it.
        EXPECT_EQ(dialog.result(), c.ok ? 1 : 0);
        EXPECT_FALSE(dialog.isVisible());
    }
    // The empty title is delivered like any other, while the cancelled "Ignored" never reaches the
    // delegate.
    EXPECT_EQ(delegate.titles, (std::vector<QString>{"Morning", ""}));
}
