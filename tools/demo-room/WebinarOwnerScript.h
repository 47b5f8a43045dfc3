// The scripted owner of a webinar demo room: what it does, and when. It runs
// the webinar round after round, one step every step period:
//   1. holds the floor (taking it again after a pause) and shows its first
//      layout, for two steps;
//   2. shows the video grid, its shared screen and the text box ("1:2:1") and
//      starts sharing its screen;
//   3. stops sharing (the layout stays: the attendees see the placeholder);
//   4. gives its floor up for a step: the webinar pauses.
// An attendee's request for the floor is granted at once and taken back a
// hold period later. The script only decides; the participant's program
// carries each action out with its core. Used from one thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace demo_room {

class WebinarOwnerScript {
public:
    using Clock = std::chrono::steady_clock;

    struct Action {
        enum Kind { ShowLayout, StartShare, StopShare, StartSpeech, StopSpeech, GrantFloor, TakeFloorBack };
        Kind kind;
        std::string text;  // the layout text, or the attendee's user id
        bool operator==(const Action&) const = default;
    };

    // The layout with the shared screen beside the video grid, over the text box.
    static constexpr const char* kSharingLayout = "1:2:1";

    WebinarOwnerScript(std::string firstLayout, std::chrono::milliseconds step,
                       std::chrono::milliseconds hold, Clock::time_point start);

    // What is due by `now` (each action once, in order).
    std::vector<Action> tick(Clock::time_point now);
    // An attendee asked for the floor.
    void onFloorRequest(const std::string& userId, Clock::time_point now);
    // The layout the room shows now (for newcomers and the repeats).
    const std::string& layout() const { return layout_; }
    // When tick() has something to do next.
    Clock::time_point nextDue() const;

private:
    struct Hold {
        std::string userId;
        Clock::time_point until;
    };
    const std::string firstLayout_;
    const std::chrono::milliseconds step_, hold_;
    std::string layout_;
    int nextStep_ = 0;
    Clock::time_point nextStepAt_;
    bool speaking_ = true;
    std::vector<std::string> requests_;
    std::vector<Hold> holds_;
};

}  // namespace demo_room
