/*
 * Runs the polling behind AudioDeviceMonitor. startMonitor takes a snapshot of the enabled values,
 * then schedule queues a tick every kInterval on the main queue. Each tick compares fresh answers
 * from AudioDeviceManager with the snapshot, stores what changed and tells the listener. Every
 * tick and every public call holds the Guard's recursive lock, so a listener may call stopMonitor
 * or startMonitor from inside a report. The generation counter, bumped by each reset, ends an old
 * chain: a queued tick whose generation no longer matches does nothing and queues no successor.
 */
#include "media/AudioDeviceMonitor.h"

#include "media/AudioDeviceManager.h"
#include "platform/Dispatch.h"

namespace {

AudioDeviceManager& devices() {
    return AudioDeviceManager::sharedInstance();
}

// Gives -1 when no device is bound in that direction. Otherwise it gives the bound device's
// nominal rate cut to int, so 44100.0 gives 44100, and 0 when the manager does not find the
// device.
int boundRate(bool output) {
    std::optional<QString> uid = output ? devices().outputDeviceUid() : devices().inputDeviceUid();
    if (!uid) return -1;
    return int(devices().getDeviceSampleRate(output, *uid));
}

}  // namespace

// resertParams here gives generation 1 and the -1 and empty snapshot before any start; no lock is
// needed because no tick can exist yet.
AudioDeviceMonitor::AudioDeviceMonitor() : guard_(std::make_shared<Guard>()) {
    guard_->owner = this;
    resertParams();
}

AudioDeviceMonitor::~AudioDeviceMonitor() {
    // Taken under the lock, so a tick already inside checkSystemAudioStatus finishes first.
    // Clearing owner and bumping generation make any tick that still locks the Guard return at
    // once.
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
    guard_->owner = nullptr;
    ++guard_->generation;
    guard_->running = false;
}

bool AudioDeviceMonitor::isRunning() const {
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
    return guard_->running;
}

void AudioDeviceMonitor::setListener(AudioDeviceMonitorListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
    listener_ = listener;
}

AudioDeviceMonitorListener* AudioDeviceMonitor::listener() const {
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
    return listener_;
}

// Bumping generation drops every queued tick. The snapshot goes back to -1 and empty, which the
// volume and rate checks treat as never seen, and all four flags go back to true. Every caller
// except the constructor holds the lock.
void AudioDeviceMonitor::resertParams() {
    ++guard_->generation;
    guard_->running = false;
    inputDevices.clear();
    outputDevices.clear();
    defInputDeviceId.reset();
    defOutputDeviceId.reset();
    systemInputVol = systemOutputVol = -1.0f;
    inputSamplingRate = outputSamplingRate = -1;
    isCheckDevList = isCheckSystemDev = isCheckVol = isCheckSampling = true;
}

void AudioDeviceMonitor::startMonitor(bool checkDevList, bool checkSystemDev, bool checkVolume,
                                      bool checkSampling) {
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
    // Ends any chain from an earlier start, so only one chain of ticks runs. The flags are set
    // after it because the reset turns them all on.
    stopMonitor();
    isCheckDevList = checkDevList;
    isCheckSystemDev = checkSystemDev;
    isCheckVol = checkVolume;
    isCheckSampling = checkSampling;
    // The first snapshot, so the first tick reports only what changed since start, not the whole
    // state.
    setupParams();
    guard_->running = true;
    schedule();
}

void AudioDeviceMonitor::stopMonitor() {
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
    resertParams();
}

void AudioDeviceMonitor::schedule() {
    // Only a weak pointer and the generation go with the tick, so a queued tick neither keeps the
    // Guard alive nor acts for a later start.
    std::weak_ptr<Guard> weak = guard_;
    const std::uint64_t generation = guard_->generation;
    mainQueue().after(kInterval, [weak, generation] {
        std::shared_ptr<Guard> guard = weak.lock();
        if (!guard) return;
        std::lock_guard<std::recursive_mutex> lock(guard->mutex);
        if (guard->owner == nullptr || guard->generation != generation) return;
        guard->owner->checkSystemAudioStatus();
        // Not stopped or restarted by a listener meanwhile.
        if (guard->owner != nullptr && guard->generation == generation) guard->owner->schedule();
    });
}

void AudioDeviceMonitor::setupParams() {
    // Only enabled checks fill their values; a disabled one keeps its reset value and is never
    // compared.
    if (isCheckDevList) {
        inputDevices = devices().getInputDevices();
        outputDevices = devices().getOutputDevices();
    }
    if (isCheckSystemDev) {
        defInputDeviceId = devices().getDefInputDevice();
        defOutputDeviceId = devices().getDefOutputDevice();
    }
    if (isCheckVol) {
        systemInputVol = devices().getSystemInputVolume();
        systemOutputVol = devices().getSystemOutputVolume();
    }
    if (isCheckSampling) {
        inputSamplingRate = boundRate(false);
        outputSamplingRate = boundRate(true);
    }
}

void AudioDeviceMonitor::checkSystemAudioStatus() {
    std::lock_guard<std::recursive_mutex> lock(guard_->mutex);
    // Without a listener the tick neither checks nor updates the snapshot, so changes made
    // meanwhile are reported on the first tick after a listener is set.
    if (listener_ == nullptr) return;
    // A listener call may stop the monitor; the later checks then stay quiet.
    const std::uint64_t generation = guard_->generation;
    // Becomes false once a listener call has cleared the listener, or a stop or restart has bumped
    // generation.
    auto still = [&] { return listener_ != nullptr && guard_->generation == generation; };
    if (isCheckDevList) checkAudioDeviceStatus();
    if (still() && isCheckSystemDev) checkSystemDefautDevice();
    if (still() && isCheckVol) checkSystemVolumeStatus();
    if (still() && isCheckSampling) checkDeviceSamplingRate();
    // Called on every tick that gets this far, whether or not anything changed; AudioManager
    // restarts lost streams from it.
    if (still()) listener_->onAudioStatusChecked();
}

void AudioDeviceMonitor::checkAudioDeviceStatus() {
    // QStringList comparison goes element by element in order, so a reorder also counts as a
    // change. The snapshot is updated before the listener runs.
    QStringList input = devices().getInputDevices();
    if (input != inputDevices) {
        inputDevices = input;
        listener_->onSystemInputDeviceListChanged(input);
        // The listener may have removed itself through setListener(nullptr) during the call.
        if (listener_ == nullptr) return;
    }
    QStringList output = devices().getOutputDevices();
    if (output != outputDevices) {
        outputDevices = output;
        listener_->onSystemOutputDeviceListChanged(output);
    }
}

void AudioDeviceMonitor::checkSystemDefautDevice() {
    std::optional<QString> input = devices().getDefInputDevice();
    // Getting no default from the manager is not a change: the last default stays in the snapshot.
    if (input && input != defInputDeviceId) {
        defInputDeviceId = input;
        listener_->onDefaultInputDeviceChanged(*input);
        if (listener_ == nullptr) return;
    }
    std::optional<QString> output = devices().getDefOutputDevice();
    if (output && output != defOutputDeviceId) {
        defOutputDeviceId = output;
        listener_->onDefaultOutputDeviceChanged(*output);
    }
}

void AudioDeviceMonitor::checkSystemVolumeStatus() {
    float input = devices().getSystemInputVolume();
    // Negative volumes (-1 before a binding or without volume) are skipped. The comparison is
    // exact, so any float difference is reported.
    if (input >= 0 && input != systemInputVol) {
        systemInputVol = input;
        listener_->onSystemMicVolumeChanged(input);
        if (listener_ == nullptr) return;
    }
    float output = devices().getSystemOutputVolume();
    if (output >= 0 && output != systemOutputVol) {
        systemOutputVol = output;
        listener_->onSystemSpeakerVolumeChanged(output);
    }
}

// A rate of 0 is a device the server did not find or did not answer for:
// an unplug is the list check's to see, not a rate change.
void AudioDeviceMonitor::checkDeviceSamplingRate() {
    // A direction is checked only while a device is bound in it.
    if (devices().inputDeviceUid()) {
        int rate = boundRate(false);
        if (rate > 0 && rate != inputSamplingRate) {
            inputSamplingRate = rate;
            listener_->onInputSamplingRateChanged(rate);
            if (listener_ == nullptr) return;
        }
    }
    if (devices().outputDeviceUid()) {
        int rate = boundRate(true);
        if (rate > 0 && rate != outputSamplingRate) {
            outputSamplingRate = rate;
            listener_->onOutputSamplingRateChanged(rate);
        }
    }
}
