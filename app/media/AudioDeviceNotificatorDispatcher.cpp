/*
 * Relays the notifications one AudioDeviceNotificator posts to a delegate. The constructor
 * subscribes each of seven notification names, for that sender only, to the update method beside
 * it in a table. The destructor removes every subscription made for this object. Each update
 * method reads its values from the notification's userInfo and calls the matching delegate method
 * with the dispatcher as first argument; with no delegate set, the notification is dropped.
 */
#include "media/AudioDeviceNotificatorDispatcher.h"

#include "media/AudioDeviceNotificator.h"
#include "platform/NotificationCenter.h"
#include "platform/StringFormat.h"

AudioDeviceNotificatorDispatcher::AudioDeviceNotificatorDispatcher(AudioDeviceNotificator* notificator)
    : notificator_(notificator) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Pairs each notification name, held by address and dereferenced when subscribing, with the
    // member function that handles it.
    const std::pair<const QString*, void (AudioDeviceNotificatorDispatcher::*)(const Notification&)> table[] = {
        {&kAudioNotificatorDidChangeInputDevicesNotification, &AudioDeviceNotificatorDispatcher::updateInputDeviceList},
        {&kAudioNotificatorDidChangeOutputDevicesNotification,
         &AudioDeviceNotificatorDispatcher::updateOutputDeviceList},
        {&kAudioNotificatorDidChangeCurrentInputDevNotification,
         &AudioDeviceNotificatorDispatcher::updateCurrentInputDevice},
        {&kAudioNotificatorDidChangeCurrentOutputDevNotification,
         &AudioDeviceNotificatorDispatcher::updateCurrentOutputDevice},
        {&kAudioNotificatorDidChangeInputVolumeNotification, &AudioDeviceNotificatorDispatcher::updateInputVolume},
        {&kAudioNotificatorDidChangeOutputVolumeNotification, &AudioDeviceNotificatorDispatcher::updateOutputVolume},
        {&kAudioNotificatorDidChangeEchoCancelNotification, &AudioDeviceNotificatorDispatcher::updateEchoCancelMode},
    };
    if (notificator_ == nullptr) return;  // observing "every sender" would be wrong here
    for (const auto& [name, member] : table) {
        // A lambda cannot capture a structured binding before C++20, hence the plain local.
        const auto update = member;  // a copy the callback can hold
        // The lambda holds this as a raw pointer, so it is valid only until the destructor removes
        // the observer. The last argument limits delivery to notifications sent by notificator_.
        center.addObserver(
            this, *name, [this, update](const Notification& n) { (this->*update)(n); }, notificator_);
    }
}

AudioDeviceNotificatorDispatcher::~AudioDeviceNotificatorDispatcher() {
    // Removes every observation registered under this, which also retires the raw this held by
    // each callback.
    NotificationCenter::defaultCenter().removeObserver(this);
}

namespace {

// Values are read through toString and parsed with IntValue, so a number stored as text and one
// stored as a number read alike.
int intValue(const Notification& n, const QString& key) { return IntValue(n.userInfo.value(key).toString()); }

}  // namespace

void AudioDeviceNotificatorDispatcher::updateInputDeviceList(const Notification& n) {
    if (delegate_ == nullptr) return;
    // The list and the index that arrived with it are passed on unchanged.
    delegate_->didChangeInputDeviceList(this, n.userInfo.value(kAudioNotificatorDeviceListKey).value<AudioDeviceInfoList>(),
                                        intValue(n, kAudioNotificatorIdxKey));
}

void AudioDeviceNotificatorDispatcher::updateOutputDeviceList(const Notification& n) {
    if (delegate_ == nullptr) return;
    delegate_->didChangeOutputDeviceList(
        this, n.userInfo.value(kAudioNotificatorDeviceListKey).value<AudioDeviceInfoList>(),
        intValue(n, kAudioNotificatorIdxKey));
}

void AudioDeviceNotificatorDispatcher::updateCurrentInputDevice(const Notification& n) {
    if (delegate_ == nullptr) return;
    delegate_->didChangeCurrentInputDevice(this, n.userInfo.value(kAudioNotificatorDeviceInfoKey).value<AudioDeviceInfo>());
}

void AudioDeviceNotificatorDispatcher::updateCurrentOutputDevice(const Notification& n) {
    if (delegate_ == nullptr) return;
    delegate_->didChangeCurrentOutputDevice(this,
                                            n.userInfo.value(kAudioNotificatorDeviceInfoKey).value<AudioDeviceInfo>());
}

void AudioDeviceNotificatorDispatcher::updateInputVolume(const Notification& n) {
    if (delegate_ == nullptr) return;
    // Parsed as a double from its string form, then narrowed to float.
    delegate_->didChangeInputVolume(this, float(DoubleValue(n.userInfo.value(kAudioNotificatorVolumeKey).toString())));
}

void AudioDeviceNotificatorDispatcher::updateOutputVolume(const Notification& n) {
    if (delegate_ == nullptr) return;
    delegate_->didChangeOutputVolume(this,
                                     float(DoubleValue(n.userInfo.value(kAudioNotificatorVolumeKey).toString())));
}

void AudioDeviceNotificatorDispatcher::updateEchoCancelMode(const Notification& n) {
    if (delegate_ == nullptr) return;
    // The mode goes through the same string-to-int reading as the list index.
    delegate_->didChangeEchoCancelMode(this, intValue(n, kAudioNotificatorModeKey));
}
