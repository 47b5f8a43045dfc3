/*
 * Cuts audio of any chunk length into the core's fixed pieces. Played samples wait in playbackIn_
 * until a whole frame is there, and each frame goes to the frame callback. Captured samples wait
 * in captureIn_ until a whole block is there; each block passes through the block callback into
 * captureOut_, and the caller's buffer is refilled from the front of that queue. Until setRate
 * gives a rate of at least 500 Hz, both sizes are zero and the calls leave the audio untouched.
 */
#include "media/CoreEchoFraming.h"

#include <algorithm>

namespace {
// The core's echo control takes its captured audio in blocks of half the
// whole frames of this many bytes of 16-bit samples.
constexpr int kCaptureBlockBytes = 3200;
}  // namespace

CoreEchoFraming::CoreEchoFraming(CaptureBlock block, PlaybackFrame frame)
    : block_(std::move(block)), frame_(std::move(frame)) {}

int CoreEchoFraming::frameSamples(int rate) { return rate > 0 ? rate / 500 : 0; }

// The integer divisions keep whole frames only. At 16000 Hz a frame is 32 samples and a block is
// 3200 / 32 / 2 * 32 = 1600. At 48000 Hz these are 96 and 33 / 2 * 96 = 1536.
int CoreEchoFraming::blockSamples(int rate) {
    const int frame = frameSamples(rate);
    return frame > 0 ? kCaptureBlockBytes / frame / 2 * frame : 0;
}

void CoreEchoFraming::setRate(int rate) {
    {
        std::lock_guard lock(captureMutex_);
        blockSamples_ = blockSamples(rate);
        captureIn_.clear();
        // The first block's worth given back is silence: from then on a whole
        // chunk is always ready, whatever its length.
        captureOut_.assign(std::size_t(blockSamples_), 0);
    }
    std::lock_guard lock(playbackMutex_);
    frameSamples_ = frameSamples(rate);
    playbackIn_.clear();
}

// Held and queued samples always add up to one block. With a block of 1600 and chunks of 480, the
// queue goes 1120, 640, 160; then a block completes, the queue holds 1760, and it gives 480 back,
// so every call fills its whole chunk.
void CoreEchoFraming::capture(std::int16_t* pcm, int samples) {
    if (pcm == nullptr || samples <= 0) return;
    std::lock_guard lock(captureMutex_);
    if (blockSamples_ <= 0) return;
    captureIn_.insert(captureIn_.end(), pcm, pcm + samples);
    const std::size_t block = std::size_t(blockSamples_);
    std::size_t used = 0;
    while (captureIn_.size() - used >= block) {
        const std::size_t at = captureOut_.size();
        captureOut_.resize(at + block);
        if (!block_(captureIn_.data() + used, captureOut_.data() + at))
            std::copy_n(captureIn_.data() + used, block, captureOut_.data() + at);
        used += block;
    }
    captureIn_.erase(captureIn_.begin(), captureIn_.begin() + std::ptrdiff_t(used));
    const std::size_t give = std::min(captureOut_.size(), std::size_t(samples));
    std::copy_n(captureOut_.data(), give, pcm);
    captureOut_.erase(captureOut_.begin(), captureOut_.begin() + std::ptrdiff_t(give));
}

void CoreEchoFraming::playback(const std::int16_t* pcm, int samples) {
    if (pcm == nullptr || samples <= 0) return;
    std::lock_guard lock(playbackMutex_);
    if (frameSamples_ <= 0) return;
    const std::size_t frame = std::size_t(frameSamples_);
    playbackIn_.insert(playbackIn_.end(), pcm, pcm + samples);
    std::size_t used = 0;
    for (; playbackIn_.size() - used >= frame; used += frame) frame_(playbackIn_.data() + used);
    playbackIn_.erase(playbackIn_.begin(), playbackIn_.begin() + std::ptrdiff_t(used));
}

AudioEchoFunctions CoreEchoFraming::functions() {
    AudioEchoFunctions f;
    // The functions carry this object's address in user, so the object must outlive the audio
    // manager's use of them.
    f.capture = [](std::int16_t* pcm, int samples, void* user) {
        static_cast<CoreEchoFraming*>(user)->capture(pcm, samples);
    };
    f.playback = [](const std::int16_t* pcm, int samples, void* user) {
        static_cast<CoreEchoFraming*>(user)->playback(pcm, samples);
    };
    f.user = this;
    return f;
}
