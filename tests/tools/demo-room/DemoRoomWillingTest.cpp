// The demo room's scripted participants let a newcomer try what a chair can
// do with them: they announce their permissions to the chair and take its
// grants, a sharer lets a viewer who asks operate its screen, one sent away
// leaves, and questionnaires come at a pace a newcomer can follow.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedParticipantRoom.h"
#include "fixtures/ClientProcess.h"

using namespace quorix::test;

namespace {

// The lines of `p` from `from` on that begin with `prefix`.
std::vector<std::string> LinesFrom(const ClientProcess& p, const std::string& prefix, size_t from = 0) {
    std::vector<std::string> out;
    const std::vector<std::string> lines = p.lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i]);
    return out;
}

// Waits until `p` has written `line` from line `from` on.
bool SawExactly(const ClientProcess& p, const std::string& line, size_t from, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (const std::string& l : LinesFrom(p, line, from))
            if (l == line) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

TEST(DemoRoomWilling, ParticipantsAnnounceTheirPermissionsToTheChairAndTakeItsGrants) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    // Aiko is in before the chair, Ben comes after it.
    ClientProcess aiko(room.participantProgram(), room.args("aiko", "Aiko", {"chair=guest", "every=0"}));
    ASSERT_EQ(aiko.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess chair(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(chair.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess ben(room.participantProgram(), room.args("ben", "Ben", {"chair=guest", "every=0"}));
    ASSERT_EQ(ben.waitLine("LOGIN", 30000), "LOGIN 0");

    // Each says that it can use document and screen sharing and remote
    // settings (7) and holds no grant yet.
    for (const char* who : {"aiko", "ben"})
        EXPECT_EQ(chair.waitLine(std::string("EVENT Permission ") + who, 30000),
                  std::string("EVENT Permission ") + who + " 3 2 7 0")
            << who;

    // The chair grants Aiko document sharing and remote settings (5); a
    // change of chair has her announce herself again, with the grants.
    chair.send("perm aiko 3 1 7 5");
    ASSERT_FALSE(chair.waitLine("SENT perm 1", 10000).empty());
    const size_t from = chair.lines().size();
    chair.send("cmd owner guest");
    EXPECT_TRUE(SawExactly(chair, "EVENT Permission aiko 3 2 7 5", from, 30000));
    EXPECT_TRUE(SawExactly(chair, "EVENT Permission ben 3 2 7 0", from, 30000));
    chair.send("quit");
    EXPECT_EQ(chair.finish(20000), 0);
}

TEST(DemoRoomWilling, TheSharerLetsAViewerWhoAsksOperateItsScreen) {
    RelayScript relay;
    relay.arbitrateSharingControl = true;
    ScriptedParticipantRoom room(relay);
    ASSERT_TRUE(room.relay.listening());
    ClientProcess viewer(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(viewer.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess ben(room.participantProgram(), room.args("ben", "Ben", {"share=1", "every=0"}));
    ASSERT_EQ(ben.waitLine("LOGIN", 30000), "LOGIN 0");
    ASSERT_FALSE(viewer.waitLine("EVENT APShareStart", 30000).empty());

    viewer.send("ascmd control-req");
    EXPECT_EQ(viewer.waitLine("EVENT ASControlRes", 30000).rfind("EVENT ASControlRes 0 guest", 0), 0u);
    EXPECT_EQ(viewer.waitLine("EVENT APShareControlChange", 30000), "EVENT APShareControlChange guest Guest");
    viewer.send("quit");
    EXPECT_EQ(viewer.finish(20000), 0);
}

TEST(DemoRoomWilling, AParticipantSentAwayLeavesAndTheChairStays) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess chair(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(chair.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess ben(room.participantProgram(), room.args("ben", "Ben", {"every=0"}));
    ASSERT_EQ(ben.waitLine("LOGIN", 30000), "LOGIN 0");
    ASSERT_TRUE(room.conf.waitEntered("ben", 30000));

    chair.send("cmd forceleave ben");
    EXPECT_FALSE(ben.waitLine("TERM", 30000).empty()) << "Ben stays";
    EXPECT_EQ(ben.finish(20000), 0);
    EXPECT_FALSE(chair.waitLine("EVENT LeaveMember ben", 30000).empty());
    EXPECT_TRUE(room.conf.waitEntered("guest", 0)) << "the chair left";
    EXPECT_TRUE(LinesFrom(chair, "EVENT ForceLeave").empty()) << "the chair was told to leave";
    chair.send("quit");
    EXPECT_EQ(chair.finish(20000), 0);
}

TEST(DemoRoomWilling, AQuestionnaireStaysUntilAnsweredAndNoneComesWhileTheGuestsRuns) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess guest(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(guest.waitLine("LOGIN", 30000), "LOGIN 0");
    // The period between questionnaires; an unanswered one stays for five.
    constexpr int kPeriodMs = 2000;
    ClientProcess aiko(room.participantProgram(),
                       room.args("aiko", "Aiko", {"question=" + std::to_string(kPeriodMs), "questionfirst=200",
                                                  "every=0"}));
    ASSERT_EQ(aiko.waitLine("LOGIN", 30000), "LOGIN 0");

    // The guest receives one and acknowledges it, as a client does; unanswered,
    // it stays: no other comes and it is not closed.
    ASSERT_FALSE(guest.waitLine("EVENT QuestionStart aiko", 30000).empty());
    guest.send("cmd qreceived aiko guest");
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPeriodMs));
    EXPECT_EQ(LinesFrom(guest, "EVENT QuestionStart aiko").size(), 1u);
    EXPECT_TRUE(LinesFrom(guest, "EVENT QuestionStop").empty());

    // Answered, it is closed a few seconds later; the next comes a period after.
    size_t from = guest.lines().size();
    guest.send("cmd answer aiko 1 1");
    EXPECT_FALSE(guest.waitLine("EVENT QuestionStop aiko", 30000, from).empty());
    EXPECT_FALSE(guest.waitLine("EVENT QuestionStart aiko", 30000, from).empty());

    // The guest's own questionnaire: Aiko answers it, and issues none of hers
    // while it runs (an answer of hers comes after any questionnaire she
    // issued before she learnt of the guest's).
    from = guest.lines().size();
    guest.send("cmd qreceived aiko guest");
    guest.send("cmd answer aiko 1 1");
    EXPECT_FALSE(guest.waitLine("EVENT QuestionStop aiko", 30000, from).empty());
    from = guest.lines().size();
    guest.send("cmd question ~ Tea? 0 0 yes no");
    EXPECT_FALSE(guest.waitLine("EVENT QuestionReceived aiko", 30000, from).empty());
    EXPECT_EQ(guest.waitLine("EVENT QuestionAnswer aiko", 30000, from), "EVENT QuestionAnswer aiko 1 1");
    from = guest.lines().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPeriodMs));
    EXPECT_TRUE(LinesFrom(guest, "EVENT QuestionStart aiko", from).empty()) << "Aiko asks while the guest does";
    guest.send("cmd qstop aiko");
    EXPECT_FALSE(guest.waitLine("EVENT QuestionStart aiko", 30000, from).empty()) << "Aiko asks no more";
    guest.send("quit");
    EXPECT_EQ(guest.finish(20000), 0);
}
