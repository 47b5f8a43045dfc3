// The pointer and drawing tools of the document-sharing window and view: the
// two modes, pen and eraser with their widths and colour, the operator's
// mouse monitor, and the placing of received pointers and strokes.
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QScrollBar>

#include "docshare/DSDrawGeometry.h"
#include "docshare/DocShareController.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "services/LogFileManager.h"

namespace {

// The six ids name footer buttons: connectDrawTools looks each one up with footerButton, and
// onClickDrawToolItem picks its action by comparing the id. The width menu reads its id from the
// sender's objectName, so the width buttons must carry these names as object names.
const QString kPen = QStringLiteral("id_docshare_draw_tool_pen");
const QString kPenWidth = QStringLiteral("id_docshare_draw_tool_pen_width");
const QString kPenColor = QStringLiteral("id_docshare_draw_tool_pen_color");
const QString kEraser = QStringLiteral("id_docshare_draw_tool_eraser");
const QString kEraserWidth = QStringLiteral("id_docshare_draw_tool_eraser_width");
const QString kClear = QStringLiteral("id_docshare_draw_tool_clear");

const char* const kWidths[] = {"1", "2", "3", "5", "7", "10"};

// The name is stored as the "imageName" property even when no resource is found; in that case the
// button keeps its old icon. A null button is ignored.
void setImage(QToolButton* button, const char* name) {
    if (!button) return;
    button->setProperty("imageName", QString::fromLatin1(name));
    if (const auto path = MainBundle::pathForResource(QString::fromLatin1(name), QStringLiteral("png")))
        button->setIcon(QIcon(*path));
}

// Sees every mouse movement of the application and hands it on; never consumes one.
class MouseMoveMonitor : public QObject {
public:
    // The filter is installed on the application object, so it sees moves over every widget and
    // window. handleMouseMove then keeps only moves made while this window is active.
    explicit MouseMoveMonitor(DocShareController* owner) : owner_(owner) { qApp->installEventFilter(this); }
    ~MouseMoveMonitor() override {
        // This check keeps the destructor from touching qApp once the application object is gone
        // during shutdown.
        if (qApp) qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // It passes the cursor's global position, not the event's own position, and returns false
        // so the event still reaches its target.
        if (event->type() == QEvent::MouseMove) owner_->handleMouseMove(QCursor::pos());
        return false;
    }

private:
    // The owner is not owned; the controller holds the monitor in mMouseMoveMonitor and creates
    // and removes it there.
    DocShareController* owner_;
};

// There is one colour dialog for the whole process, and every controller uses it. The QPointer
// turns null once the dialog is deleted, and colorPanel then makes a new one.
QPointer<QColorDialog>& sharedColorPanel() {
    static QPointer<QColorDialog> panel;
    return panel;
}

}  // namespace

// Each lambda captures its id by value, so a click reports which tool it came from. Ids without a
// footer button are skipped.
void DocShareController::connectDrawTools() {
    for (const QString& id : {kPen, kPenWidth, kPenColor, kEraser, kEraserWidth, kClear})
        if (QToolButton* b = footerButton(id))
            connect(b, &QToolButton::clicked, this, [this, id] { onClickDrawToolItem(id); });
    connect(pointerButton_, &QToolButton::clicked, this, [this] { onClickPointerButton(); });
    connect(drawButton_, &QToolButton::clicked, this, [this] { onClickDrawButton(); });
    connect(forceDisplayButton_, &QToolButton::clicked, this, [this] { onClickForceDisplayButton(); });
}

// Pointer moves are sent only while this window is the active one.
bool DocShareController::isKeyWindow() const {
    return root_ && root_->window() && root_->window()->isActiveWindow();
}

// This maps a point from the shared size to this web document's size, and only in the isViewTwin
// case. For example, with a shared width of 1000 and a document width of 1500, x = 200 becomes
// 300. A shared size that is zero or negative returns the point unchanged instead of dividing by
// it.
QPointF DocShareController::webScaled(QPointF point) const {
    if (!isViewTwin()) return point;
    const QSizeF doc = webPageView_->documentSize();
    const QSizeF shared = mDocShareData->sharedSize();
    if (shared.width() <= 0 || shared.height() <= 0) return point;
    return QPointF(point.x() * doc.width() / shared.width(), point.y() * doc.height() / shared.height());
}

// ---- Buttons ----

void DocShareController::onClickPointerButton() {
    log("[DocShare]Pointer button was clicked.");
    // The click toggles the stored state. Shared size, zoom range and scroll point are stored
    // before changePointerMode and the delegate run, so both see current values.
    const bool on = !mDocShareData->isPointerOn();
    mDocShareData->setIsPointerOn(on);
    mDocShareData->setSharedSize(currentSharedSize());
    if (mDispMode == 1) {
        mDocShareData->setZoomRange(scaleRange_);
        QPointF origin = pictureOrigin();
        // In image mode with isViewTwin, the stored origin is moved 30 to the right.
        if (isViewTwin()) origin.rx() += 30;
        mDocShareData->setScrollPoint(origin);
    } else {
        // In web mode the scroll point is the web page's visible origin.
        mDocShareData->setScrollPoint(webPageView_->visibleOrigin());
    }
    changePointerMode(on);
    if (delegate_) delegate_->changePointerMode(on);
}

void DocShareController::onClickDrawButton() {
    // The log names the action being taken, so "Stop" means drawing was on.
    const bool wasOn = mDocShareData->isDrawingOn();
    LogFileManager::write(QStringLiteral("[DocShare]Draw button was clicked(%1).")
                              .arg(wasOn ? QStringLiteral("Stop") : QStringLiteral("Start")),
                          2, false);
    const bool on = !wasOn;
    mDocShareData->setIsDrawingOn(on);
    // Drawable is set together with drawing on, so changeCursorImage lets the local user draw at
    // once.
    mDocShareData->setIsDrawable(on);
    mDocShareData->setSharedSize(currentSharedSize());
    if (mDispMode == 1) {
        mDocShareData->setZoomRange(scaleRange_);
        QPointF origin = pictureOrigin();
        if (isViewTwin()) origin.rx() += 30;
        mDocShareData->setScrollPoint(origin);
    } else {
        mDocShareData->setScrollPoint(webPageView_->visibleOrigin());
    }
    changeDrawingMode(on);
    if (delegate_) delegate_->changeDrawingMode(on);
}

void DocShareController::onClickForceDisplayButton() {
    log("[DocShare]Force display button was clicked.");
    if (delegate_) delegate_->forceDisplay();
}

// The pen is tool 0 and the eraser is tool 1 in mDrawMode. Clear tells the delegate first, then
// empties the stored strokes and the visible layer.
void DocShareController::onClickDrawToolItem(const QString& id) {
    if (id == kPen) {
        log("[DocShare]Pen button was clicked.");
        changeDrawingTool(0);
    } else if (id == kEraser) {
        log("[DocShare]Eraser button was clicked.");
        changeDrawingTool(1);
    } else if (id == kPenWidth || id == kEraserWidth) {
        // The width menu is anchored at the clicked button; the returned menu is not kept here.
        createSettingLineWidthMenu(footerButton(id));
    } else if (id == kPenColor) {
        switchDispColorPanel(true);
    } else if (id == kClear) {
        log("[DocShare]Clear button was clicked.");
        if (delegate_) delegate_->clearDrawing();
        mDocShareData->clearDrawDataArray();
        if (mDrawingView) mDrawingView->clear();
    }
}

// ---- Modes ----

void DocShareController::changePointerMode(bool on) {
    // The window cannot be resized while either mode is on, so turning the pointer off allows
    // resizing again only when drawing is also off.
    if (on) {
        setImage(pointerButton_, "pointer_select");
        setWindowResizable(false);
    } else {
        setImage(pointerButton_, "pointer");
        if (!mDocShareData->isDrawingOn()) setWindowResizable(true);
        removePointerView();
        removeMouseMoveMonitor();
    }
    // layOverlays brings the pointer overlay and the mouse monitor in line with the new state.
    layOverlays();
    if (pointerButton_) pointerButton_->setChecked(on);
    // The image operation tools exist only in image mode.
    if (mDispMode == 1) setImageOperationTool();
}

void DocShareController::changeDrawingMode(bool on) {
    if (on) {
        setWindowResizable(false);
    } else {
        if (!mDocShareData->isPointerOn()) setWindowResizable(true);
        removeDrawView();
        switchDispColorPanel(false);
    }
    layOverlays();
    updateToolBar();
    setFooterTool();
    if (mDispMode == 1) setImageOperationTool();
}

void DocShareController::changeDrawingTool(long tool) {
    // Choosing the current tool again does nothing; choosing the eraser hides the colour panel,
    // since colour applies only to the pen.
    if (tool == mDrawMode) return;
    mDrawMode = tool;
    if (tool == 1) switchDispColorPanel(false);
    changeCursorImage();
    setFooterTool();
}

void DocShareController::changeCursorImage() {
    if (!mDrawingView) return;
    // The layer takes strokes only when drawing is both on and drawable; otherwise it is set to
    // NoDrawing.
    if (!(mDocShareData->isDrawingOn() && mDocShareData->isDrawable())) {
        mDrawingView->changeDrawingMode(DSDrawingView::NoDrawing);
        return;
    }
    mDrawingView->changeDrawingMode(mDrawMode == 0 ? DSDrawingView::Pen : DSDrawingView::Eraser);
}

// ---- Overlays ----

QRectF DocShareController::pageOverlayFrame() const {
    // This centres the shown picture in the image view. With a view of 800×600 and a shown size of
    // 400×300, the frame is (200, 150, 400, 300).
    const QSizeF view(mImageView->size());
    const QSizeF shown = mImageView->displaySize();
    return QRectF((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2, shown.width(),
                  shown.height());
}

// Both views must exist in either mode. Image mode needs a loaded picture with a non-empty shown
// size, web mode always counts as shown, and any other mode never does.
bool DocShareController::isOverlayPageShown() const {
    if (!webPageView_ || !mImageView) return false;
    if (mDispMode == 1) return !mContentImage.isNull() && !mImageView->displaySize().isEmpty();
    return mDispMode == 0;
}

// The key names the page an overlay was made for: the picture's cache key, or the page URL. When
// it changes, the overlays are rebuilt rather than reframed.
QString DocShareController::overlayPageKey() const {
    if (mDispMode == 1) return QStringLiteral("page:%1").arg(mContentImage.cacheKey());
    return QStringLiteral("web:") + (webPageView_ ? webPageView_->url() : QString());
}

void DocShareController::layOverlays() {
    if (!webPageView_ || !root_) return;
    const bool op = mDocShareData->hasOperationRight();
    const bool drawing = mDocShareData->isDrawingOn();
    const bool pointer = mDocShareData->isPointerOn();
    const bool shown = isOverlayPageShown();
    const QString page = overlayPageKey();

    // An existing layer is only reframed when it is of the same kind (a scroll wrapper exists only
    // in web mode) and was made for the same page; otherwise a new one is built.
    if (drawing && shown) {
        const bool sameKind = (mDispMode == 0) == bool(mScrollForDrawView);
        if (mDrawingView && sameKind && drawViewPage_ == page)
            reframeDrawView();
        else
            createDrawView();
    } else {
        removeDrawView();
    }

    // Only a side without the operation right shows the received pointer; the side with it gets
    // the mouse monitor, which sends its moves instead.
    if (pointer && !op && shown) {
        if (mPointerView && pointerViewPage_ == page)
            reframePointerView();
        else
            createPointerView();
    } else {
        removePointerView();
    }

    if (pointer && op) {
        if (!mMouseMoveMonitor) setMouseMoveMonitor();
    } else {
        removeMouseMoveMonitor();
    }
    // The web view's width is released only when neither mode is on.
    if (!pointer && !drawing) releaseWebViewWidth();
}

// The layer's own coordinates are page pixels: its zoom is the shown page's scale.
static double shownZoomPercent(QSizeF shown, QSizeF content) {
    // For example, a shown width of 600 over a content width of 1200 gives 50. A content width of
    // zero gives 100.
    return content.width() > 0 ? shown.width() / content.width() * 100.0 : 100.0;
}

void DocShareController::reframeDrawView() {
    if (mDispMode == 1) {
        // In image mode the layer follows the centred frame, the picture size and the current
        // zoom.
        mDrawingView->setGeometry(pageOverlayFrame().toRect());
        mDrawingView->setContentSize(QSizeF(mContentImage.size()));
        mDrawingView->setZoomRate(shownZoomPercent(mImageView->displaySize(), QSizeF(mContentImage.size())));
    } else if (mScrollForDrawView) {
        // In web mode the layer spans the whole document and the wrapper covers the web widget;
        // each is set only when it has changed.
        const QSizeF doc = webPageView_->documentSize();
        if (mDrawingView->size() != doc.toSize()) mDrawingView->resize(doc.toSize());
        const QRect frame = webPageView_->widget()->geometry();
        if (mScrollForDrawView->geometry() != frame) mScrollForDrawView->setGeometry(frame);
    }
}

void DocShareController::reframePointerView() {
    // The frame is the centred page in image mode and the whole web widget otherwise.
    const QRect frame = mDispMode == 1 ? pageOverlayFrame().toRect() : webPageView_->widget()->rect();
    if (mPointerView->geometry() != frame) mPointerView->setGeometry(frame);
    placePointerIcon();
}

void DocShareController::placePointerIcon() {
    // Nothing is placed until a pointer has been received.
    if (!mPointerView || !receivedPointer_) return;
    if (mDispMode == 1) {
        if (mContentImage.isNull()) return;
        // The received point is in picture pixels, and displayedPointer turns it into the shown
        // picture's coordinates.
        mPointerView->setLayerPosition(DSDrawGeometry::displayedPointer(
            *receivedPointer_, mImageView->displaySize(), QSizeF(mContentImage.size())));
    } else if (mDispMode == 0) {
        // In web mode the point is scaled to this document, then made relative to the visible
        // origin, because the overlay covers only the visible part.
        mPointerView->setLayerPosition(webScaled(*receivedPointer_) - webPageView_->visibleOrigin());
    }
}

void DocShareController::createPointerView() {
    removePointerView();
    auto* overlay = new PointerView();
    const auto path = MainBundle::pathForResource(QStringLiteral("point_c"), QStringLiteral("png"));
    const QImage icon = path ? QImage(*path) : QImage();
    // A missing icon falls back to a 24×24 frame.
    const QSizeF iconSize = icon.isNull() ? QSizeF(24, 24) : QSizeF(icon.size());
    if (mDispMode == 1) {
        overlay->setParent(mImageView);
        overlay->setGeometry(pageOverlayFrame().toRect());
    } else {
        // The web engine has no document view to add to: the overlay covers the
        // visible page and received points are placed relative to its visible origin.
        QWidget* web = webPageView_->widget();
        overlay->setParent(web);
        overlay->setGeometry(QRect(QPoint(0, 0), web->size()));
    }
    overlay->setDetail(icon, QRectF(QPointF(-1, -1), iconSize));
    overlay->show();
    overlay->raise();
    // mPointerView is guarded, so it turns null if its parent view deletes the overlay.
    mPointerView = overlay;
    // A pointer received for another page has no place on this one.
    if (pointerViewPage_ != overlayPageKey()) receivedPointer_.reset();
    // The page is recorded after the comparison above, so the next call compares against this
    // page.
    pointerViewPage_ = overlayPageKey();
}

void DocShareController::removePointerView() {
    // The overlay is deleted through the guarded pointer, and the pointer is then cleared, so a
    // second call does nothing.
    delete mPointerView.data();
    mPointerView = nullptr;
}

void DocShareController::setMouseMoveMonitor() {
    // Any earlier monitor is removed first, so at most one filter is installed.
    removeMouseMoveMonitor();
    mMouseMoveMonitor = std::make_unique<MouseMoveMonitor>(this);
}

void DocShareController::removeMouseMoveMonitor() {
    mMouseMoveMonitor.reset();
}

void DocShareController::handleMouseMove(QPoint globalPos) {
    if (!root_ || !isKeyWindow()) return;
    if (mDispMode == 1) {
        // Image mode needs the file image view to be visible.
        if (!fileImageView_ || !fileImageView_->isVisible()) return;
        const QPointF inImage = mImageView->mapFromGlobal(QPointF(globalPos));
        // The window takes moves over its page area; the embedded view takes
        // moves over the whole page picture, scrolled out of sight or not.
        if (isViewTwin()) {
            if (!QRectF(mImageView->rect()).contains(inImage)) return;
        } else if (!fileImageView_->rect().contains(fileImageView_->mapFromGlobal(globalPos))) {
            return;
        }
        // When pagePointerOrigin gives no origin, nothing is stored or sent.
        const auto origin = DSDrawGeometry::pagePointerOrigin(
            inImage, QSizeF(mImageView->size()), QSizeF(mContentImage.size()), mImageView->displaySize());
        if (!origin) return;
        mDocShareData->setPointerOrigin(*origin);
    } else {
        QWidget* web = webPageView_->widget();
        const QPoint inWeb = web->mapFromGlobal(globalPos);
        if (!web->rect().contains(inWeb)) return;
        // The web point is in widget coordinates; adding the visible origin makes it a document
        // coordinate, and it is not scaled.
        mDocShareData->setPointerOrigin(QPointF(inWeb) + webPageView_->visibleOrigin());
    }
    // The delegate is sent the stored origin.
    if (delegate_) delegate_->movePointer(mDocShareData->pointerOrigin());
}

void DocShareController::createDrawView() {
    removeDrawView();
    // The layer starts with the current tool from mDrawMode.
    const int mode = mDrawMode == 0 ? DSDrawingView::Pen : DSDrawingView::Eraser;
    if (mDispMode == 1) {
        // In image mode the layer is a child of mImageView and sits on the centred page frame.
        auto* layer = new DSDrawingView(pageOverlayFrame(), mDocShareData, mode, mImageView);
        layer->setDelegate(this);
        layer->setZoomRate(shownZoomPercent(mImageView->displaySize(), QSizeF(mContentImage.size())));
        layer->setContentSize(QSizeF(mContentImage.size()));
        layer->show();
        layer->raise();
        mDrawingView = layer;
    } else {
        QWidget* web = webPageView_->widget();
        const QSizeF doc = webPageView_->documentSize();
        // In web mode the layer is document-sized and lives in a scroll wrapper placed over the
        // web widget inside root_.
        auto* layer = new DSDrawingView(QRectF(QPointF(0, 0), doc), mDocShareData, mode);
        layer->setDelegate(this);
        auto* scroll = new ScrollForDrawView(QRectF(web->geometry()), layer, root_);
        scroll->setDelegate(this);
        scroll->show();
        scroll->raise();
        mDrawingView = layer;
        mScrollForDrawView = scroll;
        // The page and the wrapper are scrolled to the same stored point, so the strokes line up
        // with the page.
        webPageView_->scrollToPoint(mDocShareData->scrollPoint());
        scroll->scrollToPoint(mDocShareData->scrollPoint());
    }
    // The page is recorded so layOverlays can tell a reframe from a rebuild, and then the layer's
    // tool is set.
    drawViewPage_ = overlayPageKey();
    changeCursorImage();
}

void DocShareController::removeDrawView() {
    if (mScrollForDrawView) {
        delete mScrollForDrawView.data();  // takes the drawing layer with it
    } else {
        delete mDrawingView.data();
    }
    // Both guards are cleared, whichever branch deleted the layer.
    mScrollForDrawView = nullptr;
    mDrawingView = nullptr;
}

// ---- Width menu and colour panel ----

QMenu* DocShareController::createSettingLineWidthMenu(QToolButton* sender) {
    // The width that is currently in use gets the tick. A sender with an unknown id, or no sender,
    // compares against 3.
    const QString id = sender ? sender->objectName() : QString();
    const double current = id == kPenWidth      ? mDocShareData->penWidth()
                           : id == kEraserWidth ? mDocShareData->eraserWidth()
                                                : 3.0;
    // The old menu is deleted before a new one is built, so only one exists.
    delete widthMenu_.data();
    widthMenu_ = new QMenu(sender ? static_cast<QWidget*>(sender) : root_.data());
    widthMenu_->setObjectName(QStringLiteral("widthMenu"));
    int tag = 1;
    for (const char* width : kWidths) {
        QAction* item = widthMenu_->addAction(QString::fromLatin1(width));
        item->setObjectName(id);
        item->setData(tag);
        item->setCheckable(true);
        // An exact double comparison; widths stored from this list match it exactly.
        item->setChecked(QString::fromLatin1(width).toDouble() == current);
        // Each item passes its id and its one-based tag.
        connect(item, &QAction::triggered, this, [this, id, tag] { onSelectWidthItem(id, tag); });
        ++tag;
    }
    // The menu opens at the button's top-left corner and does not block.
    if (sender) widthMenu_->popup(sender->mapToGlobal(QPoint(0, 0)));
    return widthMenu_;
}

void DocShareController::onSelectWidthItem(const QString& id, int tag) {
    // Tags out of range, and ids other than the two width ids, change nothing.
    if (tag < 1 || tag > int(std::size(kWidths))) return;
    const double width = QString::fromLatin1(kWidths[tag - 1]).toDouble();
    if (id == kPenWidth)
        mDocShareData->setPenWidth(width);
    else if (id == kEraserWidth)
        mDocShareData->setEraserWidth(width);
}

QColorDialog* DocShareController::colorPanel() {
    QPointer<QColorDialog>& panel = sharedColorPanel();
    if (!panel) {
        // The dialog has no parent, no buttons, and is not deleted on close, so hiding it keeps it
        // for reuse.
        panel = new QColorDialog();
        panel->setObjectName(QStringLiteral("colorPanel"));
        panel->setOption(QColorDialog::NoButtons);
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return panel;
}

void DocShareController::switchDispColorPanel(bool show) {
    if (!show) {
        closeColorPanel();
        return;
    }
    QColorDialog* panel = colorPanel();
    if (!panel->isVisible()) {
        // Only on opening are old connections from this controller dropped and the colour seeded
        // from the stored pen colour, so reopening never connects twice.
        panel->disconnect(this);
        panel->setCurrentColor(QColor::fromRgbF(float(mDocShareData->penColorR()),
                                                float(mDocShareData->penColorG()),
                                                float(mDocShareData->penColorB()), 1.0f));
        connect(panel, &QColorDialog::currentColorChanged, this,
                [this](const QColor& c) { onSelectColor(c); });
    }
    panel->show();
    panel->raise();
}

void DocShareController::closeColorPanel() {
    QPointer<QColorDialog>& panel = sharedColorPanel();
    if (panel && panel->isVisible()) {
        // Only this controller's connections are dropped, because other controllers share the
        // dialog.
        panel->disconnect(this);
        panel->hide();
    }
}

void DocShareController::onSelectColor(const QColor& color) {
    // toRgb makes the F components RGB values whatever colour spec the dialog reports.
    const QColor rgb = color.toRgb();
    mDocShareData->setPenColorR(rgb.redF());
    mDocShareData->setPenColorG(rgb.greenF());
    mDocShareData->setPenColorB(rgb.blueF());
}

// ---- Received pointer and strokes ----

void DocShareController::didChangePointerMode(DSNotificatorDispatcher*, bool on) {
    // Remote mode changes update only the views; they neither toggle stored flags nor tell the
    // delegate.
    changePointerMode(on);
}

void DocShareController::didChangePaintMode(DSNotificatorDispatcher*, bool on) {
    changeDrawingMode(on);
}

void DocShareController::didChangePointerOrigin(DSNotificatorDispatcher*, const QPointF& origin,
                                                const QPointF& scroll) {
    if (mDispMode == 1) {
        if (mContentImage.isNull()) return;
        // A scroll with both coordinates negative is skipped; otherwise it is merged with the
        // current origin.
        if (!(scroll.x() < 0 && scroll.y() < 0))
            scrollPictureTo(DSDrawGeometry::mergeScroll(scroll, pictureOrigin()));
        const QPointF place =
            DSDrawGeometry::displayedPointer(origin, mImageView->displaySize(), QSizeF(mContentImage.size()));
        // The visible area is the current scroll origin plus the viewport size.
        const QRectF visible(pictureOrigin(), QSizeF(scrollArea_->viewport()->size()));
        // The pointer's place in the page view, margin included.
        const QPointF inView = place + QPointF(DSDrawGeometry::kPageMargin, DSDrawGeometry::kPageMargin);
        // The picture scrolls again only when scrollToShow gives a target.
        if (const auto to = DSDrawGeometry::scrollToShow(inView, visible)) scrollPictureTo(*to);
    } else {
        // In web mode the scroll is merged, then scaled to this document; the wrapper is scrolled
        // before the page.
        const QPointF sp = webScaled(DSDrawGeometry::mergeScroll(scroll, webPageView_->visibleOrigin()));
        if (mScrollForDrawView) mScrollForDrawView->scrollToPoint(sp);
        webPageView_->scrollToPoint(sp);
    }
    // The point is stored so placePointerIcon and later reframes can place it.
    receivedPointer_ = origin;
    // After the scrolling of the same message.
    mainQueue().async(this, [this] { placePointerIcon(); });
}

void DocShareController::didChangeDrawData(DSNotificatorDispatcher*, const QList<QVariantMap>& data,
                                           const QPointF& scroll) {
    // The scroll rule is the same as for a received pointer, but in web mode only the wrapper is
    // scrolled, not the page.
    if (mDispMode == 1) {
        if (!(scroll.x() < 0 && scroll.y() < 0))
            scrollPictureTo(DSDrawGeometry::mergeScroll(scroll, pictureOrigin()));
    } else {
        const QPointF sp = webScaled(DSDrawGeometry::mergeScroll(scroll, webPageView_->visibleOrigin()));
        if (mScrollForDrawView) mScrollForDrawView->scrollToPoint(sp);
    }
    // Each notice carries the list as it was when its stroke arrived: its last
    // entry is that stroke, so strokes that arrive between two redraws all show.
    if (mDrawingView && !data.isEmpty()) mDrawingView->drawData(data.last());
}

// Only the layer is cleared here; the stored strokes are not touched.
void DocShareController::didClearDrawData(DSNotificatorDispatcher*) {
    if (mDrawingView) mDrawingView->clear();
}

void DocShareController::didChangeDrawable(DSNotificatorDispatcher*, bool) {
    // This reacts only while drawing is on and isDrawAll holds.
    if (mDocShareData->isDrawingOn() && mDocShareData->isDrawAll()) {
        changeCursorImage();
        setFooterTool();
    }
}

void DocShareController::onDrawingData() {
    // The delegate is sent the current tool, 0 for pen or 1 for eraser.
    if (delegate_) delegate_->drawData(int(mDrawMode));
}

void DocShareController::scrollByUpdate(QPointF point) {
    // This applies only while drawing on a loaded picture in image mode with a layer.
    if (!mDocShareData->isDrawingOn() || mDispMode != 1 || mContentImage.isNull() || !mDrawingView) return;
    // The layer's own coordinates times its zoom are the shown picture's.
    const QPointF shown = point * mDrawingView->zoomFactor() +
                          QPointF(DSDrawGeometry::kPageMargin, DSDrawGeometry::kPageMargin);
    // The visible area is the current scroll origin plus the viewport size; scrollToShow gives a
    // target only when the point must be brought into view.
    const QRectF visible(pictureOrigin(), QSizeF(scrollArea_->viewport()->size()));
    if (const auto to = DSDrawGeometry::scrollToShow(shown, visible)) scrollPictureTo(*to);
}

void DocShareController::onScrollPoint(QPointF origin) {
    // The local page always scrolls; the point is stored and sent on only when this side has the
    // operation right and drawing is on.
    webPageView_->scrollToPoint(origin);
    if (mDocShareData->hasOperationRight() && mDocShareData->isDrawingOn()) {
        mDocShareData->setScrollPoint(origin);
        if (delegate_) delegate_->changeScrollPoint(origin);
    }
}
