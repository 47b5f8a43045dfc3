// The seminar list pane of the video area: a 200-point column at the left
// edge with the reservation list above the speaker list, shown and hidden by
// the list button; and the forwards of the two lists' requests.

#include <QPalette>

#include "conference/MainViewController.h"
#include "platform/Localization.h"
#include "platform/View.h"
#include "platform/Window.h"

namespace {
const QString kFloorListsListAreaId = QStringLiteral("dfID_listArea");
// The width of the pane and also the amount added to and taken from the window's minimum width, so
// both branches of showSeminarList must use this one value to keep the minimum balanced.
constexpr double kListAreaWidth = 200;
constexpr double kListGap = 20;
}  // namespace

// Toggles the pane. If a direct child with the pane's name exists, it is removed and everything it
// shifted is put back; otherwise the pane and both lists are built.
void MainViewController::showSeminarList() {
    if (view_ == nullptr) return;
    auto* pane = view_->findChild<View*>(kFloorListsListAreaId, Qt::FindDirectChildrenOnly);
    QPushButton* button = mSeminarListBtn;
    // While the pane exists the button is about to hide it, so it takes the show tooltip;
    // otherwise it takes the hide tooltip. Either way the tooltip names what the next press does.
    if (button != nullptr)
        button->setToolTip(pane != nullptr ? LocalizedString("dfFOOTER_BTN_LIST")
                                           : LocalizedString("dfFOOTER_BTN_LIST_HIDE"));
    auto* window = qobject_cast<Window*>(view_->window());
    if (pane != nullptr) {
        // The list views are children of the pane and go with it, so the pointers are cleared
        // first; the forwarding methods below check them for null and drop updates while the pane
        // is hidden.
        mWaitingListView = nullptr;
        mSpeakerListView = nullptr;
        pane->setParent(nullptr);
        delete pane;
        // A zero width gives the base view its full area again, and the button goes back to the
        // area's left edge.
        adjustBaseViewForSeminarMode(0);
        if (button != nullptr) {
            const QRectF frame = View::frameOf(button);
            View::setFrameOf(button, QRectF(QPointF(view_->frame().x(), frame.y()), frame.size()));
        }
        if (window != nullptr) {
            const QSizeF min = window->minSize();
            // Takes off exactly the width the show branch added.
            window->setMinSize(QSizeF(min.width() - kListAreaWidth, min.height()));
        }
        return;
    }

    const double height = view_->frame().height();
    // The pane fills the full height at the left edge; its autoresizing mask lets the height
    // follow the area while the width stays 200.
    pane = new View(QRectF(0, 0, kListAreaWidth, height), nullptr);
    pane->setObjectName(kFloorListsListAreaId);
    pane->setAutoresizingMask(ViewHeightSizable | ViewMaxXMargin | ViewMinYMargin | ViewMaxYMargin);
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    // Copies the active window colour into the Window role so that the auto-filled background is
    // opaque.
    palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Window));
    pane->setPalette(palette);
    view_->addSubview(pane);
    pane->show();

    // Each list gets half the height less half the gap. With a height of 600, h is 290: the
    // reservation list spans y 310 to 600 and the speaker list spans 0 to 290, with the 20-point
    // gap between them.
    const double h = height * 0.5 - kListGap / 2;
    auto* waiting = new WaitingListView(QRectF(0, height - h, kListAreaWidth, h));
    pane->addSubview(waiting);
    waiting->setAutoresizingMask(ViewHeightSizable | ViewMaxXMargin | ViewMinYMargin);
    auto* speakers = new SpeakerListView(QRectF(0, 0, kListAreaWidth, h));
    pane->addSubview(speakers);
    speakers->setAutoresizingMask(ViewHeightSizable | ViewMaxXMargin | ViewMaxYMargin);
    // Both lists get the owner's id and the user behind the own video tile, or null when there is
    // no own tile.
    const UserInfoRef own = mMyVideo != nullptr ? UserInfoRef(mMyVideo->speaker()) : nullptr;
    waiting->setDelegate(this);
    waiting->setParams(mOwnerUserIdStr, own);
    speakers->setDelegate(this);
    speakers->setParams(mOwnerUserIdStr, own);
    mWaitingListView = waiting;
    mSpeakerListView = speakers;
    // A speaker who is not the owner starts with both lists in the speaking state; the owner never
    // does.
    if (mIsSpeaker && myUserId() != mOwnerUserIdStr) {
        speakers->changeSpeechState(true);
        waiting->becameSpeaker();
    }

    adjustBaseViewForSeminarMode(kListAreaWidth);
    if (button != nullptr) {
        const QRectF frame = View::frameOf(button);
        // The button moves to the pane's right edge and is raised so that the pane does not cover
        // it.
        View::setFrameOf(button, QRectF(QPointF(kListAreaWidth, frame.y()), frame.size()));
        button->raise();
    }
    if (window != nullptr) {
        const QSizeF min = window->minSize();
        window->setMinSize(QSizeF(min.width() + kListAreaWidth, min.height()));
        const QRectF frame = window->frame();
        // The window widens to its new minimum when it has become too narrow, and the height is
        // kept. With a minimum width of 640 the minimum becomes 840, and a 700-wide window grows
        // to 840.
        if (frame.width() < window->minSize().width())
            window->setFrame(QRectF(frame.topLeft(), QSizeF(window->minSize().width(), frame.height())),
                             true);
    }
}

// While the pane is hidden the list is dropped and nothing is kept for a later show.
void MainViewController::setSpeakerList(const std::vector<SpeakerInfoRef>& speakers) {
    if (mSpeakerListView != nullptr) mSpeakerListView->setSpeakerList(speakers);
}

void MainViewController::setReserveList(const std::vector<UserInfoRef>& reservers) {
    if (mWaitingListView == nullptr) return;
    mWaitingListView->setReserverList(reservers);
}

void MainViewController::changeReserveState(bool reserved) {
    if (mWaitingListView == nullptr) return;
    if (reserved) {
        mWaitingListView->successReserve();
    } else {
        mWaitingListView->cancelReserve();
    }
}

void MainViewController::hideMyVideo(bool hidden) {
    if (mMyVideo != nullptr && mMyVideo->video() != nullptr) mMyVideo->video()->setHidden(hidden);
}

// --- the lists' requests --------------------------------------------------------

Menu* MainViewController::makePopupReserverMenu(const UserInfoRef& user) {
    // With no delegate, each request below is dropped and the menu requests return null.
    return delegate_ != nullptr ? delegate_->makePopupReserverMenu(user) : nullptr;
}

void MainViewController::permitSpeech(const UserInfoRef& user) {
    // Permitting and rejecting a reservation are the same delegate call with a true or false flag.
    if (delegate_ != nullptr) delegate_->changeReserveState(true, user);
}

void MainViewController::rejectSpeechReserve(const UserInfoRef& user) {
    if (delegate_ != nullptr) delegate_->changeReserveState(false, user);
}

void MainViewController::reserveSpeech() {
    // The flag here is the reverse of the request: reserving passes false and cancelling passes
    // true.
    if (delegate_ != nullptr) delegate_->reserveSpeech(false);
}

void MainViewController::cancelReserveSpeech() {
    if (delegate_ != nullptr) delegate_->reserveSpeech(true);
}

Menu* MainViewController::makePopupSpeakerMenu(const SpeakerInfoRef& speaker) {
    return delegate_ != nullptr ? delegate_->makePopupSpeakerMenu(speaker) : nullptr;
}

void MainViewController::stopSpeech() {
    if (delegate_ != nullptr) delegate_->stopSpeech();
}

void MainViewController::endSpeech(const SpeakerInfoRef& speaker) {
    if (delegate_ != nullptr) delegate_->endSpeech(speaker);
}
