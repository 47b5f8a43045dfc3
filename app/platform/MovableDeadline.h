#pragma once
// A deadline on the main queue that renewals move later: a hold that ends a
// fixed time after the last renewal, however often it is renewed. One
// main-queue task is armed at a time; when it runs before the deadline (which
// a renewal moved) it arms itself again for the rest, so a burst of renewals
// costs no more wake-ups than one. Main thread only; the tasks are skipped
// once `context` is gone.
#include <chrono>
#include <cstdint>
#include <functional>

class QObject;

class MovableDeadline {
public:
    MovableDeadline(const QObject* context, std::function<void()> expired);
    MovableDeadline(const MovableDeadline&) = delete;
    MovableDeadline& operator=(const MovableDeadline&) = delete;

    // The deadline is `in` from now on the main queue's clock; `expired` runs
    // once it has passed, unless start or stop comes first.
    void start(std::chrono::milliseconds in);
    // Nothing runs; an armed task finds nothing pending and ends.
    void stop() { pending_ = false; }
    bool pending() const { return pending_; }

private:
    void arm(std::chrono::milliseconds due);

    const QObject* context_;
    std::function<void()> expired_;
    std::chrono::milliseconds due_{0};
    std::chrono::milliseconds armedDue_{0};
    uint64_t generation_ = 0;
    bool pending_ = false;
    bool armed_ = false;
};
