// The demo room's first participant asks for the floor soon after the guest
// is in, and then rarely: each request is an alert that takes the keyboard
// from whatever the guest has open (a menu closes), so a newcomer must be
// able to use the window between two of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "DemoRoomGuest.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/app/AppTestSupport.h"

using namespace quorix::test;

namespace {

TEST(DemoRoomFloorRequests, AikosFirstRequestComesSoonAndNoOtherWithinTwoMinutes) {
    ensureQtApplication();
    ProxyEnvironment noProxies({});
    ClientProcess room(std::string(QUORIX_TEST_BINARY_DIR) + "/tools/demo-room/quorix_demo_room", {});
    const std::string link = room.waitLine("quorix://", 30000);
    ASSERT_FALSE(link.empty()) << testing::PrintToString(room.lines());
    const std::vector<std::string> args = DemoRoomGuestArgs(link);
    ASSERT_FALSE(args.empty());
    ClientProcess guest(FixtureProgram("quorix_test_client"), args);
    ASSERT_EQ(guest.waitLine("LOGIN", 60000), "LOGIN 0");

    // The first request, some 15 s after Aiko's login (which came before the link).
    const std::string first = guest.waitLine("EVENT SpeechReserve aiko", 90000);
    ASSERT_FALSE(first.empty()) << "Aiko never asks for the floor";
    const auto asked = std::chrono::steady_clock::now();
    size_t after = 0;
    const std::vector<std::string> lines = guest.lines();
    while (after < lines.size() && lines[after] != first) ++after;
    // None again for two minutes (the wait starts late on a loaded machine,
    // which only shortens the span watched).
    const auto left = std::chrono::seconds(120) - (std::chrono::steady_clock::now() - asked);
    const std::string again = guest.waitLine(
        "EVENT SpeechReserve aiko", int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()), after + 1);
    EXPECT_TRUE(again.empty()) << "Aiko asks again within two minutes";

    // The guest leaves a room that is still there, then the room stops.
    guest.send("quit");
    EXPECT_EQ(guest.finish(60000), 0);
    ASSERT_EQ(::kill(room.pid(), SIGTERM), 0);
    EXPECT_FALSE(room.waitLine("STOPPED", 60000).empty());
    EXPECT_EQ(room.finish(), 0);
}

}  // namespace
