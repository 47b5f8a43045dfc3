// The shared screen recorder as the recordings' capture. One object for the
// process is the screen recorder's recording delegate and hands each frame to
// every recording of its kind, so that a desktop recording and a
// conference-window recording can run at once; the recorder's modes stay on
// while a recording of their kind runs.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ScreenRecorder.h"
#include "recording/RecordingScreenCapture.h"

class ScreenRecordingCapture final : public RecordingScreenCapture, public ScreenRecorderRecordingDelegate {
public:
    static ScreenRecordingCapture& shared();

    bool startRecording(std::int64_t target, RecordingScreenConsumer* consumer) override;
    void stopRecording(std::int64_t target, RecordingScreenConsumer* consumer) override;

    // ScreenRecorderRecordingDelegate, on the capture thread.
    void onScreen(const uint8_t* baseAddress, int width, int height, int bytesPerRow) override;
    void onScreenApp(const QImage& image) override;

private:
    // Starts and stops one at a time; the frame path never takes it, so a
    // stop may wait for a frame being handed out.
    std::mutex control_;
    std::mutex consumersMutex_;
    std::vector<RecordingScreenConsumer*> desktop_, app_;
    std::shared_ptr<ScreenRecorder> recorder_;  // while any recording is registered
};
