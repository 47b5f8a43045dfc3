/*
 * Fans the shared screen recorder's frames out to registered consumers, with one list for desktop
 * frames and one for conference-window frames. A start registers the consumer before switching on
 * its mode and undoes that on failure. A stop unregisters the consumer, switches its mode off when
 * the last of its kind leaves, and releases the recorder when both lists are empty. control_
 * serialises starts and stops, while consumersMutex_ guards the lists and is held during each
 * delivery.
 */
#include "recording/ScreenRecordingCapture.h"

#include <algorithm>

#include "recording/RecordingRules.h"

ScreenRecordingCapture& ScreenRecordingCapture::shared() {
    static ScreenRecordingCapture* capture = new ScreenRecordingCapture;  // lives as long as the process
    return *capture;
}

bool ScreenRecordingCapture::startRecording(std::int64_t target, RecordingScreenConsumer* consumer) {
    // A null consumer or any other target is refused with nothing registered.
    if (consumer == nullptr || (target != Rec::REC_TARGET_DESKTOP && target != Rec::REC_TARGET_CONF))
        return false;
    const bool desktop = target == Rec::REC_TARGET_DESKTOP;
    std::lock_guard control(control_);
    // Reuses the recorder held for a recording already running; otherwise takes the platform's
    // shared instance.
    std::shared_ptr<ScreenRecorder> recorder = recorder_ ? recorder_ : ScreenRecorder::sharedInstance();
    {
        std::lock_guard lock(consumersMutex_);
        (desktop ? desktop_ : app_).push_back(consumer);
    }
    recorder->setRecordingDelegate(this);
    const int rc = desktop ? recorder->startModeRecordingDesktop() : recorder->startModeRecordingApp();
    if (rc == 0) {
        recorder_ = recorder;
        return true;
    }
    // On failure only this consumer is removed; the recorder is dropped and terminated only if no
    // other consumer of either kind remains.
    bool none = false;
    {
        std::lock_guard lock(consumersMutex_);
        std::erase(desktop ? desktop_ : app_, consumer);
        none = desktop_.empty() && app_.empty();
    }
    if (none) {
        recorder->setRecordingDelegate(nullptr);
        recorder.reset();
        recorder_.reset();
        ScreenRecorder::terminate();
    }
    return false;
}

void ScreenRecordingCapture::stopRecording(std::int64_t target, RecordingScreenConsumer* consumer) {
    const bool desktop = target == Rec::REC_TARGET_DESKTOP;
    std::lock_guard control(control_);
    bool registered = false, lastOfKind = false, none = false;
    {
        // Waits for a frame being handed to it: none reaches it afterwards.
        std::lock_guard lock(consumersMutex_);
        auto& list = desktop ? desktop_ : app_;
        registered = std::erase(list, consumer) > 0;
        lastOfKind = list.empty();
        none = desktop_.empty() && app_.empty();
    }
    // Stopping a consumer that is not registered, or stopping it twice, changes nothing.
    if (!registered || !recorder_) return;
    // The mode of this kind goes off only when its last consumer leaves.
    if (lastOfKind) {
        if (desktop)
            recorder_->stopModeRecordingDesktop();
        else
            recorder_->stopModeRecordingApp();
    }
    if (none) {
        recorder_->setRecordingDelegate(nullptr);
        recorder_.reset();
        // Released when application sharing does not use it either.
        ScreenRecorder::terminate();
    }
}

void ScreenRecordingCapture::onScreen(const uint8_t* baseAddress, int width, int height, int bytesPerRow) {
    // Because delivery holds this mutex, a consumer that calls stopRecording from inside this
    // callback would block on it.
    std::lock_guard lock(consumersMutex_);
    for (RecordingScreenConsumer* c : desktop_) c->onScreen(width, height, bytesPerRow, baseAddress);
}

void ScreenRecordingCapture::onScreenApp(const QImage& image) {
    std::lock_guard lock(consumersMutex_);
    for (RecordingScreenConsumer* c : app_) c->onScreenApp(image);
}
