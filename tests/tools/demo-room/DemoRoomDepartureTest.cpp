// Participants leaving the demo room: one ends cleanly (SIGTERM), one is
// killed (its connections drop). A core client in the room sees each give up
// the floor and leave; the room tells of each departure and reaps the
// process at once (no zombie is left behind).
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "DemoRoomGuest.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/app/AppTestSupport.h"

using namespace quorix::test;

namespace {

// Scans the room's output for a line "PARTICIPANT <name> <pid>" and returns the pid of the first
// match, or -1 when none is found; atoi yields 0 on a non-number, which the later ASSERT_GT
// rejects.
pid_t ParticipantPid(const ClientProcess& room, const std::string& name) {
    const std::string prefix = "PARTICIPANT " + name + " ";
    for (const std::string& line : room.lines())
        if (line.rfind(prefix, 0) == 0) return pid_t(std::atoi(line.c_str() + prefix.size()));
    return -1;
}

TEST(DemoRoomDeparture, AParticipantWhoEndsOrDropsLeavesTheFloorAndTheRoom) {
    ensureQtApplication();
    ProxyEnvironment noProxies({});
    ClientProcess room(std::string(QUORIX_TEST_BINARY_DIR) + "/tools/demo-room/quorix_demo_room", {});
    ASSERT_TRUE(room.running());
    const std::string link = room.waitLine("quorix://", 30000);
    ASSERT_FALSE(link.empty());
    const std::vector<std::string> args = DemoRoomGuestArgs(link);
    ASSERT_FALSE(args.empty());
    ClientProcess client(FixtureProgram("quorix_test_client"), args);
    ASSERT_EQ(client.waitLine("LOGIN", 60000), "LOGIN 0");
    // Both participants must hold the floor before either leaves, or there would be no StopSpeech
    // to wait for.
    ASSERT_FALSE(client.waitLine("EVENT StartSpeech aiko", 30000).empty());
    ASSERT_FALSE(client.waitLine("EVENT StartSpeech ben", 60000).empty());

    struct Case {
        const char* id;
        const char* name;
        int signal;
    };
    // SIGTERM lets Aiko end on her own terms; SIGKILL drops Ben's connections with no goodbye.
    for (const Case& c : {Case{"aiko", "Aiko", SIGTERM}, Case{"ben", "Ben", SIGKILL}}) {
        SCOPED_TRACE(c.name);
        const pid_t pid = ParticipantPid(room, c.name);
        ASSERT_GT(pid, 0);
        // Marks the client's output before the signal, so the waits and the search below see only
        // lines that came after it.
        const size_t from = client.lines().size();
        ASSERT_EQ(::kill(pid, c.signal), 0);
        const std::string stop = client.waitLine("EVENT StopSpeech ", 30000, from);
        const std::string leave = client.waitLine(std::string("EVENT LeaveMember ") + c.id, 30000, from);
        EXPECT_FALSE(stop.empty()) << "the floor was not given up";
        EXPECT_FALSE(leave.empty()) << "no leave notice";
        const std::vector<std::string> lines = client.lines();
        // Index of the first line equal to `line` at or after `from`, or lines.size() when it is
        // absent.
        const auto at = [&](const std::string& line) {
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i] == line) return i;
            return lines.size();
        };
        // The order is checked only when both lines came; otherwise both indexes would be
        // lines.size().
        if (!stop.empty() && !leave.empty()) {
            EXPECT_LT(at(stop), at(leave)) << "the floor ends before the leave";
        }
        EXPECT_FALSE(room.waitLine(std::string("demo-room: ") + c.name + " has left", 30000).empty());
        // errno is cleared so the ESRCH check reflects this kill; signal 0 only probes, and a
        // zombie would still be found.
        errno = 0;
        EXPECT_EQ(::kill(pid, 0), -1) << "not reaped";
        EXPECT_EQ(errno, ESRCH);
    }

    // Each departure is done; the room is ended last and must report STOPPED and exit 0.
    ASSERT_EQ(::kill(room.pid(), SIGTERM), 0);
    EXPECT_FALSE(room.waitLine("STOPPED", 60000).empty());
    EXPECT_EQ(room.finish(), 0);
    client.send("quit");
    EXPECT_EQ(client.finish(), 0);
}

}  // namespace
