// Many-meeting rooms: the floating speak button, the status-bar microphone
// and the chosen display style.

#include "conference/StartViewController.h"
#include "model/UserListInfo.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"

// Does nothing outside many-meeting rooms. Both pointers are checked before creating, so a
// repeated call reuses the existing speak button and system menu instead of making new ones.
void StartViewController::openManyMtgControls() {
    if (mLoginManager->iRoomCategory() != ROOM_CATEGORY_MANYMTG) return;
    const QString key = QStringLiteral("KeyManyMtgDispSpeakerBtn");
    // The button is hidden only when the key exists with a value other than 1. A missing key shows
    // it, and a stored 0 hides it.
    const bool hideButton =
        UserDefaults::standard().hasKey(key) && UserDefaults::standard().integerForKey(key) != 1;
    if (!hideButton && !mSpeakerBtnWindowController)
        mSpeakerBtnWindowController = std::make_unique<SpeakerBtnWindowController>(ROOM_CATEGORY_MANYMTG);
    if (!mSystemMenu) mSystemMenu = std::make_unique<SystemMenu>();
    if (mSpeakerBtnWindowController) mSpeakerBtnWindowController->setDelegate(this);
    mSystemMenu->setSystemMenudelegate(this);
    mSystemMenu->showSystemMicMenu();
    if (mSpeakerBtnWindowController) {
        mSpeakerBtnWindowController->showWindow();
        if (Window* window = mSpeakerBtnWindowController->window()) window->orderFrontRegardless();
    }
}

// Unlike openManyMtgControls, this does not check the room category.
void StartViewController::didChangeDispSpeakerBtnNotify(SettingNotificatorDispatcher*, bool isNotify) {
    if (!isNotify) {
        if (mSpeakerBtnWindowController) {
            // The delegate is cleared before close and reset, so the closing controller holds no
            // pointer back to this object.
            mSpeakerBtnWindowController->setDelegate(nullptr);
            mSpeakerBtnWindowController->close();
            mSpeakerBtnWindowController.reset();
        }
        return;
    }
    // When turned on, a controller is created only if none exists, and then it is shown.
    if (!mSpeakerBtnWindowController) {
        mSpeakerBtnWindowController = std::make_unique<SpeakerBtnWindowController>(ROOM_CATEGORY_MANYMTG);
        mSpeakerBtnWindowController->setDelegate(this);
    }
    mSpeakerBtnWindowController->showWindow();
}

void StartViewController::releaseManyMtgControls() {
    if (mSpeakerBtnWindowController) {
        mSpeakerBtnWindowController->setDelegate(nullptr);
        mSpeakerBtnWindowController->close();
        mSpeakerBtnWindowController.reset();
    }
    // The system menu goes after the speak button; both pointers are null afterwards.
    mSystemMenu.reset();
}

void StartViewController::updateManyMtgMicStatus(bool on) {
    // Either control may be absent, because the speak button can be turned off; each one is
    // updated only if it exists.
    if (!mLoginManager || mLoginManager->iRoomCategory() != ROOM_CATEGORY_MANYMTG) return;
    if (mSystemMenu) mSystemMenu->changeMicStatus(on);
    if (mSpeakerBtnWindowController) mSpeakerBtnWindowController->changeSpeakerStatus(on);
}

void StartViewController::onSelectMenuItemFromManyMtgMenu(int itemTag, int oldStyle) {
    // Without a video area the selection is dropped.
    if (MainViewController* area = mainViewController()) area->changeStyleManyMtgView(itemTag, oldStyle);
}
