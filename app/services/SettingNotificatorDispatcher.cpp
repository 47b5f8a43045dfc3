/*
 * Listens on the default notification center for five setting-change notifications posted by one
 * SettingNotificator. It forwards each one, with values taken from its user info, to the matching
 * delegate method. Observers are registered in the constructor only when a notificator is given,
 * and all of them are removed in the destructor.
 */
#include "services/SettingNotificatorDispatcher.h"

#include <utility>

#include "platform/NotificationCenter.h"
#include "platform/StringFormat.h"
#include "services/SettingNotificator.h"

SettingNotificatorDispatcher::SettingNotificatorDispatcher(SettingNotificator* notificator)
    : notificator_(notificator) {
    if (notificator_ == nullptr) return;  // observing "every sender" would be wrong here
    // Each notification name is paired with the member that handles it, so one loop registers all
    // five; each lambda calls its member on this object and only for notificator_ as sender.
    const std::pair<const QString*, void (SettingNotificatorDispatcher::*)(const Notification&)> table[] = {
        {&kSettingNotificatorDidChangeCamDeviceNotification, &SettingNotificatorDispatcher::updateCamDevice},
        {&kSettingNotificatorDidChangeResolutionNotification,
         &SettingNotificatorDispatcher::updateResolution},
        {&kSettingNotificatorDidChangeFpsNotification, &SettingNotificatorDispatcher::updateFps},
        {&kSettingNotificatorDidChangeChatNotify, &SettingNotificatorDispatcher::updateChatNotify},
        {&kSettingNotificatorDidChangeDispSpeakerBtn,
         &SettingNotificatorDispatcher::updateDispSpeakerBtnNotify},
    };
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const auto& [name, member] : table) {
        const auto update = member;  // a copy the callback can hold
        center.addObserver(
            this, *name, [this, update](const Notification& n) { (this->*update)(n); }, notificator_);
    }
}

SettingNotificatorDispatcher::~SettingNotificatorDispatcher() {
    // Removing this object's observers stops callbacks from reaching a destroyed dispatcher.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void SettingNotificatorDispatcher::updateCamDevice(const Notification& n) {
    // Without a delegate the notification is dropped; the same holds in each handler below.
    if (delegate_ == nullptr) return;
    delegate_->didChangeCamDevice(this, n.userInfo.value(kSettingNotificatorDeviceKey).toString(),
                                  n.userInfo.value(kSettingNotificatorDeviceListKey).toStringList(),
                                  IntValue(n.userInfo.value(kSettingNotificatorIdxKey).toString()));
}

void SettingNotificatorDispatcher::updateResolution(const Notification& n) {
    if (delegate_ == nullptr) return;
    delegate_->didChangeResolution(this, n.userInfo.value(kSettingNotificatorResolusionKey).toSizeF());
}

void SettingNotificatorDispatcher::updateFps(const Notification& n) {
    if (delegate_ == nullptr) return;
    delegate_->didChangeFps(this, IntValue(n.userInfo.value(kSettingNotificatorFpsKey).toString()));
}

void SettingNotificatorDispatcher::updateChatNotify(const Notification& n) {
    if (delegate_ == nullptr) return;
    // Flags arrive as numbers: any non-zero value is on, and a missing entry reads as 0 and so is
    // off.
    delegate_->didChangeChatNotify(this, n.userInfo.value(kSettingNotificatorChatNotifyKey).toInt() != 0);
}

void SettingNotificatorDispatcher::updateDispSpeakerBtnNotify(const Notification& n) {
    if (delegate_ == nullptr) return;
    delegate_->didChangeDispSpeakerBtnNotify(
        this, n.userInfo.value(kSettingNotificatorDispSpeakerBtnNotifyKey).toInt() != 0);
}
