// The picture beat under decoding threads: four threads give their tiles
// pictures as fast as they can while the main thread runs the beats; every
// tile ends on its last picture and the clock stops once they end. Runs under
// ThreadSanitizer too (the area's TSan build compiles this file alone).
#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "tiles/PictureRefreshClock.h"

namespace {

// A tile's hand-over as the video tile does it: the newest picture under a
// lock, and one request until its refresh has run.
struct Tile {
    QObject context;
    std::mutex mutex;
    int given = -1;
    std::atomic<bool> queued{false};
    int shown = -1;  // main thread only

    void give(int picture) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            given = picture;
        }
        if (queued.exchange(true)) return;
        PictureRefreshClock::instance().request(&context, [this] {
            queued.store(false);
            const std::lock_guard<std::mutex> lock(mutex);
            shown = given;
        });
    }
};

}  // namespace

TEST(PictureRefreshClockThreads, DecodersFeedingTheirTilesEndOnTheirLastPicture) {
    ScopedManualDispatcher dispatcher;
    constexpr int kDecoders = 4;
    constexpr int kPictures = 400;
    std::vector<std::unique_ptr<Tile>> tiles;
    for (int d = 0; d < kDecoders; ++d) tiles.push_back(std::make_unique<Tile>());
    std::atomic<int> decoding{kDecoders};
    std::vector<std::thread> decoders;
    for (int d = 0; d < kDecoders; ++d) {
        decoders.emplace_back([&, d] {
            for (int i = 0; i < kPictures; ++i) {
                tiles[d]->give(i);
                if (i % 16 == 0) std::this_thread::yield();
            }
            decoding.fetch_sub(1);
        });
    }
    // The main thread takes the first step of each run of pictures and beats
    // while the decoders give pictures.
    while (decoding.load() > 0) {
        dispatcher->waitAndRunPending(std::chrono::milliseconds(1));
        dispatcher->advance(PictureRefreshClock::kBeat);
    }
    for (std::thread& t : decoders) t.join();
    for (int i = 0; i < 3; ++i) {
        dispatcher->runPending();
        dispatcher->advance(PictureRefreshClock::kBeat);
    }
    for (int d = 0; d < kDecoders; ++d) EXPECT_EQ(tiles[d]->shown, kPictures - 1) << "tile " << d;
    // No pictures, no beats: nothing is left waiting on the main queue.
    EXPECT_EQ(dispatcher->pendingCount(), 0u);
}
