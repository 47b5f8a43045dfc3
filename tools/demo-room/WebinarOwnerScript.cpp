/*
 * Turns floor requests and the passing of time into the owner's actions. onFloorRequest queues a
 * user. tick grants the queued requests, takes back expired holds, then runs every script step
 * that has come due. nextDue tells the caller when to tick next. The four-step cycle repeats, and
 * its first step lasts two step periods.
 */
#include "WebinarOwnerScript.h"

#include <algorithm>

namespace demo_room {

WebinarOwnerScript::WebinarOwnerScript(std::string firstLayout, std::chrono::milliseconds step,
                                       std::chrono::milliseconds hold, Clock::time_point start)
    : firstLayout_(std::move(firstLayout)),
      step_(step),
      hold_(hold),
      layout_(firstLayout_),
      nextStepAt_(start) {}

void WebinarOwnerScript::onFloorRequest(const std::string& userId, Clock::time_point now) {
    // A user who already holds the floor, or is already queued, is ignored, so each request yields
    // one grant.
    if (std::any_of(holds_.begin(), holds_.end(), [&](const Hold& h) { return h.userId == userId; })) return;
    if (std::find(requests_.begin(), requests_.end(), userId) != requests_.end()) return;
    requests_.push_back(userId);
    (void)now;
}

WebinarOwnerScript::Clock::time_point WebinarOwnerScript::nextDue() const {
    Clock::time_point due = nextStepAt_;
    for (const Hold& h : holds_) due = std::min(due, h.until);
    return due;
}

std::vector<WebinarOwnerScript::Action> WebinarOwnerScript::tick(Clock::time_point now) {
    std::vector<Action> due;
    for (const std::string& id : requests_) {
        due.push_back({Action::GrantFloor, id});
        holds_.push_back({id, now + hold_});
    }
    requests_.clear();
    for (auto h = holds_.begin(); h != holds_.end();) {
        if (h->until > now) {
            ++h;
            continue;
        }
        due.push_back({Action::TakeFloorBack, h->userId});
        h = holds_.erase(h);
    }
    // A loop rather than an if, so a late tick catches up on every missed step in order. With a 10
    // s step, a tick at start+25 s emits steps 0 and 1, since step 1 fell due at start+20 s.
    while (now >= nextStepAt_) {
        switch (nextStep_) {
            case 0:
                // speaking_ starts true, so only rounds that follow a pause emit StartSpeech.
                if (!speaking_) due.push_back({Action::StartSpeech, {}});
                speaking_ = true;
                layout_ = firstLayout_;
                due.push_back({Action::ShowLayout, layout_});
                break;
            case 1:
                layout_ = kSharingLayout;
                due.push_back({Action::ShowLayout, layout_});
                due.push_back({Action::StartShare, {}});
                break;
            case 2:
                due.push_back({Action::StopShare, {}});
                break;
            default:
                speaking_ = false;
                due.push_back({Action::StopSpeech, {}});
                break;
        }
        // The first layout stays two steps: a newcomer has time to see it.
        nextStepAt_ += nextStep_ == 0 ? 2 * step_ : step_;
        nextStep_ = (nextStep_ + 1) % 4;
    }
    return due;
}

}  // namespace demo_room
