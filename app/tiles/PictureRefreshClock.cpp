/*
 * Batches refresh requests from any thread into main-queue beats. request starts a beat chain when
 * none runs on the current dispatcher, each beat runs the waiting refreshes whose context still
 * exists and queues the next, and a beat with nothing waiting stops the chain.
 */
#include "tiles/PictureRefreshClock.h"

#include "platform/Dispatch.h"

PictureRefreshClock& PictureRefreshClock::instance() {
    static PictureRefreshClock clock;
    return clock;
}

void PictureRefreshClock::request(const QObject* context, std::function<void()> refresh) {
    const uint64_t epoch = mainQueue().dispatcherEpoch();
    uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back({QPointer<const QObject>(context), std::move(refresh)});
        // A chain on this dispatcher will serve the entry. After a dispatcher change its beats
        // never come, so a new chain starts.
        if (running_ && epoch_ == epoch) return;
        running_ = true;
        epoch_ = epoch;
        generation = ++generation_;
    }
    schedule(generation, std::chrono::milliseconds(0));
}

void PictureRefreshClock::schedule(uint64_t generation, std::chrono::milliseconds delay) {
    auto task = [this, generation] { beat(generation); };
    if (delay.count() == 0)
        mainQueue().async(std::move(task));
    else
        mainQueue().after(delay, std::move(task));
}

void PictureRefreshClock::beat(uint64_t generation) {
    std::vector<Waiting> due;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Beats of a superseded chain end here.
        if (generation != generation_) return;
        if (waiting_.empty()) {
            running_ = false;
            return;
        }
        due.swap(waiting_);
    }
    for (Waiting& w : due) {
        if (w.context) w.refresh();
    }
    schedule(generation, kBeat);
}
