// The video area's arrangement: the webinar's panes and waiting picture, the
// seminar's base box with the own tile in its corner, grid membership, and
// the window's growth when a grid no longer fits. The geometry is
// VideoAreaArrangement's; this file applies it to the views.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

#include "conference/MainViewController.h"
#include "conference/VideoAreaArrangement.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "ui/DummyView.h"

namespace {

// These masks decide how each pane follows later resizes of the area once setFrame has placed it.
// The left pane stretches in both directions with the area. The right pane stretches only in
// height, and the bottom pane keeps fixed margins.
constexpr unsigned kLeftPaneMask =
    ViewWidthSizable | ViewMinYMargin | ViewHeightSizable | ViewMaxYMargin;  // 58
constexpr unsigned kRightPaneMask =
    ViewMinXMargin | ViewMaxXMargin | ViewMinYMargin | ViewHeightSizable | ViewMaxYMargin;              // 61
constexpr unsigned kBottomPaneMask = ViewMinXMargin | ViewMaxXMargin | ViewHeightSizable;               // 21
constexpr unsigned kFixedSizeMask = ViewMinXMargin | ViewMaxXMargin | ViewMinYMargin | ViewMaxYMargin;  // 45
constexpr unsigned kAllFlexibleMask = 63;
// This is the side of the small square buttons and of their icons; the buttons are made at the
// origin and moved by their callers.
constexpr double kSmallButton = 20;
constexpr int kSeminarListButtonTag = 1000;
constexpr double kWaitingFontSize = 40;

// Gives an empty pixmap when the bundle has no PNG of that name, so callers test isNull or simply
// show nothing.
QPixmap resourceImage(const QString& name) {
    const auto path = MainBundle::pathForResource(name, QStringLiteral("png"));
    return path ? QPixmap(*path) : QPixmap();
}

// The picture is scaled to fit the 20×20 square with its aspect kept; for example, 40×30 becomes
// 20×15.
QIcon smallIcon(const QString& name) {
    const QPixmap pixmap = resourceImage(name);
    if (pixmap.isNull()) return QIcon();
    return QIcon(
        pixmap.scaled(int(kSmallButton), int(kSmallButton), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The button is checkable, starts unchecked and has no parent; the caller adds it to a view. The
// "image" property records which resource it shows, and setImageHiddenVideoViewBtn keeps it
// current.
QPushButton* makeSmallButton(const QString& objectName, const QString& image, const QString& tooltip) {
    auto* button = new QPushButton();
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(false);
    button->setIcon(smallIcon(image));
    button->setIconSize(QSize(int(kSmallButton), int(kSmallButton)));
    button->setProperty("image", image);
    button->setToolTip(tooltip);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    View::setFrameOf(button, QRectF(0, 0, kSmallButton, kSmallButton));
    return button;
}

// The pane has an empty frame and no parent; the make…View methods add it to the root view and
// then set its frame.
View* makePane(const QString& objectName, unsigned mask) {
    auto* pane = new View(QRectF(), nullptr);
    pane->setObjectName(objectName);
    pane->setAutoresizingMask(mask);
    return pane;
}

// The content fills the pane's bounds; a null content leaves the pane empty.
void placeContent(View* pane, QWidget* content) {
    if (content == nullptr) return;
    pane->addSubview(content);
    View::setFrameOf(content, pane->bounds());
    content->update();
}

}  // namespace

// --- webinar panes ------------------------------------------------------------

void MainViewController::removeSubview(QWidget* view) {
    // Only direct children are detached. Because they are unparented, they survive the pane's
    // deletion, so the same content widget can be placed again by a later layout.
    if (view == nullptr) return;
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
}

// Always answers null so callers clear their field in one statement, as in `mBottomViewForWebinar
// = deleteWebinarView(mBottomViewForWebinar)`.
View* MainViewController::deleteWebinarView(View* pane) {
    if (pane == nullptr) return nullptr;
    removeSubview(pane);
    pane->setParent(nullptr);
    delete pane;
    return nullptr;
}

// An existing pane is reused. Its old content is detached before the new content fills it, and its
// frame comes from the arrangement with half the webinar's default width and the screen's visible
// height.
void MainViewController::makeLeftView(bool alone, QWidget* content) {
    if (view_ == nullptr) return;
    if (mLeftViewForWebinar == nullptr) {
        mLeftViewForWebinar = makePane(QStringLiteral("webinarLeftPane"), kLeftPaneMask);
        view_->addSubview(mLeftViewForWebinar);
    }
    removeSubview(mLeftViewForWebinar);
    const QSizeF area = view_->frame().size();
    const auto panes = VideoAreaArrangement::webinarPanes(
        area, mWebinarDefaultViewSize.width() / 2, Window::mainScreenVisibleFrame().height(), !alone, false);
    mLeftViewForWebinar->setFrame(panes.left);
    placeContent(mLeftViewForWebinar, content);
}

void MainViewController::makeRightView(bool alone, QWidget* content) {
    if (view_ == nullptr) return;
    if (mRightViewForWebinar == nullptr) {
        mRightViewForWebinar = makePane(QStringLiteral("webinarRightPane"), kRightPaneMask);
        view_->addSubview(mRightViewForWebinar);
    }
    mRightViewForWebinar->setAutoresizingMask(kRightPaneMask);
    removeSubview(mRightViewForWebinar);
    const auto panes =
        VideoAreaArrangement::webinarPanes(view_->frame().size(), mWebinarDefaultViewSize.width() / 2,
                                           Window::mainScreenVisibleFrame().height(), true, !alone);
    mRightViewForWebinar->setFrame(*panes.right);
    placeContent(mRightViewForWebinar, content);
}

// The pane is a strip of half the default width at the right edge. Alone it has the area's full
// height; otherwise it stops below the right pane. For example, an area of 1000×600, a default
// width of 800 and a right pane 250 high give (600, 0, 400, 350), since the origin is at the
// bottom.
void MainViewController::makeBottomView(bool alone, QWidget* textBox) {
    if (view_ == nullptr) return;
    const bool created = mBottomViewForWebinar == nullptr;
    if (created) {
        mBottomViewForWebinar = makePane(QStringLiteral("webinarBottomPane"), kBottomPaneMask);
        view_->addSubview(mBottomViewForWebinar);
    }
    const double rightHeight = mRightViewForWebinar != nullptr ? mRightViewForWebinar->frame().height() : 0;
    const QSizeF area = view_->frame().size();
    const double half = mWebinarDefaultViewSize.width() / 2;
    mBottomViewForWebinar->setFrame(alone
                                        ? QRectF(area.width() - half, 0, half, area.height())
                                        : QRectF(area.width() - half, 0, half, area.height() - rightHeight));
    // Once a right pane exists, the bottom pane keeps fixed margins instead of stretching in
    // height under it.
    if (mRightViewForWebinar != nullptr) mBottomViewForWebinar->setAutoresizingMask(kFixedSizeMask);
    // An existing pane keeps the text box it holds.
    if (created) placeContent(mBottomViewForWebinar, textBox);
}

// The order matters. In the first branch the right pane is framed before the bottom one, whose
// height is derived from the right pane's current height. In the bottom-only branch the right pane
// is deleted first, so no stale right pane can shorten the bottom one.
void MainViewController::setMainViewLayout(QWidget* left, QWidget* right, QWidget* bottom) {
    if (right != nullptr && bottom != nullptr) {
        makeLeftView(false, left);
        makeRightView(false, right);
        makeBottomView(false, bottom);
    } else if (right != nullptr) {
        mBottomViewForWebinar = deleteWebinarView(mBottomViewForWebinar);
        makeLeftView(false, left);
        makeRightView(true, right);
    } else if (bottom != nullptr) {
        makeLeftView(false, left);
        mRightViewForWebinar = deleteWebinarView(mRightViewForWebinar);
        makeBottomView(true, bottom);
    } else {
        makeLeftView(true, left);
        mRightViewForWebinar = deleteWebinarView(mRightViewForWebinar);
        mBottomViewForWebinar = deleteWebinarView(mBottomViewForWebinar);
    }
    // The participants' grid is shown only when it is one of the widgets handed in as a pane's
    // content.
    if (mClientView != nullptr) {
        const QWidget* grid = mClientView;
        if (grid == left || grid == right || grid == bottom) {
            mClientView->show();
        } else {
            // Popped-out tiles come back first: a hidden grid keeps no slots
            // for them, and one shown again would leave them over the others.
            popupAllVideo(false);
            mClientView->hide();
        }
    }
    // Any layout placed here removes the waiting picture of a webinar that has not started.
    if (mNotStartWebinarView != nullptr) makeNotStartWebinarView(false);
}

// A false argument deletes the picture if there is one. A true argument builds it once and does
// nothing while a picture exists or before the root view is loaded.
void MainViewController::makeNotStartWebinarView(bool show) {
    if (!show) {
        if (mNotStartWebinarView == nullptr) return;
        View* picture = mNotStartWebinarView;
        mNotStartWebinarView = nullptr;
        picture->setParent(nullptr);
        delete picture;
        return;
    }
    if (mNotStartWebinarView != nullptr || view_ == nullptr) return;
    // The area's own bounds: the picture covers the area exactly.
    const QSizeF area = view_->frame().size();
    auto* picture = new View(QRectF(QPointF(0, 0), area), nullptr);
    picture->setObjectName(QStringLiteral("notStartWebinarView"));
    picture->setAutoresizingMask(kAllFlexibleMask);
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
    picture->setPalette(palette);

    // A missing resource gives an empty pixmap, whose height of 0 is what the text frame is then
    // computed from.
    const QPixmap image = resourceImage(QStringLiteral("wait_man"));
    auto* imageView = new QLabel(picture);
    imageView->setObjectName(QStringLiteral("notStartWebinarImage"));
    imageView->setAlignment(Qt::AlignCenter);
    imageView->setPixmap(image);
    View::setFrameOf(imageView, QRectF(QPointF(0, 0), area));
    View::setAutoresizingMaskOf(imageView, kAllFlexibleMask);

    auto* text = new QLabel(LocalizedString("dfWEBINAR_NO_MAINUSER"), picture);
    text->setObjectName(QStringLiteral("notStartWebinarText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setAttribute(Qt::WA_TranslucentBackground);
    QFont font = text->font();
    font.setPointSizeF(kWaitingFontSize);
    text->setFont(font);
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, QColor::fromRgbF(0.129f, 0.588f, 0.952f));
    text->setPalette(textPalette);
    View::setFrameOf(text, VideoAreaArrangement::waitingTextFrame(area, image.height()));
    View::setAutoresizingMaskOf(text, kAllFlexibleMask);

    // The picture replaces every pane; their content is only detached, so a later
    // setMainViewLayout can place it again.
    mLeftViewForWebinar = deleteWebinarView(mLeftViewForWebinar);
    mRightViewForWebinar = deleteWebinarView(mRightViewForWebinar);
    mBottomViewForWebinar = deleteWebinarView(mBottomViewForWebinar);
    view_->addSubview(picture);
    picture->setFrame(QRectF(QPointF(0, 0), area));
    // The picture is raised above the grids and any tile added earlier.
    picture->raise();
    mNotStartWebinarView = picture;
}

// --- seminar ------------------------------------------------------------------

void MainViewController::adjustBaseViewForSeminarMode(double listWidth) {
    // The base box depends on the list's width, so this is called whenever the list area changes;
    // the grids inside it are refitted right away.
    if (mSeminarBaseView == nullptr || view_ == nullptr) return;
    mSeminarBaseView->setFrame(
        VideoAreaArrangement::seminarBaseFrame(view_->frame().width(), view_->bounds(), listWidth));
    updateChildViewSize();
}

// The participants' grid keeps its bounds' origin. A frame for the speakers' grid is asked for,
// and read, only when that grid exists.
void MainViewController::updateChildViewSize() {
    if (mSeminarBaseView == nullptr || mClientView == nullptr) return;
    const QRectF base = mSeminarBaseView->frame();
    const auto frames = VideoAreaArrangement::seminarChildFrames(
        base.width(), base.height(), mClientView->bounds().topLeft(), mSeminarSpeakerView != nullptr);
    mClientView->setFrame(frames.client);
    if (mSeminarSpeakerView != nullptr) mSeminarSpeakerView->setFrame(*frames.speakers);
}

// The own tile sits on the root view itself, not in a grid, with fixed margins and its audio meter
// hidden. The hide button is made once. On later calls it is detached first, so adding it again
// puts it last, above the tile.
void MainViewController::addMyVideoViewForSeminar() {
    if (view_ == nullptr || mMyVideo == nullptr || mMyVideo->video() == nullptr) return;
    VideoView* own = mMyVideo->video();
    const QSizeF size = calcMyVideoViewSize(miRoomCategory, miMaxParticipants);
    view_->addSubview(own);
    View::setFrameOf(own, VideoAreaArrangement::seminarOwnTileFrame(view_->frame().width(), size));
    View::setAutoresizingMaskOf(own, kFixedSizeMask);
    own->changeAudioMeterStatus(VIDEO_METER_HIDDEN);
    if (mHiddenVideoViewBtn == nullptr) {
        auto* button = makeSmallButton(QStringLiteral("seminarHideVideoButton"), QStringLiteral("camhide"),
                                       LocalizedString("dfMYVIDEO_HIDE"));
        connect(button, &QPushButton::clicked, this, [this] { onClickViewHideBtn(); });
        mHiddenVideoViewBtn = button;
    } else {
        mHiddenVideoViewBtn->setParent(nullptr);
    }
    // On top of the tile.
    view_->addSubview(mHiddenVideoViewBtn);
    View::setFrameOf(mHiddenVideoViewBtn, QRectF(0, 0, kSmallButton, kSmallButton));
    mHiddenVideoViewBtn->raise();
    setOriginHiddenBtn();
}

// The button is checkable, so its checked state has already flipped when the click arrives. The
// icon and position are updated first, then the tile is hidden or shown, then the delegate is
// told.
void MainViewController::onClickViewHideBtn() {
    if (mHiddenVideoViewBtn == nullptr) return;
    const bool hidden = mHiddenVideoViewBtn->isChecked();
    setImageHiddenVideoViewBtn();
    setOriginHiddenBtn();
    if (mMyVideo != nullptr && mMyVideo->video() != nullptr) mMyVideo->video()->setHidden(hidden);
    if (delegate_ != nullptr) delegate_->hideMyVideoForSeminar(hidden);
}

void MainViewController::setImageHiddenVideoViewBtn() {
    if (mHiddenVideoViewBtn == nullptr) return;
    const bool on = mHiddenVideoViewBtn->isChecked();
    const QString image = on ? QStringLiteral("camdisp") : QStringLiteral("camhide");
    mHiddenVideoViewBtn->setIcon(smallIcon(image));
    mHiddenVideoViewBtn->setProperty("image", image);
    mHiddenVideoViewBtn->setToolTip(on ? LocalizedString("dfMYVIDEO_DISP")
                                       : LocalizedString("dfMYVIDEO_HIDE"));
}

// The position depends on whether the tile is hidden. Without an own tile, an empty rectangle is
// handed to the arrangement.
void MainViewController::setOriginHiddenBtn() {
    if (mHiddenVideoViewBtn == nullptr || view_ == nullptr) return;
    const QRectF tile =
        mMyVideo != nullptr && mMyVideo->video() != nullptr ? View::frameOf(mMyVideo->video()) : QRectF();
    const QSizeF size = View::frameOf(mHiddenVideoViewBtn).size();
    const QPointF origin = VideoAreaArrangement::hideButtonOrigin(mHiddenVideoViewBtn->isChecked(),
                                                                  view_->frame().width(), size, tile);
    View::setFrameOf(mHiddenVideoViewBtn, QRectF(origin, size));
}

// Returns the own tile from a popup to its corner. If the participant had hidden his video, the
// tile is hidden again after being re-added.
void MainViewController::endPopupMyVideoForSeminar() {
    if (mMyVideo == nullptr || mMyVideo->video() == nullptr) return;
    if (mHiddenVideoViewBtn != nullptr) mHiddenVideoViewBtn->show();
    mMyVideo->video()->setParent(nullptr);
    addMyVideoViewForSeminar();
    if (mHiddenVideoViewBtn != nullptr && mHiddenVideoViewBtn->isChecked()) mMyVideo->video()->hide();
}

// Built only once, and only after the root view is loaded; the tag property marks it as the list
// button.
void MainViewController::makeSeminarListBtn() {
    if (view_ == nullptr || mSeminarListBtn != nullptr) return;
    auto* button = makeSmallButton(QStringLiteral("seminarListButton"), QStringLiteral("seminarlist"),
                                   LocalizedString("dfFOOTER_BTN_LIST"));
    button->setProperty("tag", kSeminarListButtonTag);
    connect(button, &QPushButton::clicked, this, [this] { onClickSeminarListBtn(); });
    view_->addSubview(button);
    View::setFrameOf(button, QRectF(0, 0, kSmallButton, kSmallButton));
    button->raise();
    mSeminarListBtn = button;
}

void MainViewController::onClickSeminarListBtn() {
    if (delegate_ != nullptr) delegate_->onClickShowSeminarList();
}

// --- grid membership ------------------------------------------------------------

void MainViewController::changeElementAutoAlignment(VideoInfo* tile, bool isAdd, AutoAlignmentView* target) {
    // Tiles without a video view, and null grids, are ignored.
    if (tile == nullptr || target == nullptr || tile->video() == nullptr) return;
    VideoView* view = tile->video();
    const bool manySpeakers = target == mManyMtgSpeakerView;
    if (isAdd) {
        // The tile's frame is saved before the grid moves it; the placeholder for the speakers'
        // grid takes this saved frame.
        tile->setSaveRect(View::frameOf(view));
        // A grid hidden because it became empty, as in webinars, is shown again when a tile
        // arrives.
        if (target->isHidden()) target->show();
        target->addElement(view);
        if (manySpeakers && mClientView != nullptr) {
            // The tile shows among the speakers, its placeholder keeps its
            // slot and hands a right click to the tile (its user menu).
            auto* dummy = new DummyView(tile->saveRect(), miRoomCategory);
            dummy->setDelegate(view);
            tile->setDummy(dummy);
            mClientView->setDummy(view, dummy, true);
        }
        return;
    }
    target->deleteElement(view);
    // Removing a tile from the many-meeting speakers' grid unhooks its placeholder from the
    // participants' grid. The placeholder is deleted through the event loop, and the tile's option
    // button is forced hidden.
    if (manySpeakers) {
        if (mClientView != nullptr && tile->dummy() != nullptr) {
            DummyView* dummy = tile->dummy();
            mClientView->setDummy(view, dummy, false);
            tile->setDummy(nullptr);
            dummy->deleteLater();
        }
        view->forceHideOptionButton();
    }
    // An emptied grid is hidden only in webinars; in other rooms setHidden(false) keeps it shown.
    if (target->itemCount() == 0) target->setHidden(mIsWebinar);
}

// --- the window follows the grids -------------------------------------------------

void MainViewController::updateAligmentViewSize(QSizeF viewSize, QSizeF minViewSize, const QString& viewId) {
    // In a many-meeting room a grid that does not fit is handled by the styles and never grows the
    // window here.
    const bool fits = minViewSize.width() <= viewSize.width() && minViewSize.height() <= viewSize.height();
    if (miRoomCategory == ROOM_CATEGORY_MANYMTG && !fits) {
        // The styles make the room: a divider step, or a window that grows.
        updateManyMtgViewSize(viewSize, minViewSize, viewId);
        return;
    }
    auto* window = view_ != nullptr ? qobject_cast<Window*>(view_->window()) : nullptr;
    if (window == nullptr) return;
    // The window's own minimum width is recorded on the first report, before any grid has raised
    // it, and it is the base every later minimum is built on.
    if (!baseMinWindowWidth_) baseMinWindowWidth_ = window->minSize().width();
    if (minViewSize.width() <= viewSize.width() && minViewSize.height() <= viewSize.height()) {
        // The window never becomes narrower or lower than the grid's minimum.
        if (miRoomCategory == ROOM_CATEGORY_NORMAL)
            window->setMinSize(VideoAreaArrangement::windowMinSizeForGrid(minViewSize, *baseMinWindowWidth_,
                                                                          mfAllBarHeight));
        return;
    }
    const QRectF frame = window->frame();
    // A growth not yet laid out: the grid reports its old size again.
    if (lastGrowth_ && lastGrowth_->gridSize == viewSize && lastGrowth_->window == frame) return;
    const std::optional<QRectF> grown = VideoAreaArrangement::grownWindowFrame(
        viewSize, minViewSize, frame, window->minSize().width(), Window::mainScreenVisibleFrame());
    // When the arrangement gives no larger frame, the window is left as it is.
    if (!grown) return;
    window->setFrame(*grown, true);
    // The frame the window actually took is stored, not the one asked for, so the next comparison
    // matches what the window reports.
    lastGrowth_ = Growth{viewSize, window->frame()};
}
