#include "tiles/PictureRefreshClock.h"

#include <memory>

#include "platform/Dispatch.h"

PictureRefreshClock& PictureRefreshClock::instance() {
    // Never destroyed: a beat still queued at exit may report itself lost.
    static auto* clock = new PictureRefreshClock;
    return *clock;
}

void PictureRefreshClock::request(const QObject* context, std::function<void()> refresh) {
    uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back({QPointer<const QObject>(context), std::move(refresh)});
        if (running_) return;
        running_ = true;
        generation = ++generation_;
    }
    schedule(generation, std::chrono::milliseconds(0));
}

void PictureRefreshClock::schedule(uint64_t generation, std::chrono::milliseconds delay) {
    // Tells the clock when the beat is destroyed without having run.
    struct Ticket {
        Ticket(PictureRefreshClock* c, uint64_t g) : clock(c), generation(g) {}
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        PictureRefreshClock* clock;
        uint64_t generation;
        bool ran = false;
        ~Ticket() {
            if (!ran) clock->lost(generation);
        }
    };
    auto ticket = std::make_shared<Ticket>(this, generation);
    auto task = [ticket] {
        ticket->ran = true;
        ticket->clock->beat(ticket->generation);
    };
    if (delay.count() == 0)
        mainQueue().async(std::move(task));
    else
        mainQueue().after(delay, std::move(task));
}

void PictureRefreshClock::beat(uint64_t generation) {
    std::vector<Waiting> due;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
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

void PictureRefreshClock::lost(uint64_t generation) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (generation == generation_) running_ = false;
}
