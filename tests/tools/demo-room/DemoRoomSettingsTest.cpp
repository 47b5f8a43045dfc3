// A scripted participant of the demo room answers a chair's request for its
// device settings and lists as a client does, so the chair's table of
// everyone's settings lists it, and lets the chair change them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedParticipantRoom.h"
#include "fixtures/ClientProcess.h"

using namespace quorix::test;

TEST(DemoRoomSettings, AParticipantAnswersForItsDeviceSettingsAndLetsThemBeChanged) {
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

    // Its device lists, asked of it alone, and a change, which it applies:
    // the next reading shows it.
    struct Case {
        std::string request;
        std::string answer;
    };
    const Case asked[] = {
        {"cmd free 10041 aiko 2 ~", "EVENT FreeMessageData 10042 aiko 0 " + EscapeArg("#MICNUM=1\n#ACTIVE=1\n#DATA=Aiko's tone\n")},
        {"cmd free 10041 aiko 5 ~",
         "EVENT FreeMessageData 10042 aiko 0 " + EscapeArg("#RESONUM=2\n#ACTIVE=2\n#DATA=320 * 240\n640 * 480\n")},
        {"cmd free 10043 aiko 1 " + EscapeArg("#TYPE=0\n#MICVOL=10\n#CAMONOFF=0\n"),
         "EVENT FreeMessageData 10044 aiko 0 " + EscapeArg("#TYPE=0\n#MICVOL=10\n#CAMONOFF=0\n")},
        {"cmd free 10043 aiko 1 " + EscapeArg("#TYPE=0\n#FPS=60\n"), "EVENT FreeMessageData 10044 aiko -1"},
    };
    for (const Case& c : asked) {
        SCOPED_TRACE(c.request);
        const size_t from = chair.lines().size();
        chair.send(c.request);
        EXPECT_EQ(chair.waitLine("EVENT FreeMessageData 1004", 20000, from).rfind(c.answer, 0), 0u) << "no answer";
    }
    const size_t from = chair.lines().size();
    chair.send("cmd free 10041 aiko 1 ~");
    const std::string again = UnescapeArg(chair.waitLine(prefix, 20000, from).substr(prefix.size()));
    for (const char* item : {"\n#MICVOL=10\n", "\n#CAMONOFF=0\n", "\n#MICONOFF=1\n"})
        EXPECT_NE(again.find(item), std::string::npos) << item << " missing from " << again;
    EXPECT_EQ(aiko.finish(20000), 0);
}
