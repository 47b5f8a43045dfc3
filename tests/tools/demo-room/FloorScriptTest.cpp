// A scripted participant of the demo room with a floor period asks for the
// floor and gives it back on its timer; another participant of the room sees
// each request come and go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedRoom.h"
#include "fixtures/ClientProcess.h"

using namespace quorix::test;

TEST(DemoRoomFloor, AParticipantAsksForTheFloorAndGivesItBackOnItsTimer) {
    ScriptedRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess watcher(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(watcher.waitLine("LOGIN", 30000), "LOGIN 0");
    std::vector<std::string> scripted = room.args("aiko", "Aiko");
    scripted.push_back("floor=1000");
    ClientProcess aiko(ScriptedRoom::participant(), scripted);
    ASSERT_EQ(aiko.waitLine("LOGIN", 30000), "LOGIN 0");

    // Two rounds: a request, then its withdrawal, each in turn.
    size_t from = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string asked = watcher.waitLine("EVENT SpeechReserve aiko", 20000, from);
        ASSERT_FALSE(asked.empty());
        const std::vector<std::string> lines = watcher.lines();
        size_t at = from;
        while (at < lines.size() && lines[at] != asked) ++at;
        const std::string withdrawn = watcher.waitLine("EVENT SpeechReserveCancel", 20000, at);
        ASSERT_FALSE(withdrawn.empty());
        EXPECT_NE(withdrawn.find("aiko"), std::string::npos) << withdrawn;
        const std::vector<std::string> after = watcher.lines();
        from = at;
        while (from < after.size() && after[from] != withdrawn) ++from;
        ++from;
    }
    EXPECT_EQ(aiko.finish(20000), 0);
}
