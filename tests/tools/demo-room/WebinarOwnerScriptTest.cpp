// The demo room's scripted webinar owner: the round of layouts, the share and
// the pause, one step at a time, and the floor granted to whoever asks and
// taken back a hold period later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebinarOwnerScript.h"

namespace {

using demo_room::WebinarOwnerScript;
using OwnerAction = WebinarOwnerScript::Action;
using namespace std::chrono_literals;

TEST(WebinarOwnerScript, RunsTheRoundOfLayoutsShareAndPauseStepByStep) {
    const auto t0 = WebinarOwnerScript::Clock::now();
    WebinarOwnerScript script("1:-1:1", 10s, 15s, t0);
    struct Step {
        std::chrono::milliseconds at;
        std::vector<OwnerAction> actions;
        const char* layout;
    };
    const std::vector<Step> steps = {
        {0ms, {{OwnerAction::ShowLayout, "1:-1:1"}}, "1:-1:1"},
        {19999ms, {}, "1:-1:1"},  // the first layout stays two steps
        {20s, {{OwnerAction::ShowLayout, "1:2:1"}, {OwnerAction::StartShare, ""}}, "1:2:1"},
        {30s, {{OwnerAction::StopShare, ""}}, "1:2:1"},
        {40s, {{OwnerAction::StopSpeech, ""}}, "1:2:1"},
        // The next round takes the floor again before its layout.
        {50s, {{OwnerAction::StartSpeech, ""}, {OwnerAction::ShowLayout, "1:-1:1"}}, "1:-1:1"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at.count());
        EXPECT_EQ(script.tick(t0 + s.at), s.actions);
        EXPECT_EQ(script.layout(), s.layout);
    }
    EXPECT_EQ(script.nextDue(), t0 + 70s);
    // A late tick catches up every step it missed, in order.
    const std::vector<OwnerAction> late = script.tick(t0 + 80s);
    ASSERT_EQ(late.size(), 3u);
    EXPECT_EQ(late[0].kind, OwnerAction::ShowLayout);
    EXPECT_EQ(late[1].kind, OwnerAction::StartShare);
    EXPECT_EQ(late[2].kind, OwnerAction::StopShare);
}

TEST(WebinarOwnerScript, GrantsTheFloorOnceAndTakesItBackAfterTheHold) {
    const auto t0 = WebinarOwnerScript::Clock::now();
    WebinarOwnerScript script("1:1:0", 100s, 15s, t0 + 1000s);
    script.onFloorRequest("guest", t0);
    script.onFloorRequest("guest", t0);  // asked twice before the answer
    EXPECT_EQ(script.tick(t0), (std::vector<OwnerAction>{{OwnerAction::GrantFloor, "guest"}}));
    script.onFloorRequest("guest", t0 + 1s);  // holds it already
    EXPECT_TRUE(script.tick(t0 + 14s).empty());
    EXPECT_EQ(script.nextDue(), t0 + 15s);
    EXPECT_EQ(script.tick(t0 + 15s), (std::vector<OwnerAction>{{OwnerAction::TakeFloorBack, "guest"}}));
    // A new request after the hold is granted again.
    script.onFloorRequest("guest", t0 + 16s);
    EXPECT_EQ(script.tick(t0 + 16s), (std::vector<OwnerAction>{{OwnerAction::GrantFloor, "guest"}}));
}

}  // namespace
