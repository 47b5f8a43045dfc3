/*
 * Runs a participant's timed floor requests on a thread that the constructor starts and stop()
 * ends; the destructor also calls stop(). Every wait goes through pause(), so stop() cuts short
 * whichever wait is under way.
 */
#include "FloorScript.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "interface/QuorixCoreAPI.h"

namespace demo_room {

FloorScript::FloorScript(std::string userId, std::string name, int periodMs, int firstMs)
    : userId_(std::move(userId)), name_(std::move(name)), periodMs_(periodMs), firstMs_(std::max(0, firstMs)) {
    // With a period of 0 or less no thread starts, and stop() then has nothing to join.
    if (periodMs_ > 0) thread_ = std::thread([this] { run(); });
}

FloorScript::~FloorScript() {
    stop();
}

void FloorScript::stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopped_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool FloorScript::pause(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    // wait_for with a predicate returns true once stopped_ is set, so this is false after stop()
    // and true on a plain timeout.
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopped_; });
}

void FloorScript::run() {
    const int half = periodMs_ / 2;
    for (int wait = firstMs_; pause(wait); wait = half) {
        QuorixCoreSpeechReserve();
        std::fprintf(stderr, "demo-room: %s asks for the floor\n", name_.c_str());
        std::fflush(stderr);
        const bool going = pause(half);
        // The reservation is cancelled even when stop() cut the hold short, and only then does the
        // loop end.
        QuorixCoreSpeechReserveCancel(userId_.c_str());
        std::fprintf(stderr, "demo-room: %s gives the floor back\n", name_.c_str());
        std::fflush(stderr);
        if (!going) break;
    }
}

}  // namespace demo_room
