// The video area's tile actions and popup windows: the forwards of the
// tiles' clicks and pictures to the delegate, and moving a tile into a window
// of its own (at its place, at its picture's pixel size or over the main
// screen) and back into its grid slot, where a grey placeholder kept it.

#include <QPointer>
#include <algorithm>

#include "conference/FullSizeView.h"
#include "conference/MainViewController.h"
#include "platform/View.h"
#include "platform/Window.h"
#include "ui/DummyView.h"

namespace {

constexpr double kPopupOffset = 20;
constexpr double kManyMtgPopupScale = 1.5;

// A widget's rectangle on the screen, bottom-up.
QRectF screenRectOf(const QWidget* widget, const QRectF& topDownLocal) {
    // The top-left corner maps to global coordinates, and y is then flipped against the screen
    // height. With a screen height of 1080, a global y of 100 and a height of 200, the result's y
    // is 780.
    const QPoint global = widget->mapToGlobal(topDownLocal.topLeft().toPoint());
    return QRectF(global.x(), Window::screenHeight() - global.y() - topDownLocal.height(),
                  topDownLocal.width(), topDownLocal.height());
}

// A bottom-up rectangle of `holder` as a top-down one of the same widget.
QRectF topDownIn(const QWidget* holder, const QRectF& rect) {
    return ViewGeometry::flipRect(rect, holder->height());
}

// A View holder takes the child as a subview and a plain widget takes it as a child. The frame is
// set afterwards so that it applies inside the holder.
void addToHolder(QWidget* holder, QWidget* child, const QRectF& frame) {
    if (auto* view = qobject_cast<View*>(holder)) {
        view->addSubview(child);
    } else {
        child->setParent(holder);
    }
    View::setFrameOf(child, frame);
    child->show();
}

}  // namespace

// --- tile forwards ------------------------------------------------------------

void MainViewController::videoStatusClick(const SpeakerInfoRef& speaker) {
    if (delegate_ != nullptr) delegate_->onClickVideoStatus(speaker);
}

Menu* MainViewController::makePopupVideoMenu(const SpeakerInfoRef& speaker) {
    // A null speaker gives no menu, even when a delegate is set.
    if (delegate_ == nullptr || speaker == nullptr) return nullptr;
    return delegate_->makePopupSpeakerMenu(speaker);
}

void MainViewController::onMyVideo(const QImage& picture) {
    if (delegate_ != nullptr) delegate_->onMyVideo(picture);
}

void MainViewController::onOtherVideo(const QImage& picture, const QString& userId) {
    if (delegate_ != nullptr) delegate_->onOtherVideo(picture, userId);
}

// --- which list a popup belongs to ----------------------------------------------

std::vector<FullSizeView*>* MainViewController::popupListFor(VideoInfo* tile) {
    // There is a second list only in a seminar that is not a webinar. The owner's tile, and the
    // own tile of a user who is not speaking, go to the main list; every other tile goes to the
    // seminar speakers' list.
    if (!isSeminarNotWebinar() || !mPopupVideoSeminarSpeakerArry) return &mPopupVideoListArry;
    const SpeakerInfoRef speaker = tile != nullptr ? tile->speaker() : nullptr;
    const bool owner = speaker != nullptr && speaker->userId() == mOwnerUserIdStr;
    const bool ownListener = tile == mMyVideo && !mIsSpeaker;
    return owner || ownListener ? &mPopupVideoListArry : &*mPopupVideoSeminarSpeakerArry;
}

// The tiles of the popups in a list go to the grid that list belongs to. The main list's tiles are
// not handed over in a many-meeting room or while the participants' grid is missing or hidden.
void MainViewController::givePopupList(const std::vector<FullSizeView*>* popups) {
    std::vector<VideoInfo*> tiles;
    for (FullSizeView* popup : *popups)
        if (popup->videoInfo() != nullptr) tiles.push_back(popup->videoInfo());
    if (popups == &mPopupVideoListArry) {
        if (miRoomCategory == ROOM_CATEGORY_MANYMTG || mClientView == nullptr || mClientView->isHidden())
            return;
        mClientView->setPopupViewList(tiles);
    } else if (mSeminarSpeakerView != nullptr) {
        mSeminarSpeakerView->setPopupViewList(tiles);
    }
}

// Searches the main list first, then the seminar list, and returns the first popup whose speaker
// has this id. It can also report which list holds it; the const_cast is there so it can hand out
// a non-const pointer to that list.
FullSizeView* MainViewController::findPopup(const QString& userId, std::vector<FullSizeView*>** list) const {
    auto* self = const_cast<MainViewController*>(this);
    std::vector<std::vector<FullSizeView*>*> lists{&self->mPopupVideoListArry};
    if (self->mPopupVideoSeminarSpeakerArry) lists.push_back(&*self->mPopupVideoSeminarSpeakerArry);
    for (std::vector<FullSizeView*>* popups : lists) {
        for (FullSizeView* popup : *popups) {
            VideoInfo* info = popup->videoInfo();
            const SpeakerInfoRef speaker = info != nullptr ? info->speaker() : nullptr;
            if (speaker != nullptr && speaker->userId() == userId) {
                if (list != nullptr) *list = popups;
                return popup;
            }
        }
    }
    return nullptr;
}

bool MainViewController::checkPopupVideo(const QString& userId) const {
    return findPopup(userId) != nullptr;
}

bool MainViewController::checkPopupVideo(const SpeakerInfoRef& speaker) const {
    return speaker != nullptr && checkPopupVideo(speaker->userId());
}

// --- what the user asks for -------------------------------------------------------

void MainViewController::videoDoubleClick(const SpeakerInfoRef& speaker) {
    // A double-click toggles the popup. An open popup in the main list goes back to its slot,
    // except in a many-meeting room, where it is laid out again as a grown window. An open popup
    // in the seminar list is always ended. A tile with no popup opens at pixel size, except in a
    // many-meeting room.
    if (speaker == nullptr) return;
    const QString userId = speaker->userId();
    if (checkPopupVideo(userId)) {
        for (FullSizeView* popup : mPopupVideoListArry) {
            const SpeakerInfoRef shown = popup->videoInfo() ? popup->videoInfo()->speaker() : nullptr;
            if (shown == nullptr || shown->userId() != userId) continue;
            if (miRoomCategory == ROOM_CATEGORY_MANYMTG) {
                popupVideo(popup->videoInfo(), POPUP_MODE_WINDOW);
            } else {
                endPopupVideo(popup);
            }
            break;
        }
        if (mPopupVideoSeminarSpeakerArry) {
            for (FullSizeView* popup : *mPopupVideoSeminarSpeakerArry) {
                const SpeakerInfoRef shown = popup->videoInfo() ? popup->videoInfo()->speaker() : nullptr;
                if (shown == nullptr || shown->userId() != userId) continue;
                endPopupVideo(popup);
                break;
            }
        }
        return;
    }
    if (miRoomCategory == ROOM_CATEGORY_MANYMTG) return;
    // In a seminar the own participant always pops out through the own video tile.
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && isOwnParticipant(speaker)) {
        if (mMyVideo != nullptr) popupVideo(mMyVideo, POPUP_MODE_PIXEL_SIZE);
        return;
    }
    if (VideoInfo* tile = findTileByUserId(userId)) popupVideo(tile, POPUP_MODE_PIXEL_SIZE);
}

void MainViewController::popupAllVideo(bool popup) {
    if (!popup) {
        endPopupVideo(nullptr);
        return;
    }
    if (miRoomCategory == ROOM_CATEGORY_MANYMTG) return;
    // Popping out leaves every tile in the list.
    for (size_t i = 0; i < mVideoListArry.size(); ++i) {
        VideoInfo* tile = mVideoListArry[i];
        const SpeakerInfoRef speaker = tile->speaker();
        // Tiles that already have a popup are skipped, so no speaker gets two windows.
        if (speaker == nullptr || checkPopupVideo(speaker)) continue;
        popupVideo(isOwnParticipant(speaker) && mMyVideo != nullptr ? mMyVideo.data() : tile,
                   POPUP_MODE_WINDOW);
    }
    // In a seminar the own tile is popped out too, even when it is not in the tile list.
    if (miRoomCategory == ROOM_CATEGORY_SEMINAR && mMyVideo != nullptr &&
        !checkPopupVideo(mMyVideo->speaker()))
        popupVideo(mMyVideo, POPUP_MODE_WINDOW);
}

void MainViewController::resizeVideo(int mode, const QString& userId) {
    // The own user id always maps to the own video tile; any other id is looked up among the
    // tiles.
    if (userId == myUserId() && mMyVideo != nullptr) {
        popupVideo(mMyVideo, mode);
        return;
    }
    if (VideoInfo* tile = findTileByUserId(userId)) popupVideo(tile, mode);
}

// --- popup windows ------------------------------------------------------------------

FullSizeView* MainViewController::makePopupVideo(VideoInfo* tile, int mode) {
    VideoView* view = tile->video();
    const QWidget* holder = view != nullptr ? view->parentWidget() : nullptr;
    // The tile's screen place is known only when it has a holder and the area is not its own
    // window; otherwise r stays an empty rectangle.
    const bool placed = holder != nullptr && view_ != nullptr && view_->window() != view_.data();
    const QRectF r = placed ? screenRectOf(holder, QRectF(view->geometry())) : QRectF();
    QRectF f;
    unsigned style = WindowStyleResizable;
    if (mode == POPUP_MODE_FULL_SCREEN) {
        f = Window::mainScreenFrame();
        style = WindowStyleBorderless;
    } else if (mode == POPUP_MODE_PIXEL_SIZE) {
        QSize pixels = view != nullptr ? view->getPixelSize() : QSize();
        // A tile without a picture yet opens at its own size.
        if (pixels.isEmpty()) pixels = r.size().toSize();
        // The top edge stays in place in bottom-up coordinates. With r at (100, 500, 320, 240) and
        // pixels of 640×480, f is (100, 260, 640, 480), and both tops are at 740.
        f = QRectF(r.x(), r.y() + r.height() - pixels.height(), pixels.width(), pixels.height());
    } else if (miRoomCategory == ROOM_CATEGORY_MANYMTG) {
        // Grows to 1.5 times the size, with its y lowered by half the height: a 200×100 tile at y
        // 500 becomes 300×150 at y 450.
        f = QRectF(r.x(), r.y() - r.height() / 2, kManyMtgPopupScale * r.width(),
                   kManyMtgPopupScale * r.height());
    } else {
        // Offset 20 points right and 20 points down, since y counts upward.
        f = QRectF(r.x() + kPopupOffset, r.y() - kPopupOffset, r.width(), r.height());
    }
    // A windowed popup opens beside the video area, not over the grid whose
    // slot it left (in a many-meeting room it grows over its own slot).
    const bool growsOverItsSlot = mode == POPUP_MODE_WINDOW && miRoomCategory == ROOM_CATEGORY_MANYMTG;
    if (placed && mode != POPUP_MODE_FULL_SCREEN && !growsOverItsSlot) {
        const QWidget* area = view_ != nullptr ? view_.data() : holder;
        std::vector<QRectF> taken;
        // The frames of every open popup in both lists count as taken, so frameBeside can keep the
        // new window clear of them, with f passed as the preferred frame.
        for (const FullSizeView* open : mPopupVideoListArry) taken.push_back(open->frame());
        if (mPopupVideoSeminarSpeakerArry)
            for (const FullSizeView* open : *mPopupVideoSeminarSpeakerArry) taken.push_back(open->frame());
        f = FullSizeView::frameBeside(f.size(), screenRectOf(area, QRectF(area->rect())),
                                      Window::mainScreenVisibleFrame(), taken, f);
    }
    auto* window = new FullSizeView(f, style);
    window->setMinSize(QSizeF(80, 60));
    // The aspect ratio stays locked to the opening size, and setPopupRect records the tile's
    // screen rectangle.
    window->setContentAspectRatio(f.size());
    window->setLevel(FloatingWindowLevel);
    window->setMode(mode == POPUP_MODE_FULL_SCREEN ? FULLSIZE_MODE_SCREEN : FULLSIZE_MODE_WINDOW);
    window->setPopupRect(r);
    // A window over the whole screen is not held to the visible frame.
    if (mode != POPUP_MODE_FULL_SCREEN) window->setMaxSize(Window::mainScreenVisibleFrame().size());
    window->setFrame(f, false);
    return window;
}

void MainViewController::popupVideo(VideoInfo* tile, int mode) {
    // A tile with no video or no speaker never gets a popup.
    if (tile == nullptr || tile->video() == nullptr || tile->speaker() == nullptr) return;
    const int target = mode == POPUP_MODE_FULL_SCREEN ? FULLSIZE_MODE_SCREEN : FULLSIZE_MODE_WINDOW;
    // A speaker who already has a popup gets that popup adjusted instead of a new one.
    if (FullSizeView* existing = findPopup(tile->speaker()->userId())) {
        const auto resizeToPixels = [](FullSizeView* p) {
            VideoInfo* info = p->videoInfo();
            const QSize pixels = info->video()->getPixelSize();
            if (pixels.isEmpty()) return;
            const QRectF f = p->frame();
            // f.y + f.height is the window's top edge, so the resized window keeps its top-left
            // corner.
            p->setFrame(FullSizeView::pixelFrameAt(QPointF(f.x(), f.y() + f.height()), pixels), true);
            View::setFrameOf(info->video(), QRectF(QPointF(0, 0), QSizeF(pixels)));
        };
        const auto inList = [existing](const std::vector<FullSizeView*>& list) {
            return std::find(list.begin(), list.end(), existing) != list.end();
        };
        // A tile made full screen from its grid slot goes back to it when it
        // leaves full screen ("Original size").
        if (existing->mode() == FULLSIZE_MODE_SCREEN && target == FULLSIZE_MODE_WINDOW && existing->madeFullScreen()) {
            endPopupVideo(existing);
            return;
        }
        if (inList(mPopupVideoListArry)) {
            // Resizing happens only when the popup is already in the requested mode;
            // changeDispMode follows in every case.
            if (existing->mode() == target) {
                if (mode == POPUP_MODE_PIXEL_SIZE) {
                    resizeToPixels(existing);
                } else if (mode == POPUP_MODE_WINDOW && miRoomCategory == ROOM_CATEGORY_MANYMTG &&
                           view_ != nullptr) {
                    // The saved slot grows the same way makePopupVideo grows it, and is then
                    // mapped through the area to the screen.
                    const QRectF s = existing->videoInfo()->saveRect();
                    const QRectF grown(s.x(), s.y() - s.height() / 2, kManyMtgPopupScale * s.width(),
                                       kManyMtgPopupScale * s.height());
                    existing->setFrame(screenRectOf(view_, topDownIn(view_, grown)), true);
                    View::setFrameOf(existing->videoInfo()->video(),
                                     QRectF(QPointF(0, 0), existing->frame().size()));
                }
            }
            existing->changeDispMode(target);
        }
        if (mPopupVideoSeminarSpeakerArry && inList(*mPopupVideoSeminarSpeakerArry)) {
            if (mode == POPUP_MODE_PIXEL_SIZE && existing->mode() == target) resizeToPixels(existing);
            existing->changeDispMode(target);
        }
        return;
    }

    // The new window comes first. The tile then leaves its holder with its slot saved, and a
    // DummyView at the same frame holds the slot in the grid.
    FullSizeView* window = makePopupVideo(tile, mode);
    window->orderFrontRegardless();
    VideoView* view = tile->video();
    QWidget* holder = view->parentWidget();
    // A tile with no parent returns to the video area.
    if (holder == nullptr) holder = view_;
    const QRectF slot = View::frameOf(view);
    view->setParent(nullptr);
    tile->setSaveRect(slot);
    auto* dummy = new DummyView(slot, miRoomCategory);
    dummy->setDelegate(view);
    if (holder != nullptr) addToHolder(holder, dummy, slot);
    tile->setDummy(dummy);
    View::setFrameOf(view, QRectF(QPointF(0, 0), window->frame().size()));
    // For the own tile in a seminar, a listener's placeholder is hidden, the hide-video button is
    // hidden, and a speaker has the hide-camera flag cleared. endPopupVideo undoes these.
    if (isSeminarNotWebinar() && mHiddenVideoViewBtn != nullptr && tile == mMyVideo) {
        if (!mIsSpeaker) dummy->hide();
        mHiddenVideoViewBtn->hide();
        if (mIsSpeaker && delegate_ != nullptr) delegate_->changeHideCameraFlag(false);
    }
    View::setAutoresizingMaskOf(view, ViewWidthSizable | ViewHeightSizable);
    window->contentView()->addSubview(view);
    View::setFrameOf(view, QRectF(QPointF(0, 0), window->frame().size()));
    view->show();
    window->setVideoInfo(tile);
    window->setReturnView(holder);
    // Closed by the window manager: the tile goes back all the same.
    window->setOnUserClose([this, window] { endPopupVideo(window); });
    window->setOnLeaveFullScreen([this, window] { endPopupVideo(window); });
    // The list is chosen from the tile's speaker and the user's role at this moment, and the grid
    // of that list is told straight away.
    std::vector<FullSizeView*>* list = popupListFor(tile);
    list->push_back(window);
    givePopupList(list);
}

// Puts the tile back and closes the popup. The placeholder's current parent takes precedence over
// the stored return view. The video moves back only if it is still inside this popup's window, and
// it takes the saved slot frame.
void MainViewController::returnTile(FullSizeView* popup) {
    VideoInfo* info = popup->videoInfo();
    QWidget* holder = popup->returnView();
    if (info != nullptr) {
        DummyView* dummy = info->dummy();
        if (dummy != nullptr) {
            if (dummy->parentWidget() != nullptr) holder = dummy->parentWidget();
            info->setDummy(nullptr);
            dummy->hide();
            dummy->setParent(nullptr);
            dummy->deleteLater();
        }
        VideoView* view = info->video();
        if (view != nullptr && view->window() == popup) {
            view->setParent(nullptr);
            if (holder != nullptr) addToHolder(holder, view, info->saveRect());
        }
    }
    // The user-close callback is cleared before closing, so that it cannot call endPopupVideo for
    // this popup again.
    popup->setOnUserClose(nullptr);
    popup->setVideoInfo(nullptr);
    popup->setReleasedWhenClosed(true);
    popup->closeWindow();
}

void MainViewController::endPopupVideo(FullSizeView* popup) {
    // A null popup ends every popup in both lists, and for a listener in a seminar it also ends
    // the own-video state.
    if (popup == nullptr) {
        deleteAllPopupVideo(mPopupVideoListArry);
        if (mPopupVideoSeminarSpeakerArry) deleteAllPopupVideo(*mPopupVideoSeminarSpeakerArry);
        if (isSeminarNotWebinar() && mHiddenVideoViewBtn != nullptr && !mIsSpeaker)
            endPopupMyVideoForSeminar();
        return;
    }
    VideoInfo* info = popup->videoInfo();
    const SpeakerInfoRef speaker = info != nullptr ? info->speaker() : nullptr;
    std::vector<FullSizeView*>* list = nullptr;
    // Only a popup that findPopup still finds for its speaker is ended; any other popup is
    // ignored. That lookup also fills in the owning list.
    if (speaker == nullptr || findPopup(speaker->userId(), &list) != popup) return;
    // Whether this is the own tile is noted before returnTile clears the popup's tile.
    const bool ownTile = info == mMyVideo;
    returnTile(popup);
    if (isSeminarNotWebinar() && mHiddenVideoViewBtn != nullptr && ownTile) {
        if (mIsSpeaker) {
            if (delegate_ != nullptr) delegate_->changeHideCameraFlag(true);
        } else {
            endPopupMyVideoForSeminar();
        }
    }
    // The popup is erased after its tile is back, and its grid is then given the shorter list.
    list->erase(std::find(list->begin(), list->end(), popup));
    givePopupList(list);
}

void MainViewController::deleteAllPopupVideo(std::vector<FullSizeView*>& popups) {
    // The list is copied and cleared before any popup closes, so that lookups made while closing
    // do not find popups that are on their way out; each tile's saved slot is then cleared.
    const std::vector<FullSizeView*> closing = popups;
    popups.clear();
    for (FullSizeView* popup : closing) {
        VideoInfo* info = popup->videoInfo();
        returnTile(popup);
        if (info != nullptr) info->setSaveRect(QRectF());
    }
    if (&popups == &mPopupVideoListArry) {
        givePopupList(&popups);
    } else if (mSeminarSpeakerView != nullptr) {
        mSeminarSpeakerView->setPopupViewList({});
    }
}

void MainViewController::closePopupsOf(const QString& userId) {
    // A leaving participant's window closes before the tile goes, so that
    // nothing shows or paints a tile that is no more.
    while (FullSizeView* popup = findPopup(userId)) endPopupVideo(popup);
}
