/*
 * Implements the renewable deadline: start records the due time and arms a main-queue task only
 * when none is armed early enough; each task checks its generation, then fires, re-arms for a
 * moved deadline, or ends when stopped.
 */
#include "MovableDeadline.h"

#include <algorithm>

#include "Dispatch.h"

MovableDeadline::MovableDeadline(const QObject* context, std::function<void()> expired)
    : context_(context), expired_(std::move(expired)) {}

void MovableDeadline::start(std::chrono::milliseconds in) {
    due_ = mainQueue().now() + in;
    pending_ = true;
    // An armed task due no later than the deadline looks again when it runs.
    if (armed_ && armedDue_ <= due_) return;
    arm(due_);
}

void MovableDeadline::arm(std::chrono::milliseconds due) {
    const uint64_t generation = ++generation_;
    armed_ = true;
    armedDue_ = due;
    const std::chrono::milliseconds delay = std::max(due - mainQueue().now(), std::chrono::milliseconds(0));
    mainQueue().after(delay, context_, [this, generation] {
        // An older task superseded by a newer arm ends here.
        if (generation != generation_) return;
        armed_ = false;
        if (!pending_) return;
        if (mainQueue().now() < due_) {
            arm(due_);
            return;
        }
        pending_ = false;
        expired_();
    });
}
