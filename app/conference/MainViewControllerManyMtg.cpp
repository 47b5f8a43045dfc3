// The many-meeting styles of the video area: the speakers' grid above, below,
// left or right of the participants' grid in one split view, in a separate
// window, or alone; and the room a grid gets when its tiles do not fit.

#include <QPalette>

#include "conference/MainViewController.h"
#include "conference/ManyMtgArrangement.h"
#include "platform/UserDefaults.h"
#include "platform/View.h"
#include "platform/Window.h"

namespace {

// The identifier of the speakers' grid. updateManyMtgViewSize compares the caller's viewId with it
// to tell which grid asked for room.
const QString kManyMtgSpeakerViewId = QStringLiteral("aav_id_manymtg_speaker");
constexpr int kManyMtgGridMargin = 3, kManyMtgGridInterval = 3;

// Gives a grid an opaque black fill behind and between its tiles.
void setBlack(QWidget* view) {
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    view->setPalette(palette);
}

}  // namespace

// Rebuilds the split on every style change. It measures the speakers' share of the old layout,
// takes the grids out, and then puts them back for the new style. The share must be measured
// before the grids leave, because it depends on their current sizes.
void MainViewController::changeStyleManyMtgView(int style, int oldStyle) {
    using namespace ManyMtgArrangement;
    if (view_ == nullptr || mClientView == nullptr) return;
    const int shown = shownStyle(style);
    // On the first call there is no split view yet, so the two grids start at half each.
    double share = 0.5;
    if (mManyMtgView != nullptr) {
        const QSizeF speakers =
            mManyMtgSpeakerView != nullptr ? QSizeF(mManyMtgSpeakerView->size()) : QSizeF();
        share = shareOf(oldStyle, speakers, QSizeF(mManyMtgView->size()), mManyMtgView->temporaryRatio());
        // Only grids that are currently inside the split are taken out. A grid held anywhere else
        // stays where it is.
        for (QWidget* grid :
             {static_cast<QWidget*>(mClientView.data()), static_cast<QWidget*>(mManyMtgSpeakerView.data())})
            if (grid != nullptr && grid->parentWidget() == mManyMtgView) {
                grid->hide();
                grid->setParent(nullptr);
            }
    } else {
        auto* split = new ManyMtgView(nullptr);
        setBlack(split);
        split->setTemporaryRatio(0.5);
        view_->addSubview(split);
        View::setAutoresizingMaskOf(split, ViewWidthSizable | ViewHeightSizable);
        mManyMtgView = split;
        // The participants' grid is taken out of the area so that it can go into the split.
        if (mClientView->parentWidget() == view_) mClientView->setParent(nullptr);
    }
    // The split view fills the area (the bars are the window's, not the area's).
    View::setFrameOf(mManyMtgView, view_->bounds());
    mManyMtgView->show();
    // The speakers' grid is made only once, carrying the own video, and it is reused by every
    // later style.
    if (mManyMtgSpeakerView == nullptr) {
        VideoView* own = mMyVideo != nullptr ? mMyVideo->video() : nullptr;
        auto* speakers = new AutoAlignmentView(view_->bounds(), false, own, nullptr);
        speakers->setIdentifier(kManyMtgSpeakerViewId);
        speakers->setObjectName(kManyMtgSpeakerViewId);
        speakers->setDelegate(this);
        setBlack(speakers);
        speakers->setMergin(kManyMtgGridMargin);
        speakers->setInterval(kManyMtgGridInterval);
        mManyMtgSpeakerView = speakers;
    }
    // The separate window is closed on every change. Only STYLE_WINDOW opens it again below, so
    // every other style leaves the speakers' grid out of any window.
    closeOtherWindow();

    AutoAlignmentView* speakers = mManyMtgSpeakerView;
    AutoAlignmentView* client = mClientView;
    const QSizeF splitSize(mManyMtgView->size());
    switch (shown) {
        case STYLE_TOP:
        case STYLE_BOTTOM:
        case STYLE_LEFT:
        case STYLE_RIGHT: {
            // The divider runs vertically for the left and right styles; speakersFirst decides
            // which grid takes the first pane.
            mManyMtgView->setVertical(isSideBySide(shown));
            AutoAlignmentView* first = speakersFirst(shown) ? speakers : client;
            AutoAlignmentView* second = speakersFirst(shown) ? client : speakers;
            mManyMtgView->addWidget(first);
            mManyMtgView->addWidget(second);
            first->show();
            second->show();
            // The panes were hidden while out of the view: their dividers
            // follow their visibility only when the split view is refreshed.
            mManyMtgView->refresh();
            const double extent = mManyMtgView->extent();
            const double position = dividerPosition(shown, share, splitSize);
            // Pane sizes first, so that the divider moves within a laid-out view.
            mManyMtgView->setSizes({int(position), int(extent - position)});
            mManyMtgView->setPosition(position, 0);
            break;
        }
        case STYLE_WINDOW:
            mManyMtgView->addWidget(client);
            client->show();
            showOtherWindow();
            // Styles without a divider store the share as the temporary ratio, so that a later
            // split style measures it again through shareOf.
            mManyMtgView->setTemporaryRatio(share);
            break;
        case STYLE_ONLY:
            mManyMtgView->addWidget(speakers);
            speakers->show();
            mManyMtgView->setTemporaryRatio(share);
            break;
        default:
            break;
    }
}

// The window controller is made once and then reused. Its base frame is the area window's frame,
// or the area's size at the origin, and the display-front preference is read only when it is made.
void MainViewController::showOtherWindow() {
    if (mManyMtgSpeakerView == nullptr) return;
    if (!mOtherWindowController) {
        Window* area = view_ != nullptr ? qobject_cast<Window*>(view_->window()) : nullptr;
        const QRectF base = area != nullptr ? area->frame() : QRectF(QPointF(0, 0), QSizeF(view_->size()));
        mOtherWindowController = std::make_unique<OtherVideoWindowController>(base, mManyMtgSpeakerView);
        mOtherWindowController->setIsDispFront(
            UserDefaults::standard().boolForKey(QStringLiteral("KeyDispModeForManyOtherWindow")));
    }
    mOtherWindowController->showWindow();
}

void MainViewController::closeOtherWindow() {
    if (!mOtherWindowController) return;
    mOtherWindowController->close();
    // The grid leaves the window before the window goes.
    mOtherWindowController.reset();
}

void MainViewController::updateManyMtgViewSize(QSizeF viewSize, QSizeF minViewSize, const QString& viewId) {
    using namespace ManyMtgArrangement;
    const int style =
        shownStyle(int(UserDefaults::standard().integerForKey(QStringLiteral("KeyManyMtgStyle"))));
    // A grid asks for room with a size and a minimum; in window style the window holding that grid
    // is grown, and in the split styles the divider moves.
    const bool fromSpeakers = viewId == kManyMtgSpeakerViewId;
    if (style == STYLE_WINDOW) {
        Window* window = nullptr;
        if (fromSpeakers && mOtherWindowController)
            window = mOtherWindowController->window();
        else if (!fromSpeakers && view_ != nullptr)
            window = qobject_cast<Window*>(view_->window());
        if (window == nullptr) return;
        QRectF grown;
        // The frame changes only when grownFrame reports that the grid's minimum does not fit and
        // gives a larger frame within the visible screen.
        if (grownFrame(viewSize, minViewSize, window->frame(), Window::mainScreenVisibleFrame(), &grown))
            window->setFrame(grown, true);
        return;
    }
    if (mManyMtgView == nullptr) return;
    const double step = dividerStep(style, fromSpeakers);
    // A step of zero leaves the divider where it is; otherwise the divider moves by the step from
    // its current position.
    if (step != 0) mManyMtgView->setPosition(mManyMtgView->dividerPos() + step, 0);
}
