#pragma once

// Echo cancelling by the conference core when the sound server has no
// echo-cancel filter: hands played and captured audio to the core's echo
// control in the pieces it takes. Played audio goes one frame (2 ms) at a
// time; captured audio one capture block (half of the whole frames in 1600
// samples) at a time, and each captured chunk is given back whole, in place,
// one block later than it came (the first block's worth is silence), so that a
// chunk of any length leaves at its own length.
//
// `capture` runs on one thread (the recorder's delivery thread) and
// `playback` on another (the audio thread); each direction has a short lock of
// its own, so the audio thread never waits for the capture side.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "media/AudioEcho.h"

class CoreEchoFraming {
public:
    // `block` cancels the echo in one capture block (in to out; false when the
    // core has no echo control now: the block is passed on unchanged);
    // `frame` remembers one played frame.
    using CaptureBlock = std::function<bool(const std::int16_t* in, std::int16_t* out)>;
    using PlaybackFrame = std::function<void(const std::int16_t* frame)>;

    CoreEchoFraming(CaptureBlock block, PlaybackFrame frame);

    // The core's pieces at a room rate (samples).
    static int frameSamples(int rate);
    static int blockSamples(int rate);

    // A new room rate: what was held for the old one is dropped.
    void setRate(int rate);

    void capture(std::int16_t* pcm, int samples);
    void playback(const std::int16_t* pcm, int samples);

    // Functions for the audio manager that call this object.
    AudioEchoFunctions functions();

private:
    CaptureBlock block_;
    PlaybackFrame frame_;

    std::mutex captureMutex_;
    int blockSamples_ = 0;
    std::vector<std::int16_t> captureIn_;   // captured samples not yet a whole block
    std::vector<std::int16_t> captureOut_;  // processed samples not yet given back

    std::mutex playbackMutex_;
    int frameSamples_ = 0;
    std::vector<std::int16_t> playbackIn_;  // played samples not yet a whole frame
};
