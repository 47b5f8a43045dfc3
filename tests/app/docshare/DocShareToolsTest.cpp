// The pointer and drawing tools of the document-sharing window and view: the
// pointer's mapping between zooms, the drawing tools with widths and colour,
// received strokes and pointers over page pictures, and when the window may
// be resized.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "DocShareWindowTestSupport.h"
#include "docshare/DSDrawGeometry.h"
#include "docshare/DSNotificator.h"
#include "docshare/DocShareViewController.h"
#include "docshare/DocShareWindowController.h"
#include "platform/MainBundle.h"
#include "platform/Window.h"

namespace {

// Records, in order, each resizable flag the view passes to its conference window, so a test can
// compare the whole sequence of reports rather than only the last one.
struct ResizeRecorder : DocShareViewControllerViewAction {
    std::vector<bool> calls;
    void setWindowResizeBtnStatus(bool resizable) override { calls.push_back(resizable); }
};

// Every controller built from params() shares this fixture's data, notificator and call log, so a
// test steers a controller by setting the data and sending notices, then reads its effects back
// from the same objects.
class DocShareToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureDocShareApplication();
        ASSERT_TRUE(dir.isValid());
    }
    // The colour panel comes from a static accessor, so one panel outlives each controller; hiding
    // it here keeps a panel left open by one test from changing the visibility checks of the next.
    void TearDown() override { DocShareController::colorPanel()->hide(); }

    // The factory hands ownership of the fake web view to whoever calls it and keeps only a raw
    // pointer in fakeWeb. That pointer is meant for use only while the controller that made the
    // view is alive.
    DocShareParams params() {
        DocShareParams p;
        p.rect = QRectF(100, 100, 800, 600);
        p.defaultUrl = "http://start.example/";
        p.dsData = &data;
        p.delegate = &manager;
        p.notificator = &notificator;
        p.makeWebPageView = [this] {
            auto fake = std::make_unique<FakeWebPageView>();
            fakeWeb = fake.get();
            return fake;
        };
        return p;
    }
    // Shows a page picture of the given size at a zoom, in a document of its own.
    void showPage(DocShareController& c, QSize size, int percent) {
        // Each call writes to the same file name, so a later call overwrites the picture of an
        // earlier page. The ASSERTs only return from this helper, and the calling test then goes
        // on with what it has.
        const QString path = dir.filePath("page.png");
        ASSERT_TRUE(makePagePicture(size.width(), size.height(), Qt::white).save(path));
        auto doc = std::make_shared<DSDocument>("http://pages.example/conv/share.xml", path,
                                                QVariantMap{{"pagecnt", "1"}});
        data.addDocument(doc);
        // The new document is the last one added, so index size() - 1 makes it the current file
        // before its picture is set.
        data.setCurrentFileNumber(std::int64_t(data.documents().size()) - 1);
        c.changeDispMode(1);
        c.fileImageView()->setDispMode(0);
        // The percent is the zoom. For example, an 800 x 600 picture at 50 shows as 400 x 300.
        c.setImageItem(doc, percent);
        ASSERT_FALSE(c.contentImage().isNull());
    }

    // SetUp asserts that this directory is valid, because showPage saves its page pictures into
    // it.
    QTemporaryDir dir;
    DocShareData data;
    DSNotificator notificator;
    DocShareCallLog manager;
    FakeWebPageView* fakeWeb = nullptr;
};

TEST(DSPointerGeometryTest, MapsTheOperatorsMouseToPagePixelsAndBack) {
    // The origin is empty where the mouse falls outside the displayed page; otherwise it is the
    // page pixel under the mouse.
    struct Case {
        QPointF mouse;
        QSizeF content, display;
        std::optional<QPointF> origin;
    } cases[] = {
        // 100 %: the margin's inner edge is the page's corner; one point further out is nothing.
        {{10, 10}, {400, 300}, {400, 300}, QPointF(0, 0)},
        {{9, 10}, {400, 300}, {400, 300}, std::nullopt},
        {{10, 9}, {400, 300}, {400, 300}, std::nullopt},
        {{410, 310}, {400, 300}, {400, 300}, QPointF(400, 300)},
        {{411, 200}, {400, 300}, {400, 300}, std::nullopt},
        // 50 %: (110, 60) is page pixel (200, 100).
        {{110, 60}, {800, 600}, {400, 300}, QPointF(200, 100)},
    };
    // The view is the displayed page plus 20 on each axis, which gives a 10-point margin on every
    // side. At 50 %, (110, 60) minus the margin is (100, 50), and scaling by 800 / 400 = 2 gives
    // (200, 100).
    for (const Case& c : cases) {
        const QSizeF view(c.display.width() + 20, c.display.height() + 20);
        // The streamed coordinates name the failing case in the output.
        EXPECT_EQ(DSDrawGeometry::pagePointerOrigin(c.mouse, view, c.content, c.display), c.origin)
            << c.mouse.x() << "," << c.mouse.y();
    }
    // A follower at 200 % shows that origin at (400, 200) of its page.
    EXPECT_EQ(DSDrawGeometry::displayedPointer(QPointF(200, 100), QSizeF(1600, 1200), QSizeF(800, 600)),
              QPointF(400, 200));
}

// The visible rect spans x 100..400 and y 100..300. A point inside gives no scroll. Otherwise only
// the axis the point has left moves, and the new top-left centres the point: 700 - 300 / 2 = 550
// while y stays 100, and 20 - 200 / 2 = -80 while x stays 100. Results are not clamped at zero.
TEST(DSPointerGeometryTest, ScrollsOnlyOnTheAxisThePointerLeft) {
    const QRectF visible(100, 100, 300, 200);
    EXPECT_EQ(DSDrawGeometry::scrollToShow(QPointF(200, 150), visible), std::nullopt);
    EXPECT_EQ(DSDrawGeometry::scrollToShow(QPointF(700, 150), visible), QPointF(550, 100));
    EXPECT_EQ(DSDrawGeometry::scrollToShow(QPointF(200, 20), visible), QPointF(100, -80));
    EXPECT_EQ(DSDrawGeometry::scrollToShow(QPointF(50, 500), visible), QPointF(-100, 400));
    // A -1 coordinate in the first point takes the second point's value on that axis, so (-1, 300)
    // merged with (40, 10) gives (40, 300).
    EXPECT_EQ(DSDrawGeometry::mergeScroll(QPointF(-1, 300), QPointF(40, 10)), QPointF(40, 300));
}

// The operator's page at 50 % is 400 x 300 inside the 10-point margin, so the mouse maps as in the
// geometry test above.
TEST_F(DocShareToolsTest, TheOperatorsMouseAtHalfZoomBecomesThePointerOrigin) {
    data.setHasOperationRight(true);
    data.setIsStarted(true);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    showPage(window, QSize(800, 600), 50);
    window.window()->activateWindow();
    // The mouse-move monitor depends on the window being active, so the test makes it active and
    // waits until it is.
    QApplication::setActiveWindow(window.window());
    ASSERT_TRUE(processEventsUntil([&] { return window.window()->isActiveWindow(); }));
    // For the operator, the pointer button starts the mouse monitor and does not create a pointer
    // overlay of its own.
    window.onClickPointerButton();
    EXPECT_TRUE(window.hasMouseMoveMonitor());
    EXPECT_EQ(window.pointerView(), nullptr);
    // The pointer fixes the window's size; the window stays the active one,
    // else the monitor would drop every move.
    ASSERT_TRUE(processEventsUntil([&] { return window.window()->isActiveWindow(); }));
    // The log is cleared so that only calls caused by the moves below are counted.
    manager.calls.clear();
    // (110, 60) in image-view coordinates is page pixel (200, 100). It is stored as the origin and
    // sent once to the manager.
    window.handleMouseMove(window.imageView()->mapToGlobal(QPoint(110, 60)));
    EXPECT_EQ(data.pointerOrigin(), QPointF(200, 100));
    EXPECT_EQ(manager.calls, std::vector<std::string>{"movePointer"});
    // On the margin: nothing.
    window.handleMouseMove(window.imageView()->mapToGlobal(QPoint(5, 60)));
    EXPECT_EQ(manager.calls.size(), 1u);
    // A second click toggles the pointer off and removes the monitor.
    window.onClickPointerButton();
    EXPECT_FALSE(window.hasMouseMoveMonitor());
}

// (1510, 1110) minus the margin is (1500, 1100); halved from 200 % this gives page pixel (750,
// 550). The embedded view accepts it; the window ignores it.
TEST_F(DocShareToolsTest, AMoveOverThePageScrolledOutOfSightCountsOnlyInTheEmbeddedView) {
    data.setHasOperationRight(true);
    data.setIsStarted(true);
    // A 800 x 600 page at 200 % is 1600 x 1200 with its margin, larger than
    // either twin; (1510, 1110) of the page picture lies out of sight.
    struct Case {
        bool view;
        std::optional<QPointF> origin;
    } cases[] = {{false, std::nullopt}, {true, QPointF(750, 550)}};
    for (const Case& c : cases) {
        // Both twins are held through their common base, so the same steps below run on either
        // kind.
        std::unique_ptr<DocShareController> twin;
        QWidget* top = nullptr;
        if (c.view) {
            auto view = std::make_unique<DocShareViewController>(params());
            // For the embedded view, the widget to size, show and activate is the top-level window
            // that holds its root view.
            top = view->rootView()->window();
            twin = std::move(view);
        } else {
            auto window = std::make_unique<DocShareWindowController>(params());
            top = window->window();
            window->showWindow();
            twin = std::move(window);
        }
        // A 900 x 700 window is smaller than the 1620 x 1220 page with its margins, so part of the
        // page stays out of sight.
        top->resize(900, 700);
        top->show();
        showPage(*twin, QSize(800, 600), 200);
        twin->onClickPointerButton();
        top->activateWindow();
        QApplication::setActiveWindow(top);
        ASSERT_TRUE(processEventsUntil([&] { return top->isActiveWindow(); })) << c.view;
        const QPoint hidden = twin->imageView()->mapToGlobal(QPoint(1510, 1110));
        // This guard checks that the point really lies outside the visible part of the file image
        // view; if it did not, the case would prove nothing.
        ASSERT_FALSE(twin->fileImageView()->rect().contains(twin->fileImageView()->mapFromGlobal(hidden)));
        manager.calls.clear();
        // The origin is reset to (-1, -1), so a value left by the previous case cannot pass the
        // check.
        data.setPointerOrigin(QPointF(-1, -1));
        twin->handleMouseMove(hidden);
        EXPECT_EQ(manager.calls.size(), c.origin ? 1u : 0u) << c.view;
        if (c.origin) {
            EXPECT_EQ(data.pointerOrigin(), *c.origin);
        }
        // The pointer is toggled off and the shared flag cleared, because the next case reuses the
        // same data.
        twin->onClickPointerButton();
        data.setIsPointerOn(false);
    }
}

// A follower has no operation right, so a pointer origin received from the operator is drawn over
// its own page.
TEST_F(DocShareToolsTest, AFollowerAtDoubleZoomPlacesAReceivedPointer) {
    data.setIsPointerOn(true);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    showPage(window, QSize(800, 600), 200);
    window.changePointerMode(true);
    ASSERT_NE(window.pointerView(), nullptr);
    // The overlay starts at the 10-point margin and covers the whole displayed page: 800 x 600 at
    // 200 % is 1600 x 1200.
    EXPECT_EQ(window.pointerView()->geometry(), QRect(10, 10, 1600, 1200));
    // Notices arrive through the event loop, which is why the position is awaited rather than read
    // at once. Page (200, 100) times 2 is (400, 200).
    notificator.requestChangePointerOriginNotification(QPointF(200, 100), QPointF(-1, -1));
    ASSERT_TRUE(
        processEventsUntil([&] { return window.pointerView()->pointerLayer()->pos() == QPoint(400, 200); }));
    // The pointer was visible: no scroll.
    EXPECT_EQ(window.scrollArea()->verticalScrollBar()->value(), 0);
    // A pointer far down scrolls vertically only, centring it.
    notificator.requestChangePointerOriginNotification(QPointF(100, 550), QPointF(-1, -1));
    ASSERT_TRUE(
        processEventsUntil([&] { return window.pointerView()->pointerLayer()->pos() == QPoint(200, 1100); }));
    EXPECT_EQ(window.scrollArea()->horizontalScrollBar()->value(), 0);
    EXPECT_GT(window.scrollArea()->verticalScrollBar()->value(), 0);
}

// Pen colour components are stored as doubles from 0 to 1. The panel shows them as 0..255 and
// writes them back in the same scale.
TEST_F(DocShareToolsTest, PenEraserWidthAndColourTools) {
    data.setHasOperationRight(true);
    data.setIsDrawingOn(true);
    data.setIsDrawable(true);
    DocShareWindowController window(params());
    window.changeDrawingMode(true);
    ASSERT_NE(window.drawingView(), nullptr);
    EXPECT_EQ(window.drawingView()->drawingMode(), DSDrawingView::Pen);

    // The colour panel shows the pen colour and sets it.
    data.setPenColorR(0.0);
    data.setPenColorG(0.0);
    data.setPenColorB(1.0);
    window.onClickDrawToolItem("id_docshare_draw_tool_pen_color");
    QColorDialog* panel = DocShareController::colorPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentColor(), QColor(0, 0, 255));
    // Only the red and blue components are checked afterwards; the alpha of 40 is not checked.
    panel->setCurrentColor(QColor(255, 0, 0, 40));
    EXPECT_DOUBLE_EQ(data.penColorR(), 1.0);
    EXPECT_DOUBLE_EQ(data.penColorB(), 0.0);

    // The eraser hides the panel; the pen again does not reopen it.
    window.onClickDrawToolItem("id_docshare_draw_tool_eraser");
    // drawMode 1 is the eraser and 0 the pen, matching the drawing view's mode.
    EXPECT_EQ(window.drawMode(), 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(window.drawingView()->drawingMode(), DSDrawingView::Eraser);
    window.onClickDrawToolItem("id_docshare_draw_tool_pen");
    EXPECT_EQ(window.drawMode(), 0);
    EXPECT_FALSE(panel->isVisible());

    // The tool already chosen changes nothing (the panel stays open).
    window.onClickDrawToolItem("id_docshare_draw_tool_pen_color");
    window.onClickDrawToolItem("id_docshare_draw_tool_pen");
    EXPECT_TRUE(panel->isVisible());

    // Widths: the check mark sits at the model's width, or nowhere.
    struct WidthCase {
        const char* id;
        double penWidth, eraserWidth;
        QString checked;
    } cases[] = {
        {"id_docshare_draw_tool_eraser_width", 5, 10, "10"},
        {"id_docshare_draw_tool_pen_width", 7, 10, "7"},
        {"id_docshare_draw_tool_pen_width", 4, 10, ""},
    };
    for (const WidthCase& c : cases) {
        data.setPenWidth(c.penWidth);
        data.setEraserWidth(c.eraserWidth);
        QMenu* menu = window.createSettingLineWidthMenu(window.footerButton(c.id));
        QStringList titles, checked;
        for (QAction* a : menu->actions()) {
            titles << a->text();
            if (a->isChecked()) checked << a->text();
        }
        EXPECT_EQ(titles, QStringList({"1", "2", "3", "5", "7", "10"}));
        EXPECT_EQ(checked.join(","), c.checked) << c.id;
        // Each menu is hidden before the next one is built, so menus do not pile up open.
        menu->hide();
    }
    QMenu* menu =
        window.createSettingLineWidthMenu(window.footerButton("id_docshare_draw_tool_eraser_width"));
    // Entry 1 of the fixed list is "2". It sets only the eraser width; the pen keeps the 4 set by
    // the last case.
    menu->actions().at(1)->trigger();  // "2"
    EXPECT_DOUBLE_EQ(data.eraserWidth(), 2);
    EXPECT_DOUBLE_EQ(data.penWidth(), 4);
    menu->hide();
}

// With no delegate there is no manager to tell, yet clear still empties both the drawn strokes and
// the stroke list in the data.
TEST_F(DocShareToolsTest, ClearEmptiesTheWhiteboardEvenWithoutAManager) {
    data.setIsDrawingOn(true);
    data.setIsDrawable(true);
    auto p = params();
    p.delegate = nullptr;
    DocShareWindowController window(p);
    window.changeDrawingMode(true);
    // A stroke is a map of Width, Color as "r, g, b" and numbered Pos keys each holding "x, y" in
    // page pixels.
    data.appendDrawData(QVariantMap{{"Width", "3"}, {"Color", "0, 0, 0"}, {"Pos00000", "5, 5"}});
    window.drawingView()->drawData(data.drawDataArray().last());
    ASSERT_EQ(window.drawingView()->strokes().size(), 1);
    window.onClickDrawToolItem("id_docshare_draw_tool_clear");
    EXPECT_TRUE(window.drawingView()->strokes().isEmpty());
    EXPECT_TRUE(data.drawDataArray().isEmpty());
}

TEST_F(DocShareToolsTest, ReceivedStrokesAllShowOverThePage) {
    data.setIsDrawingOn(true);
    data.setZoomRange(100);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    showPage(window, QSize(400, 300), 100);
    window.changeDrawingMode(true);
    ASSERT_NE(window.drawingView(), nullptr);
    // Two strokes arrive before the window hears of either.
    const QVariantMap first{
        {"Width", "7"}, {"Color", "255, 0, 0"}, {"Pos00000", "20, 20"}, {"Pos00001", "100, 20"}};
    const QVariantMap second{
        {"Width", "7"}, {"Color", "0, 0, 255"}, {"Pos00000", "20, 80"}, {"Pos00001", "100, 80"}};
    // afterFirst is a snapshot holding only the first stroke, so the first notice carries a
    // shorter list than the data already holds.
    data.appendDrawData(first);
    const QList<QVariantMap> afterFirst = data.drawDataArray();
    data.appendDrawData(second);
    notificator.requestChangeDrawDataNotification(afterFirst, QPointF(-1, -1));
    notificator.requestChangeDrawDataNotification(data.drawDataArray(), QPointF(-1, -1));
    ASSERT_TRUE(processEventsUntil([&] { return window.drawingView()->strokes().size() == 2; }));
    // One more event pass lets the strokes paint before the grab.
    QApplication::processEvents();
    const QImage shot = window.imageView()->grab().toImage();
    // The shot is also saved in the working directory so it can be inspected by eye.
    shot.save(QStringLiteral("strokes_over_page.png"));
    // Both strokes run from x 20 to 100. At x 60, plus the 10-point margin, y 20 is red and y 80
    // is blue, while y 50 lies between the 7-wide lines on the white page.
    EXPECT_EQ(shot.pixelColor(10 + 60, 10 + 20), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(10 + 60, 10 + 80), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(10 + 60, 10 + 50), QColor(Qt::white));
}

// The overlays of a follower's window cover the page shown now, whether the
// mode notice arrives before the page picture or after it, and keep their
// strokes on the same page pixels when the page is zoomed.
TEST_F(DocShareToolsTest, TheOverlaysCoverTheShownPageWhicheverArrivesFirst) {
    const QVariantMap stroke{
        {"Width", "5"}, {"Color", "255, 0, 0"}, {"Pos00000", "20, 40"}, {"Pos00001", "100, 40"}};
    // Both orders of mode notice and page picture must give the same overlays.
    for (const bool modeFirst : {true, false}) {
        SCOPED_TRACE(modeFirst ? "mode before the page" : "mode after the page");
        // The data outlives each window, so flags and strokes are reset at the start of each pass.
        data.setIsDrawingOn(false);
        data.setIsPointerOn(false);
        data.clearDrawDataArray();
        DocShareWindowController window(params());
        window.window()->resize(900, 700);
        window.showWindow();
        window.changeDispMode(1);
        const auto modesOn = [&] {
            data.setIsDrawingOn(true);
            data.setIsPointerOn(true);
            notificator.requestChangePaintModeNotification(true);
            notificator.requestChangePointerModeNotification(true);
            // processEventsFor lets the queued mode notices reach the window before anything is
            // checked.
            processEventsFor(20);
        };
        if (modeFirst) {
            modesOn();
            // No page yet: no overlay of no size.
            EXPECT_EQ(window.drawingView(), nullptr);
            EXPECT_EQ(window.pointerView(), nullptr);
        }
        showPage(window, QSize(400, 300), 100);
        if (!modeFirst) modesOn();
        ASSERT_NE(window.drawingView(), nullptr);
        ASSERT_NE(window.pointerView(), nullptr);
        EXPECT_EQ(window.drawingView()->geometry(), QRect(10, 10, 400, 300));
        EXPECT_EQ(window.pointerView()->geometry(), QRect(10, 10, 400, 300));
        data.appendDrawData(stroke);
        notificator.requestChangeDrawDataNotification(data.drawDataArray(), QPointF(-1, -1));
        ASSERT_TRUE(processEventsUntil([&] { return window.drawingView()->strokes().size() == 1; }));

        // 250 %: the same layer, over the larger page, the stroke on the same page pixels.
        const DSDrawingView* layer = window.drawingView();
        // At 250 % the 400 x 300 page shows as 1000 x 750. The stroke at page y 40, from x 20 to
        // 100, now lies at y 100 from x 50 to 250.
        window.setImageScale(250);
        // The zoom keeps the same drawing layer object instead of building a new one.
        EXPECT_EQ(window.drawingView(), layer);
        EXPECT_EQ(window.drawingView()->geometry(), QRect(10, 10, 1000, 750));
        EXPECT_EQ(window.pointerView()->geometry(), QRect(10, 10, 1000, 750));
        QApplication::processEvents();
        const QImage shot = window.imageView()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(10 + 150, 10 + 100), QColor(255, 0, 0));
        // y 130 is 30 below the stroke, and x 300 lies past its end at 250, so both points show
        // the white page.
        EXPECT_EQ(shot.pixelColor(10 + 150, 10 + 130), QColor(Qt::white));
        EXPECT_EQ(shot.pixelColor(10 + 300, 10 + 100), QColor(Qt::white));
        // Fitting to the width re-frames it too.
        window.changeImageDispMode(1);
        EXPECT_EQ(window.drawingView()->geometry().size(), window.imageView()->displaySize().toSize());

        // Another page: a fresh layer without the strokes of the last one.
        showPage(window, QSize(300, 200), 100);
        ASSERT_NE(window.drawingView(), nullptr);
        EXPECT_EQ(window.drawingView()->geometry(), QRect(10, 10, 300, 200));
        EXPECT_TRUE(window.drawingView()->strokes().isEmpty());
    }
}

TEST_F(DocShareToolsTest, AWindowOpenedWhileTheModesAreOnMakesItsOverlays) {
    // The notices went out before the window existed.
    data.setIsDrawingOn(true);
    data.setIsPointerOn(true);
    // The stored scroll point is applied to the web view when the window opens, without any scroll
    // notice.
    data.setScrollPoint(QPointF(0, 300));
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    // Over the start page: the drawing layer in its scroll view, scrolled with the page.
    ASSERT_NE(window.drawingView(), nullptr);
    // Over a web page, the drawing layer sits inside its own scroll view, which is awaited until
    // its frame matches the web widget's.
    ASSERT_NE(window.scrollForDrawView(), nullptr);
    EXPECT_EQ(window.drawingView()->size(), QSize(780, 2000));
    EXPECT_EQ(fakeWeb->visibleOrigin(), QPointF(0, 300));
    ASSERT_TRUE(processEventsUntil(
        [&] { return window.scrollForDrawView()->geometry() == fakeWeb->widget()->geometry(); }));
    ASSERT_NE(window.pointerView(), nullptr);
    EXPECT_EQ(window.pointerView()->parentWidget(), fakeWeb->widget());
    // This window is not the operator, so it does not track the mouse.
    EXPECT_FALSE(window.hasMouseMoveMonitor());

    // A page document follows: the overlays move onto its picture.
    showPage(window, QSize(400, 300), 100);
    // Over a page picture there is no scroll view for drawing; both overlays become children of
    // the image view.
    EXPECT_EQ(window.scrollForDrawView(), nullptr);
    ASSERT_NE(window.drawingView(), nullptr);
    EXPECT_EQ(window.drawingView()->parentWidget(), window.imageView());
    ASSERT_NE(window.pointerView(), nullptr);
    EXPECT_EQ(window.pointerView()->parentWidget(), window.imageView());
    // And back to a web page, with the pointer over the web view again.
    window.loadWebPage(true, "http://web.example/", false);
    ASSERT_NE(window.pointerView(), nullptr);
    EXPECT_EQ(window.pointerView()->parentWidget(), fakeWeb->widget());
    ASSERT_NE(window.scrollForDrawView(), nullptr);
}

TEST_F(DocShareToolsTest, AReceivedScrollMovesTheDrawingLayerWithTheWebPage) {
    data.setIsDrawingOn(true);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    ASSERT_NE(window.scrollForDrawView(), nullptr);
    // x = -1 leaves the horizontal scroll where it was, so only the vertical offset moves to 600.
    notificator.requestChangeScrollPointNotification(QPointF(-1, 600));
    ASSERT_TRUE(processEventsUntil([&] { return fakeWeb->visibleOrigin() == QPointF(0, 600); }));
    EXPECT_EQ(window.scrollForDrawView()->documentVisibleRect().topLeft(), QPointF(0, 600));
    // A stroke received at page y 650 lies 50 points below the visible top of the layer.
    data.appendDrawData(QVariantMap{{"Width", "5"},
                                    {"Color", "0, 0, 255"},
                                    {"Scroll", "0, 600"},
                                    {"Pos00000", "20, 650"},
                                    {"Pos00001", "200, 650"}});
    // The stroke carries the scroll it was drawn at, and the notice carries the sender's scroll.
    notificator.requestChangeDrawDataNotification(data.drawDataArray(), QPointF(0, 600));
    ASSERT_TRUE(processEventsUntil([&] { return window.drawingView()->strokes().size() == 1; }));
    QApplication::processEvents();
    const QImage shot = window.scrollForDrawView()->viewport()->grab().toImage();
    // The grab is of the viewport, so the point is relative to the visible top: 650 - 600 = 50,
    // with x 100 on the line that runs from 20 to 200.
    EXPECT_EQ(shot.pixelColor(100, 50), QColor(0, 0, 255));
}

TEST_F(DocShareToolsTest, ThePointerKeepsItsPlaceOnAWebPageScrolledUnderIt) {
    data.setIsPointerOn(true);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    ASSERT_NE(window.pointerView(), nullptr);
    // Page point (300, 700) with the operator scrolled to (0, 600) puts the icon at 700 - 600 =
    // 100 in the visible area, and the web view is scrolled to match.
    notificator.requestChangePointerOriginNotification(QPointF(300, 700), QPointF(0, 600));
    ASSERT_TRUE(
        processEventsUntil([&] { return window.pointerView()->pointerLayer()->pos() == QPoint(300, 100); }));
    EXPECT_EQ(fakeWeb->visibleOrigin(), QPointF(0, 600));
    // The follower scrolls by itself: the icon stays on the same point of the page.
    fakeWeb->origin = QPointF(0, 650);
    fakeWeb->delegate->didChangeWebViewBounds();
    EXPECT_EQ(window.pointerView()->pointerLayer()->pos(), QPoint(300, 50));
}

TEST_F(DocShareToolsTest, TheOperatorChangeSwapsMouseTrackingAndThePointerView) {
    data.setIsPointerOn(true);
    data.setIsStarted(true);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    ASSERT_NE(window.pointerView(), nullptr);
    EXPECT_FALSE(window.hasMouseMoveMonitor());
    // Each operator notice changes only the local operation right in the data; the user info
    // passed with it is not checked here.
    const auto operatorIs = [&](bool here) {
        data.setHasOperationRight(here);
        notificator.requestChangeOperatorNotification(std::make_shared<UserInfo>("u", "U", "S0"));
        processEventsFor(20);
    };
    operatorIs(true);
    // On becoming the operator, the window tracks the mouse and drops its pointer overlay.
    // Becoming a follower again restores the overlay and stops tracking.
    EXPECT_TRUE(window.hasMouseMoveMonitor());
    EXPECT_EQ(window.pointerView(), nullptr);
    operatorIs(false);
    EXPECT_FALSE(window.hasMouseMoveMonitor());
    EXPECT_NE(window.pointerView(), nullptr);
}

TEST_F(DocShareToolsTest, TheEmbeddedViewFollowsTheSizeAndAsksForItWhenShown) {
    data.setIsDrawingOn(true);
    data.setIsStarted(true);
    auto view = std::make_unique<DocShareViewController>(params());
    QWidget* root = view->rootView();
    root->resize(1000, 700);
    // Shown as a follower with drawing on: it asks the operator for the size.
    root->show();
    ASSERT_TRUE(processEventsUntil([&] { return root->isVisible(); }));
    // Exactly one size request goes out when the view is first shown.
    EXPECT_EQ(std::count(manager.calls.begin(), manager.calls.end(), "requestDocSize"), 1);
    ASSERT_NE(view->scrollForDrawView(), nullptr);
    // A narrower operator pins the web view's width; the layer follows its frame.
    notificator.requestChangeDocSizeNotification(QSizeF(800, 600));
    ASSERT_TRUE(processEventsUntil([&] { return fakeWeb->widget()->width() == 800; }));
    ASSERT_TRUE(processEventsUntil(
        [&] { return view->scrollForDrawView()->geometry() == fakeWeb->widget()->geometry(); }));
    // Drawing off: the web view takes the view's width again.
    data.setIsDrawingOn(false);
    notificator.requestChangePaintModeNotification(false);
    // With drawing off, the pin is released and the scroll view for drawing is removed.
    ASSERT_TRUE(processEventsUntil([&] { return fakeWeb->widget()->width() == 1000; }));
    EXPECT_EQ(view->scrollForDrawView(), nullptr);
}

// The chosen tool and the fit mode show by their images.
TEST_F(DocShareToolsTest, TheChosenToolAndFitModeShowByTheirImages) {
    // Both images are brought to one pixel format before comparing them, so that only their pixels
    // decide. The failure message names the button and the image expected.
    const auto shows = [](QToolButton* button, const char* name) {
        const auto path = MainBundle::pathForResource(QString::fromLatin1(name), "png");
        if (!path) return ::testing::AssertionFailure() << "no image " << name;
        const QImage want = QImage(*path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage shown =
            button->icon().pixmap(want.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (shown != want)
            return ::testing::AssertionFailure() << button->objectName().toStdString() << " not " << name;
        return ::testing::AssertionSuccess();
    };
    data.setHasOperationRight(true);
    data.setIsStarted(true);
    DocShareWindowController window(params());
    window.window()->resize(900, 700);
    window.showWindow();
    QToolButton* pen = window.footerButton("id_docshare_draw_tool_pen");
    QToolButton* eraser = window.footerButton("id_docshare_draw_tool_eraser");
    EXPECT_TRUE(shows(pen, "pen"));
    EXPECT_TRUE(shows(eraser, "eraser"));
    // Turning drawing on marks the pen as chosen; choosing the eraser then swaps the two marks.
    // The last click turns drawing off again.
    window.onClickDrawButton();
    EXPECT_TRUE(shows(pen, "pen_select"));
    EXPECT_TRUE(shows(eraser, "eraser"));
    window.onClickDrawToolItem("id_docshare_draw_tool_eraser");
    EXPECT_TRUE(shows(pen, "pen"));
    EXPECT_TRUE(shows(eraser, "eraser_select"));
    window.onClickDrawButton();

    showPage(window, QSize(400, 300), 100);
    QToolButton* width = window.imageToolButton("id_docshare_image_tool_adjust_width");
    QToolButton* whole = window.imageToolButton("id_docshare_image_tool_fit_window");
    // Fit mode 1 marks the adjust-width button and mode 2 the fit-window button; each time the
    // other button shows its plain image.
    window.changeImageDispMode(1);
    EXPECT_TRUE(shows(width, "setwidth_select"));
    EXPECT_TRUE(shows(whole, "setsize"));
    window.changeImageDispMode(2);
    EXPECT_TRUE(shows(width, "setwidth"));
    EXPECT_TRUE(shows(whole, "setsize_select"));
}

// Counts the times a widget is hidden.
class HideCounter : public QObject {
public:
    int hides = 0;

protected:
    // Returning false lets every event go on to the widget, so the counter only watches.
    bool eventFilter(QObject*, QEvent* event) override {
        hides += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

TEST_F(DocShareToolsTest, TheWindowIsResizableOnlyWithBothModesOff) {
    data.setHasOperationRight(true);
    data.setIsStarted(true);
    DocShareWindowController window(params());
    // The window may be resized only while the pointer and drawing modes are both off; each click
    // toggles one mode.
    auto resizable = [&] { return (window.window()->styleMask() & WindowStyleResizable) != 0; };
    ASSERT_TRUE(resizable());
    // The shown window keeps its place on the screen while its resize button
    // comes and goes: it is never hidden and shown anew.
    window.showWindow();
    // The native window handle is kept so the test can check that flag changes keep the same
    // native window and do not hide it.
    const QWindow* shown = window.window()->windowHandle();
    HideCounter counter;
    window.window()->installEventFilter(&counter);
    manager.calls.clear();
    window.onClickPointerButton();
    EXPECT_FALSE(resizable());
    window.onClickDrawButton();
    EXPECT_FALSE(resizable());
    window.onClickPointerButton();  // pointer off, drawing still on
    EXPECT_FALSE(resizable());
    window.onClickDrawButton();
    EXPECT_TRUE(resizable());
    // Each toggle is also reported to the manager, with 1 for on and 0 for off.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"changePointerMode 1", "changeDrawingMode 1",
                                                       "changePointerMode 0", "changeDrawingMode 0"}));
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_EQ(window.window()->windowHandle(), shown);
    EXPECT_TRUE(window.window()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(shown->flags() & Qt::WindowMaximizeButtonHint);
    // Drawing on also removes the maximize hint, from both the widget's flags and the native
    // window's. Drawing is then turned off again.
    window.onClickDrawButton();
    EXPECT_FALSE(window.window()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(shown->flags() & Qt::WindowMaximizeButtonHint);
    window.onClickDrawButton();
    window.window()->removeEventFilter(&counter);

    // The view asks its conference window the same way.
    ResizeRecorder recorder;
    auto view = std::make_unique<DocShareViewController>(params());
    // The view reports to the recorder rather than styling a window itself. The data flags are set
    // between calls as a follower's would be, and four mode changes give three reports, ending
    // with resizable once both modes are off.
    view->setViewAction(&recorder);
    view->changeDrawingMode(true);
    view->changePointerMode(true);
    data.setIsPointerOn(true);
    data.setIsDrawingOn(true);
    view->changePointerMode(false);
    data.setIsPointerOn(false);
    data.setIsDrawingOn(false);
    view->changeDrawingMode(false);
    EXPECT_EQ(recorder.calls, (std::vector<bool>{false, false, true}));
}

}  // namespace
