/*
 * Shows the speakers who hold the floor, with one button whose job depends on the viewer: the room
 * owner takes the floor from the selected speaker, anyone else gives their own floor back.
 * setParams sets the owner id that both the button's text and its enabling read. Each new speaker
 * list reloads the rows and re-checks the button.
 */
#include "conference/SpeakerListView.h"

#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/Menu.h"

SpeakerListView::SpeakerListView(const QRectF& frame, QWidget* parent)
    : FloorListView(frame, LocalizedString("dfMAINVIEW_SELECT_LIST2"), true, parent) {
    setObjectName(QStringLiteral("speakerListView"));
    const double w = frame.width();
    // Two buttons' widths fit in the row, centred; with w = 200 the width is 85 at x = 57.5.
    const double buttonWidth = (w - 10) / 2 - 10;
    mDoneBtn = makeFuncBtn(QRectF((w - buttonWidth) / 2, 10, buttonWidth, 20),
                           LocalizedString("dfSPEAKER_STOP"), QStringLiteral("speakerDoneButton"));
    // Both labels are passed because setParams changes the text to the remove label for the owner.
    fitFuncBtns({mDoneBtn}, {LocalizedString("dfSPEAKER_STOP"), LocalizedString("dfREMOVE")});
    connect(mDoneBtn, &QPushButton::clicked, this, [this] { onClickDoneBtn(); });
    mDoneBtn->setEnabled(false);
}

std::vector<UserInfoRef> SpeakerListView::rowUsers() const {
    return std::vector<UserInfoRef>(mListArry.begin(), mListArry.end());
}

void SpeakerListView::setParams(const QString& ownerId, const UserInfoRef& myUserInfo) {
    mOwnerUserIdStr = ownerId;
    mMyUserInfo = myUserInfo;
    if (isOwner()) mDoneBtn->setText(LocalizedString("dfREMOVE"));
    setDoneBtn();
}

void SpeakerListView::setSpeakerList(const std::vector<SpeakerInfoRef>& speakers) {
    mListArry = speakers;
    reloadData();
    setDoneBtn();
}

void SpeakerListView::didChangeSpeaker(ListNotificatorDispatcher*, const SpeakerInfoList& speakerList) {
    setSpeakerList(speakerList);
}

void SpeakerListView::changeSpeechState(bool speaking) {
    // Queued, so callers on any thread only change the button on the main queue.
    mainQueue().async(this, [this, speaking] { mDoneBtn->setEnabled(speaking); });
}

void SpeakerListView::setDoneBtn() {
    if (isOwner()) {
        mDoneBtn->setEnabled(!mListArry.empty());
        return;
    }
    // A non-owner can stop only while their own entry is in the list.
    mDoneBtn->setEnabled(std::any_of(mListArry.begin(), mListArry.end(),
                                     [this](const SpeakerInfoRef& s) { return isOwnUser(s); }));
}

void SpeakerListView::onClickDoneBtn() {
    if (isOwner()) {
        const int row = validSelectedRow();
        if (row < 0) return;
        if (delegate_ != nullptr) delegate_->endSpeech(mListArry[size_t(row)]);
    } else {
        if (delegate_ != nullptr) delegate_->stopSpeech();
        // Disabled at once rather than waiting for the next list.
        mDoneBtn->setEnabled(false);
    }
    deselectRow();
}

void SpeakerListView::rightMouseDown() {
    if (miSelectedRow < 0) return;
    const int row = validSelectedRow();
    // A selection that no longer maps to a row is cleared instead of opening a menu.
    if (row < 0) {
        deselectRow();
        return;
    }
    if (delegate_ == nullptr) return;
    if (Menu* menu = delegate_->makePopupSpeakerMenu(mListArry[size_t(row)])) menu->popUpAtMouse();
}
