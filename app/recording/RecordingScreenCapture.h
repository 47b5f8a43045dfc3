// The screen capture that feeds desktop and conference-window recordings.
// The capture itself is the platform's shared screen recorder; a recorder
// registers as one of its consumers for the length of its recording.
#pragma once

#include <QImage>
#include <cstdint>

class RecordingScreenConsumer {
public:
    virtual ~RecordingScreenConsumer() = default;
    // A desktop frame: 32-bit BGRA pixels, valid only during the call.
    virtual void onScreen(int width, int height, int bytesPerRow, const std::uint8_t* pixels) = 0;
    // An image of the conference window.
    virtual void onScreenApp(const QImage& image) = 0;
};

class RecordingScreenCapture {
public:
    virtual ~RecordingScreenCapture() = default;
    // Hands `consumer` the desktop's frames (target 2) or the conference
    // window's (target 1) from now on; false when the screen cannot be captured.
    virtual bool startRecording(std::int64_t target, RecordingScreenConsumer* consumer) = 0;
    // Once this returns no frame reaches `consumer` any more; the capture ends
    // with its last consumer.
    virtual void stopRecording(std::int64_t target, RecordingScreenConsumer* consumer) = 0;
};
