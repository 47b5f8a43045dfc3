#pragma once
// The beat at which tiles show the pictures that other threads give them.
//
// Pictures come from the decoding threads, each stream at its own rate and
// phase. Waking the main thread and repainting the window once for every
// picture cost more than the painting itself (eight remote participants: about
// ninety wake-ups and window flushes a second). Tiles ask the clock instead,
// from any thread; while pictures keep coming it runs one main-queue step per
// beat that refreshes every tile that asked, so their repaints leave in one
// paint of the window. The first request after a quiet beat is served at
// once, and the clock stops after a beat with nothing to show, so a room
// without pictures costs no wake-ups.
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class QObject;

class PictureRefreshClock {
public:
    // 30 beats a second: each picture of a stream at up to 15 a second gets a
    // beat of its own, at most one beat (33 ms) after it came.
    static constexpr std::chrono::milliseconds kBeat{33};

    static PictureRefreshClock& instance();

    // Any thread. `refresh` runs on the main thread at the next beat, unless
    // `context` (which lives on the main thread) is gone by then. A caller
    // asks once until its refresh has run.
    void request(const QObject* context, std::function<void()> refresh);

private:
    struct Waiting {
        QPointer<const QObject> context;
        std::function<void()> refresh;
    };
    // Queues the beat of `generation` after `delay` (0: at once).
    void schedule(uint64_t generation, std::chrono::milliseconds delay);
    void beat(uint64_t generation);

    std::mutex mutex_;
    std::vector<Waiting> waiting_;
    bool running_ = false;
    uint64_t generation_ = 0;
    // The main queue's dispatcher the running beats are queued on: tests
    // replace it, and a beat queued on the one before never comes.
    uint64_t epoch_ = 0;
};
