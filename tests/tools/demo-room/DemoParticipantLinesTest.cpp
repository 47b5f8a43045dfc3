// The pace of a scripted participant's text-box lines: every=MS writes a line
// every MS milliseconds (the demo room's --lines-every passes it to each
// participant, so that a long text box can be watched growing), every=0 none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedParticipantRoom.h"
#include "fixtures/ClientProcess.h"

using namespace quorix::test;

TEST(DemoParticipantLines, LinesComeAtTheAskedPaceOrNotAtAll) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess reader(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(reader.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess chika(room.participantProgram(), room.args("chika", "Chika", {"every=0"}));
    ASSERT_EQ(chika.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess aiko(room.participantProgram(), room.args("aiko", "Aiko", {"every=150"}));
    ASSERT_EQ(aiko.waitLine("LOGIN", 30000), "LOGIN 0");
    // Twenty lines take some four seconds at this pace; at the usual one line
    // in four seconds they would take well over a minute.
    EXPECT_FALSE(reader.waitLine("EVENT TextBox aiko Aiko Hello%20from%20Aiko,%20line%2020.", 40000).empty());
    // By then the silent one, in the room for longer, has written nothing
    // (at the usual pace its first line comes one second in).
    for (const std::string& line : reader.lines())
        EXPECT_NE(line.rfind("EVENT TextBox chika", 0), 0u) << line;
}
