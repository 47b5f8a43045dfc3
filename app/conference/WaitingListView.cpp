/*
 * A speaking-reservation list with two buttons whose meaning depends on the role. For the owner
 * they allow or reject the selected reserver; for others they reserve or withdraw the own request.
 * setParams and setReserverList store the owner id, own info and list, then btnsSetForMainUser
 * sets the buttons from them. successReserve, cancelReserve and becameSpeaker set the buttons
 * directly from the outcome of a request.
 */
#include "conference/WaitingListView.h"

#include <algorithm>

#include "platform/Localization.h"
#include "platform/Menu.h"

WaitingListView::WaitingListView(const QRectF& frame, QWidget* parent)
    : FloorListView(frame, LocalizedString("dfMAINVIEW_SELECT_LIST3"), false, parent) {
    setObjectName(QStringLiteral("waitingListView"));
    const double x = 0, y = 0, w = frame.width();
    // Two equal buttons split the width: at w 300 each is 135 wide, placed at x 5 and x 160.
    const double buttonWidth = (w - 10) / 2 - 10;
    mRequestBtn = makeFuncBtn(QRectF(x + 5, y + 10, buttonWidth, 20), LocalizedString("dfRESVATION"),
                              QStringLiteral("waitingRequestButton"));
    mCancelBtn = makeFuncBtn(QRectF(x + 5 + (w - 10) / 2 + 10, y + 10, buttonWidth, 20),
                             LocalizedString("dfRESAVTION_CANCEL"), QStringLiteral("waitingCancelButton"));
    // The label list includes dfALLOW because setParams gives the owner's request button that
    // label.
    fitFuncBtns({mRequestBtn, mCancelBtn}, {LocalizedString("dfRESVATION"), LocalizedString("dfALLOW"),
                                            LocalizedString("dfRESAVTION_CANCEL")});
    connect(mRequestBtn, &QPushButton::clicked, this, [this] { onClickRequestBtn(); });
    connect(mCancelBtn, &QPushButton::clicked, this, [this] { onClickCancelBtn(); });
    mRequestBtn->setEnabled(true);
    mCancelBtn->setEnabled(false);
}

void WaitingListView::setParams(const QString& ownerId, const UserInfoRef& myUserInfo) {
    mOwnerUserIdStr = ownerId;
    mMyUserInfo = myUserInfo;
    if (isOwner()) mRequestBtn->setText(LocalizedString("dfALLOW"));
    btnsSetForMainUser();
}

void WaitingListView::setReserverList(const std::vector<UserInfoRef>& reservers) {
    mListArry = reservers;
    reloadData();
    btnsSetForMainUser();
}

void WaitingListView::didChangeReserver(ListNotificatorDispatcher*, const UserInfoList& reserverList) {
    setReserverList(reserverList);
}

void WaitingListView::successReserve() {
    mIsSpeaker = false;
    mRequestBtn->setEnabled(false);
    mCancelBtn->setEnabled(true);
}

void WaitingListView::cancelReserve() {
    mIsSpeaker = false;
    mRequestBtn->setEnabled(true);
    mCancelBtn->setEnabled(false);
}

void WaitingListView::becameSpeaker() {
    mIsSpeaker = true;
    mRequestBtn->setEnabled(false);
    mCancelBtn->setEnabled(false);
}

void WaitingListView::btnsSetForMainUser() {
    // The owner's buttons act on a selected row, so both are enabled only while someone is
    // waiting.
    if (isOwner()) {
        const bool any = !mListArry.empty();
        mRequestBtn->setEnabled(any);
        mCancelBtn->setEnabled(any);
        return;
    }
    if (mIsSpeaker) {
        // A speaker neither asks for the floor nor withdraws a request.
        becameSpeaker();
        return;
    }
    // A listed user can only withdraw, and an unlisted one can only ask.
    const bool listed = std::any_of(mListArry.begin(), mListArry.end(),
                                    [this](const UserInfoRef& u) { return isOwnUser(u); });
    mRequestBtn->setEnabled(!listed);
    mCancelBtn->setEnabled(listed);
}

void WaitingListView::onClickRequestBtn() {
    if (isOwner()) {
        const int row = validSelectedRow();
        // Without a valid selection the owner's click does nothing, and the selection is left as
        // it is.
        if (row < 0) return;
        if (delegate_ != nullptr) delegate_->permitSpeech(mListArry[size_t(row)]);
    } else if (delegate_ != nullptr) {
        delegate_->reserveSpeech();
    }
    deselectRow();
}

void WaitingListView::onClickCancelBtn() {
    if (isOwner()) {
        const int row = validSelectedRow();
        if (row < 0) return;
        if (delegate_ != nullptr) delegate_->rejectSpeechReserve(mListArry[size_t(row)]);
    } else if (delegate_ != nullptr) {
        delegate_->cancelReserveSpeech();
    }
    deselectRow();
}

void WaitingListView::rightMouseDown() {
    const int row = validSelectedRow();
    if (row < 0 || delegate_ == nullptr) return;
    // A right click on a valid row shows the delegate's menu for that reserver, if the delegate
    // makes one.
    if (Menu* menu = delegate_->makePopupReserverMenu(mListArry[size_t(row)])) menu->popUpAtMouse();
}
