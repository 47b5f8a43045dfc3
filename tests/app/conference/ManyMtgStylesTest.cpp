// The many-meeting styles: the divider's bounds, the speakers' share carried
// from style to style, the separate speakers' window, the room a grid gets when
// its tiles do not fit, the style menu, the status-bar microphone, and a
// picture of each style.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <memory>
#include <vector>

#include "QuietMainViewDelegate.h"
#include "app/tiles/VideoTestSupport.h"
#include "conference/MainViewController.h"
#include "conference/ManyMtgArrangement.h"
#include "conference/ManyMtgView.h"
#include "conference/PopupManyMtgMenu.h"
#include "conference/SystemMenu.h"
#include "platform/Dispatch.h"
#include "platform/Menu.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "tiles/CameraView.h"

namespace {

using namespace ManyMtgArrangement;

// --- pure rules ---------------------------------------------------------------

TEST(ManyMtgArrangement, TheDividerLeavesEachPaneAFifth) {
    // constrainPosition keeps the divider at least a fifth of the extent from each end. For 500
    // the allowed range is 100 to 400, so 50 and -20 become 100 and 450 becomes 400; for 900 the
    // largest position is 720.
    const struct {
        double proposed, extent, granted;
    } cases[] = {
        {50, 500, 100}, {450, 500, 400}, {100, 500, 100}, {250, 500, 250}, {-20, 500, 100}, {900, 900, 720},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManyMtgView::constrainPosition(c.proposed, c.extent), c.granted) << c.proposed;
}

TEST(ManyMtgArrangement, TheShareGoesFromOneStyleToTheNext) {
    // Speakers 120 high in a 480 high view: a quarter, put on the right of a 900 wide view.
    const double share = shareOf(STYLE_TOP, QSizeF(900, 120), QSizeF(900, 480), 0.5);
    // For the top style, shareOf is the speakers' height over the view's height: 120 / 480 = 0.25.
    EXPECT_EQ(share, 0.25);
    // For the right style, dividerPosition is the view width less the share: 900 - 0.25 * 900 =
    // 675.
    EXPECT_EQ(dividerPosition(STYLE_RIGHT, share, QSizeF(900, 480)), 675);
    // For each old style the share is measured along that style's axis: bottom 240 / 480 = 0.5,
    // left 300 / 900, right 450 / 900. The window and speakers-only styles pass the kept ratio
    // through; the end style and any out-of-range style are measured like the top style, 96 / 480
    // = 0.2; and a view of zero height gives 0.5.
    const struct {
        int oldStyle;
        QSizeF speakers, view;
        double kept, share;
    } shares[] = {
        {STYLE_BOTTOM, QSizeF(900, 240), QSizeF(900, 480), 0.9, 0.5},
        {STYLE_LEFT, QSizeF(300, 480), QSizeF(900, 480), 0.9, 1.0 / 3},
        {STYLE_RIGHT, QSizeF(450, 480), QSizeF(900, 480), 0.9, 0.5},
        {STYLE_WINDOW, QSizeF(0, 0), QSizeF(900, 480), 0.3, 0.3},
        {STYLE_ONLY, QSizeF(900, 480), QSizeF(900, 480), 0.7, 0.7},
        // The speakers-only end and damaged values were shown as style 0.
        {STYLE_ONLY_END, QSizeF(900, 96), QSizeF(900, 480), 0.7, 0.2},
        {-3, QSizeF(900, 96), QSizeF(900, 480), 0.7, 0.2},
        // A view without height keeps a half instead of dividing by zero.
        {STYLE_TOP, QSizeF(0, 0), QSizeF(0, 0), 0.7, 0.5},
    };
    for (const auto& c : shares)
        EXPECT_DOUBLE_EQ(shareOf(c.oldStyle, c.speakers, c.view, c.kept), c.share) << c.oldStyle;
    // With a share of 0.25 the divider is at 0.25 * 480 = 120 for top, 480 - 120 = 360 for bottom,
    // 0.25 * 900 = 225 for left and 675 for right.
    const struct {
        int style;
        double position;
    } positions[] = {{STYLE_TOP, 120}, {STYLE_BOTTOM, 360}, {STYLE_LEFT, 225}, {STYLE_RIGHT, 675}};
    for (const auto& c : positions)
        EXPECT_EQ(dividerPosition(c.style, 0.25, QSizeF(900, 480)), c.position) << c.style;
    // shownStyle passes 0 to 5 through unchanged and maps anything else, including the end style
    // 6, to STYLE_TOP.
    for (int style : {6, 7, -1, 1000}) EXPECT_EQ(shownStyle(style), STYLE_TOP) << style;
    for (int style = 0; style <= 5; ++style) EXPECT_EQ(shownStyle(style), style);
}

TEST(ManyMtgArrangement, AGridTooSmallMovesTheDividerTowardsTheOtherPane) {
    // A report that a grid is too small moves the divider by 15 points. In the top and left styles
    // a speakers' report moves it forward and a participants' report back; in the bottom and right
    // styles it is the reverse. Styles without a divider get 0.
    const struct {
        int style;
        bool speakersReport;
        double step;
    } cases[] = {
        {STYLE_TOP, false, -15},  {STYLE_TOP, true, 15},      {STYLE_LEFT, false, -15},
        {STYLE_LEFT, true, 15},   {STYLE_BOTTOM, false, 15},  {STYLE_BOTTOM, true, -15},
        {STYLE_RIGHT, false, 15}, {STYLE_RIGHT, true, -15},   {STYLE_WINDOW, true, 0},
        {STYLE_ONLY, true, 0},    {STYLE_ONLY_END, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dividerStep(c.style, c.speakersReport), c.step) << c.style << " " << c.speakersReport;
}

TEST(ManyMtgArrangement, TheSeparateWindowGrowsByTheShortfallWithinTheScreen) {
    const QRectF screen(0, 0, 1000, 700);
    const QRectF F(100, 50, 400, 300);
    // Worked cases use a 400 x 300 frame and a 400 x 260 grid on a 1000 x 700 screen. A 450 x 300
    // minimum is 50 wider and 40 higher, giving 450 x 340. A minimum 1100 wide is held to the
    // screen's 1000, and the frame grows 60 higher instead. A minimum 900 high is held to 700, and
    // the frame grows 80 wider.
    const struct {
        QSizeF grid, min;
        bool grows;
        QRectF frame;
    } cases[] = {
        {QSizeF(400, 260), QSizeF(300, 200), false, F},                           // fits
        {QSizeF(400, 260), QSizeF(450, 300), true, QRectF(100, 50, 450, 340)},    // by the shortfall
        {QSizeF(400, 260), QSizeF(1100, 260), true, QRectF(100, 50, 1000, 360)},  // too wide: 60 higher
        {QSizeF(400, 260), QSizeF(400, 900), true, QRectF(100, 50, 480, 700)},    // too high: 80 wider
    };
    for (const auto& c : cases) {
        // grown starts as the frame itself, so it stays unchanged when nothing grows.
        QRectF grown = F;
        EXPECT_EQ(grownFrame(c.grid, c.min, F, screen, &grown), c.grows)
            << c.min.width() << "x" << c.min.height();
        if (c.grows) {
            EXPECT_EQ(grown, c.frame);
        }
    }
}

// --- the style menu and the status-bar microphone -----------------------------

TEST(ManyMtgMenus, TheStyleMenuChecksTheCurrentStyleAndEndsSpeakersOnly) {
    ensureQtApplication();
    // Each menu has six items: tags 0 to 4, then the speakers-only item with tag 5, except when
    // the current style is 5, where the last item becomes its end with tag 6. The checked item
    // matches the current style, except that style 5 checks item 6 and style 6 checks item 5.
    const struct {
        long long style;
        int lastTag;
        const char* lastTitle;
        int checkedTag;
    } cases[] = {
        {0, 5, "dfMANYMTG_MENU_ONLY", 0},
        {3, 5, "dfMANYMTG_MENU_ONLY", 3},
        {5, 6, "dfMANYMTG_MENU_ONLY_END", 6},
        {6, 5, "dfMANYMTG_MENU_ONLY", 5},
    };
    for (const auto& c : cases) {
        const auto items = PopupManyMtgMenu::itemsFor(c.style);
        ASSERT_EQ(items.size(), 6u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(items[size_t(i)].tag, i);
        EXPECT_EQ(items[5].tag, c.lastTag) << c.style;
        EXPECT_EQ(items[5].titleKey, QLatin1String(c.lastTitle)) << c.style;
        for (const auto& item : items)
            EXPECT_EQ(item.checked, item.tag == c.checkedTag) << c.style << " " << item.tag;
    }

    struct Chooser : PopupManyMtgMenuDelegate {
        void onSelectMenuItemFromManyMtgMenu(int tag) override { tags.push_back(tag); }
        std::vector<int> tags;
    } chooser;
    // A menu built for style 5 ends with the end item, "Show everyone"; triggering items reports
    // their tags to the delegate in order, here 6 and then 2.
    PopupManyMtgMenu menu;
    menu.createMenu(5);
    menu.setPopupManyMtgMenuDelegate(&chooser);
    ASSERT_EQ(menu.items().size(), 6);
    EXPECT_EQ(menu.items()[5]->text(), QStringLiteral("Show everyone"));
    menu.items()[5]->trigger();
    menu.items()[2]->trigger();
    EXPECT_EQ(chooser.tags, (std::vector<int>{6, 2}));
}

// Each item's picture shows the speakers' pane (blue) where its style puts it
// and the participants' pane (white) opposite; the menu carries the pictures.
TEST(ManyMtgMenus, EachStylePictureShowsWhereTheSpeakersGo) {
    ensureQtApplication();
    // Points of a 32x32 picture: the speakers' pane, the participants' pane.
    const struct {
        const char* image;
        QPoint speakers;
        QPoint participants;  // (-1, -1): no participants' pane in the window
    } cases[] = {
        {"up_b", {16, 9}, {16, 22}},     {"down_b", {16, 22}, {16, 9}}, {"left_b", {7, 16}, {22, 16}},
        {"right_b", {25, 16}, {10, 16}}, {"ow_b", {23, 8}, {8, 20}},    {"only_b", {16, 16}, {-1, -1}},
    };
    // Each picture is saved under many-mtg-styles in the working directory.
    const QString dir = QDir::current().filePath(QStringLiteral("many-mtg-styles"));
    QDir().mkpath(dir);
    // A blue pixel must be fully opaque; a white one must match exactly.
    const auto isBlue = [](QColor c) { return c.alpha() == 255 && c.blue() > 180 && c.red() < 100; };
    const auto isWhite = [](QColor c) { return c == QColor(Qt::white); };
    for (const auto& c : cases) {
        const QImage picture = PopupManyMtgMenu::itemImage(QLatin1String(c.image));
        ASSERT_EQ(picture.size(), QSize(32, 32)) << c.image;
        picture.save(QStringLiteral("%1/item-%2.png").arg(dir, QLatin1String(c.image)));
        EXPECT_TRUE(isBlue(picture.pixelColor(c.speakers))) << c.image;
        if (c.participants.x() >= 0) {
            EXPECT_TRUE(isWhite(picture.pixelColor(c.participants))) << c.image;
        } else {
            // In the speakers-only picture the whole window is the speakers' pane, so two more
            // points must be blue.
            for (QPoint p : {QPoint(6, 9), QPoint(26, 24)})
                EXPECT_TRUE(isBlue(picture.pixelColor(p))) << c.image;
        }
        // Transparent around the window.
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << c.image;
    }
    // An unknown picture name gives a null image.
    EXPECT_TRUE(PopupManyMtgMenu::itemImage(QStringLiteral("nothing")).isNull());

    PopupManyMtgMenu menu;
    menu.createMenu(0);
    ASSERT_EQ(menu.items().size(), 6);
    // Every item built by createMenu carries an icon.
    for (MenuItem* item : menu.items()) EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
}

TEST(ManyMtgMenus, TheSavedStyleIsZeroUntilOneIsChosen) {
    ensureQtApplication();
    TemporaryHome home;
    // A fresh temporary home stores nothing under KeyManyMtgStyle, and then the style reads 0.
    EXPECT_EQ(PopupManyMtgMenu::getManyMtgStyle(), 0);
    UserDefaults::standard().setInteger(QStringLiteral("KeyManyMtgStyle"), 4);
    EXPECT_EQ(PopupManyMtgMenu::getManyMtgStyle(), 4);
}

TEST(ManyMtgMenus, TheStatusMicrophoneFollowsTheMicrophoneAndAsksToSpeak) {
    ensureQtApplication();
    struct Speaking : SystemMenuDelegate {
        void sendReqStartSpeaking() override { calls.push_back("start"); }
        void sendReqStopSpeaking() override { calls.push_back("stop"); }
        std::vector<std::string> calls;
    } speaking;
    SystemMenu menu;
    StatusItem* item = menu.statusItem();
    // The status item stays hidden until showSystemMicMenu, and it starts with the off image.
    EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(item->toolTip(), QString::fromUtf8("ONで発言開始、OFFで発言終了します"));
    EXPECT_EQ(menu.imageName(), QStringLiteral("statusbar_speaker_off"));
    EXPECT_FALSE(item->image().isNull());
    EXPECT_EQ(item->menu(), menu.menu());
    menu.showSystemMicMenu();
    EXPECT_TRUE(item->isVisible());

    const struct {
        bool on;
        const char* image;
        const char* toolTip;
    } states[] = {
        {true, "statusbar_speaker_on", "発言中"},
        {false, "statusbar_speaker_off", "発言停止中"},
        {true, "statusbar_speaker_on", "発言中"},
    };
    // Each switch keeps the two items, ON and OFF, with exactly one of them on, and sets the image
    // name and tool tip to match; the third state checks switching back to on.
    for (const auto& s : states) {
        menu.changeMicStatus(s.on);
        const auto items = menu.menu()->items();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->text(), QStringLiteral("ON"));
        EXPECT_EQ(items[1]->text(), QStringLiteral("OFF"));
        EXPECT_EQ(items[0]->state(), s.on ? MenuItem::On : MenuItem::Off);
        EXPECT_EQ(items[1]->state(), s.on ? MenuItem::Off : MenuItem::On);
        EXPECT_EQ(menu.imageName(), QLatin1String(s.image));
        EXPECT_FALSE(item->image().isNull());
        EXPECT_EQ(item->toolTip(), QString::fromUtf8(s.toolTip));
    }

    // Triggering before a delegate is set does nothing; once one is set, ON asks to start speaking
    // and OFF asks to stop.
    menu.menu()->items()[0]->trigger();  // no delegate yet: nothing
    menu.setSystemMenudelegate(&speaking);
    menu.menu()->items()[0]->trigger();
    menu.menu()->items()[1]->trigger();
    EXPECT_EQ(speaking.calls, (std::vector<std::string>{"start", "stop"}));
}

// --- the video area ---------------------------------------------------------------

class ManyMtgStylesTest : public ::testing::Test {
protected:
    ManyMtgStylesTest() {
        host.show();
        // The own tile is bound to the self participant before any controller is built.
        own->setSpeakerInfo(std::make_shared<SpeakerInfo>(CLIENT_NO_SELF, QStringLiteral("me"),
                                                          QStringLiteral("Me"), QStringLiteral("S0")));
    }
    ~ManyMtgStylesTest() override {
        if (area) area->setDelegate(nullptr);
        area.reset();
        own->video()->setParent(nullptr);
        delete own;
    }

    MainViewController& open(int savedStyle, QSizeF size = QSizeF(900, 480)) {
        // The saved style is written before construction, because the controller reads it when it
        // builds the many-meeting view. Every area is a 40-participant room owned by u1, 900 x 480
        // unless another size is given.
        UserDefaults::standard().setInteger(QStringLiteral("KeyManyMtgStyle"), savedStyle);
        MainViewController::Params p;
        p.roomCategory = ROOM_CATEGORY_MANYMTG;
        p.maxParticipants = 40;
        p.ownerUserId = QStringLiteral("u1");
        p.myVideoInfo = own;
        p.subNameSize = 12;
        area = std::make_unique<MainViewController>(p);
        area->setDelegate(&delegate);
        View* v = area->view();
        v->setParent(&host);
        View::setFrameOf(v, QRectF(QPointF(0, 0), size));
        v->show();
        area->resizeMainView();
        dispatcher->runPending();
        return *area;
    }
    // The style the header would store, then the area's rebuild.
    void choose(int style) {
        // The old style is read before the new one is stored, so the controller gets both and can
        // carry the speakers' share from one to the other.
        const int old = PopupManyMtgMenu::getManyMtgStyle();
        UserDefaults::standard().setInteger(QStringLiteral("KeyManyMtgStyle"), style);
        area->changeStyleManyMtgView(style, old);
        dispatcher->runPending();
    }
    QSizeF speakersSize() const { return QSizeF(area->manyMtgSpeakerView()->size()); }
    // The panes of the split view, first to last.
    QList<QWidget*> panes() const {
        QList<QWidget*> out;
        for (int i = 0; i < area->manyMtgView()->count(); ++i) out.push_back(area->manyMtgView()->widget(i));
        return out;
    }

    QtApplicationFirst app;
    TemporaryHome home;
    ScopedManualDispatcher dispatcher;
    View host{QRectF(0, 0, 900, 480), nullptr};
    VideoInfo* own = new VideoInfo(new CameraView(QRectF(0, 0, 320, 240)), true, true, true, false);
    QuietMainViewDelegate delegate;
    std::unique_ptr<MainViewController> area;
};

// Style 0 puts the speakers' grid first and the participants' grid second, with a horizontal
// divider near half of 480.
TEST_F(ManyMtgStylesTest, TheFirstStyleSplitsInHalfAndTheShareFollowsTheStyles) {
    MainViewController& c = open(0);
    ASSERT_NE(c.manyMtgView(), nullptr);
    ASSERT_NE(c.manyMtgSpeakerView(), nullptr);
    EXPECT_EQ(c.manyMtgSpeakerView()->identifier(), QStringLiteral("aav_id_manymtg_speaker"));
    EXPECT_EQ(panes(), (QList<QWidget*>{c.manyMtgSpeakerView(), c.clientView()}));
    EXPECT_FALSE(c.manyMtgView()->isVertical());
    // Half of 480 (the first layout's rounding may move it a point or two).
    EXPECT_NEAR(c.manyMtgView()->positionOfDivider(0), 240, 3);

    // Speakers 120 high (a quarter), then on the right of the 900 wide view.
    c.manyMtgView()->setPosition(120, 0);
    // Speakers 120 high give a share of 0.25. On the right of the 900-wide view, that puts the
    // divider at 900 - 225 = 675, with the participants' grid first.
    EXPECT_EQ(speakersSize().height(), 120);
    choose(STYLE_RIGHT);
    EXPECT_TRUE(c.manyMtgView()->isVertical());
    EXPECT_EQ(panes(), (QList<QWidget*>{c.clientView(), c.manyMtgSpeakerView()}));
    EXPECT_EQ(c.manyMtgView()->positionOfDivider(0), 675);

    // The separate window keeps the share; style 2 puts it back on the left.
    const double kept = speakersSize().width() / 900;
    // The window style takes the speakers' grid out of the split into its own window and keeps the
    // share as temporaryRatio. Choosing left then closes that window and places the divider at
    // that share of 900.
    choose(STYLE_WINDOW);
    EXPECT_EQ(panes(), (QList<QWidget*>{c.clientView()}));
    ASSERT_NE(c.otherWindowController(), nullptr);
    EXPECT_EQ(c.manyMtgSpeakerView()->window(), c.otherWindowController()->window());
    EXPECT_DOUBLE_EQ(c.manyMtgView()->temporaryRatio(), kept);
    choose(STYLE_LEFT);
    EXPECT_EQ(c.otherWindowController(), nullptr);
    EXPECT_EQ(panes(), (QList<QWidget*>{c.manyMtgSpeakerView(), c.clientView()}));
    EXPECT_NEAR(c.manyMtgView()->positionOfDivider(0), kept * 900, 1);

    // Speakers only, then ending it (6) shows the default style, never nothing.
    choose(STYLE_ONLY);
    // Speakers only leaves a single pane; ending it returns to the top style, with the kept share
    // of the 480 height.
    EXPECT_EQ(panes(), (QList<QWidget*>{c.manyMtgSpeakerView()}));
    choose(STYLE_ONLY_END);
    EXPECT_EQ(panes(), (QList<QWidget*>{c.manyMtgSpeakerView(), c.clientView()}));
    EXPECT_FALSE(c.manyMtgView()->isVertical());
    EXPECT_NEAR(c.manyMtgView()->positionOfDivider(0), kept * 480, 1);
}

TEST_F(ManyMtgStylesTest, ASavedStyleOutsideTheListOpensTheDefault) {
    // Saved values 9 and -2 both open as the top style, split at half.
    for (int saved : {9, -2}) {
        MainViewController& c = open(saved);
        EXPECT_EQ(panes(), (QList<QWidget*>{c.manyMtgSpeakerView(), c.clientView()})) << saved;
        EXPECT_FALSE(c.manyMtgView()->isVertical());
        EXPECT_NEAR(c.manyMtgView()->positionOfDivider(0), 240, 3);
    }
}

TEST_F(ManyMtgStylesTest, ResizingKeepsThePanesProportions) {
    MainViewController& c = open(STYLE_BOTTOM);
    // The divider is 4 points thick, so with it at 360 the speakers get 480 - 360 - 4 = 116, a
    // share of about 0.242.
    c.manyMtgView()->setPosition(360, 0);  // participants 360, speakers 116 of 480
    const double share = speakersSize().height() / 480;
    // At 600 high the speakers keep that share, so the divider moves to about 600 - 145 = 455.
    View::setFrameOf(c.view(), QRectF(0, 0, 900, 600));
    c.resizeMainView();
    EXPECT_EQ(c.manyMtgView()->size(), QSize(900, 600));
    EXPECT_NEAR(c.manyMtgView()->positionOfDivider(0), 600 - share * 600, 1);
}

TEST_F(ManyMtgStylesTest, AGridTooSmallGetsRoomByItsStyle) {
    MainViewController& c = open(STYLE_TOP);
    const QString speakersId = QStringLiteral("aav_id_manymtg_speaker");
    const QString clientId = QStringLiteral("aav_id_client");
    const QSizeF small(100, 100), big(400, 400);
    // Speakers first: the speakers' report moves the divider down, the participants' up.
    const double start = c.manyMtgView()->positionOfDivider(0);
    // In the top style a speakers' report moves the divider down 15 and each participants' report
    // moves it up 15, so +15 - 30 leaves it 15 above the start.
    c.updateAligmentViewSize(small, big, speakersId);
    EXPECT_EQ(c.manyMtgView()->positionOfDivider(0), start + 15);
    c.updateAligmentViewSize(small, big, clientId);
    c.updateAligmentViewSize(small, big, clientId);
    EXPECT_EQ(c.manyMtgView()->positionOfDivider(0), start - 15);
    // ... never past a fifth of the view.
    for (int i = 0; i < 40; ++i) c.updateAligmentViewSize(small, big, clientId);
    // The reports stop at 96, which is a fifth of 480.
    EXPECT_EQ(c.manyMtgView()->positionOfDivider(0), 96);
    // A report that fits moves nothing.
    c.updateAligmentViewSize(big, small, speakersId);
    EXPECT_EQ(c.manyMtgView()->positionOfDivider(0), 96);

    // The separate window grows for its own grid; the area's window stays.
    choose(STYLE_WINDOW);
    ASSERT_NE(c.otherWindowController(), nullptr);
    Window* other = c.otherWindowController()->window();
    const QRectF before = other->frame();
    const QSize hostBefore = host.size();
    // A 200 x 100 grid against a 230 x 150 minimum grows the separate window by 30 and 50, while
    // its frame's origin stays put.
    c.updateAligmentViewSize(QSizeF(200, 100), QSizeF(230, 150), speakersId);
    const QRectF after = other->frame();
    EXPECT_EQ(after.width(), before.width() + 30);
    EXPECT_EQ(after.height(), before.height() + 50);
    EXPECT_EQ(after.topLeft(), before.topLeft());  // bottom-up: the bottom left corner stays
    EXPECT_EQ(host.size(), hostBefore);

    // Speakers only: nothing grows, the divider-less view stays.
    choose(STYLE_ONLY);
    // In the speakers-only style a report changes neither the view nor the host.
    c.updateAligmentViewSize(small, big, speakersId);
    EXPECT_EQ(c.manyMtgView()->size(), QSize(900, 480));
    EXPECT_EQ(host.size(), hostBefore);
}

TEST_F(ManyMtgStylesTest, APictureOfEachStyleShowsTheDividerWhereTheStylePutsIt) {
    // Grey divider, black panes; where the divider stands in each style.
    const struct {
        // Each style is opened fresh: top and bottom split the 480 height at half, left and right
        // split the 900 width at half, and the window and speakers-only styles have no divider.
        int style;
        bool vertical;  // a column of grey
        int position;   // -1: no divider
    } cases[] = {
        {STYLE_TOP, false, 240},  {STYLE_BOTTOM, false, 240}, {STYLE_LEFT, true, 450},
        {STYLE_RIGHT, true, 450}, {STYLE_WINDOW, false, -1},  {STYLE_ONLY, false, -1},
    };
    const QString dir = QDir::current().filePath(QStringLiteral("many-mtg-styles"));
    QDir().mkpath(dir);
    for (const auto& c : cases) {
        MainViewController& a = open(c.style);
        const QImage picture = a.view()->grab().toImage();
        ASSERT_EQ(picture.size(), QSize(900, 480));
        // A grey pixel has equal channels brighter than 60; a black pixel must be exactly black.
        const auto isGrey = [&](int x, int y) {
            const QColor p = picture.pixelColor(x, y);
            return p.red() > 60 && p.red() == p.green() && p.green() == p.blue();
        };
        const auto isBlack = [&](int x, int y) { return picture.pixelColor(x, y) == Qt::black; };
        // Without a divider, sampled points along both diagonals must all be black.
        if (c.position < 0) {
            for (int k = 10; k < 470; k += 10) {
                EXPECT_TRUE(isBlack(k, k)) << c.style << " at " << k;
                EXPECT_TRUE(isBlack(890 - k, k)) << c.style << " at " << k;
            }
            continue;
        }
        // Across the divider, at points along it: one grey run 4 pixels
        // thick where the style puts it (the grids' first layout may move it
        // a few points), black on either side.
        for (int k = 10; k < (c.vertical ? 470 : 890); k += 40) {
            // Every 40 points along the divider, the scan across it must find exactly four grey
            // pixels in one run, within 8 of the expected position, with black 20 pixels before
            // and after the run.
            std::vector<int> grey;
            for (int t = 0; t < (c.vertical ? 900 : 480); ++t)
                if (c.vertical ? isGrey(t, k) : isGrey(k, t)) grey.push_back(t);
            ASSERT_EQ(grey.size(), 4u) << c.style << " at " << k;
            EXPECT_EQ(grey.back() - grey.front(), 3) << c.style << " at " << k;
            EXPECT_NEAR(grey.front(), c.position, 8) << c.style << " at " << k;
            const int before = grey.front() - 20, after = grey.back() + 20;
            EXPECT_TRUE(c.vertical ? isBlack(before, k) : isBlack(k, before)) << c.style << " at " << k;
            EXPECT_TRUE(c.vertical ? isBlack(after, k) : isBlack(k, after)) << c.style << " at " << k;
        }
        // The window style must also have opened its separate window.
        if (c.style == STYLE_WINDOW) {
            EXPECT_NE(a.otherWindowController(), nullptr);
        }
    }
}

}  // namespace
