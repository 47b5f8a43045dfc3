// A scripted participant of the demo room answers a chair's request for its
// device settings as a client does, so the chair's table of everyone's
// settings lists it; what it does not have (device lists, changes) it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedParticipantRoom.h"
#include "fixtures/ClientProcess.h"

using namespace quorix::test;

TEST(DemoRoomSettings, AParticipantAnswersARequestForItsDeviceSettings) {
    ScriptedParticipantRoom room;
    ASSERT_TRUE(room.relay.listening());
    ClientProcess chair(FixtureProgram("quorix_test_client"), room.args("guest", "Guest"));
    ASSERT_EQ(chair.waitLine("LOGIN", 30000), "LOGIN 0");
    ClientProcess aiko(room.participantProgram(), room.args("aiko", "Aiko"));
    ASSERT_EQ(aiko.waitLine("LOGIN", 30000), "LOGIN 0");

    // The settings, asked of everyone: the text a client sends of itself.
    chair.send("cmd free 10041 ~ 1 ~");
    const std::string prefix = "EVENT FreeMessageData 10042 aiko 0 ";
    const std::string answer = chair.waitLine(prefix, 20000);
    ASSERT_FALSE(answer.empty()) << "the settings are not answered";
    const std::string text = UnescapeArg(answer.substr(prefix.size()));
    EXPECT_EQ(text.rfind("#OS=Linux ", 0), 0u) << text;
    for (const char* item :
         {"\n#TYPE=0\n", "\n#MICVOL=80\n", "\n#MICONOFF=1\n", "\n#SPKVOL=70\n", "\n#CAMONOFF=1\n",
          "\n#CAMDEV=Aiko's picture\n", "\n#FPS=15\n", "\n#RESO=640 * 480\n"})
        EXPECT_NE(text.find(item), std::string::npos) << item << " missing from " << text;

    // A device list, asked of it alone, and a change: refused, not left unanswered.
    struct Case {
        std::string request;
        std::string answer;
    };
    const Case refused[] = {
        {"cmd free 10041 aiko 2 ~", "EVENT FreeMessageData 10042 aiko -1"},
        {"cmd free 10043 aiko 1 " + EscapeArg("#TYPE=0\n#MICVOL=10\n"),
         "EVENT FreeMessageData 10044 aiko -1"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.request);
        const size_t from = chair.lines().size();
        chair.send(c.request);
        EXPECT_FALSE(chair.waitLine(c.answer, 20000, from).empty()) << "no answer";
    }
    EXPECT_EQ(aiko.finish(20000), 0);
}
