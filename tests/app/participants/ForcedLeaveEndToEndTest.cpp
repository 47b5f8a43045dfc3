// Three conference windows as separate processes (quorix_list_client) in one
// room of the loopback conference server: the chair A sends B away through
// the participant list's menu. B alone is told, by a notice naming A, and
// leaves; A and C stay in the room and their lists drop B.
#include <map>

#include "ListClientRoom.h"

namespace login_test {
namespace {

using namespace quorix::test;

// The ids of the last "LIST" line, marks left off, in order.
std::vector<std::string> lastListIds(const ClientProcess& p) {
    std::vector<std::string> ids;
    for (const auto& [id, marked] : ListClientRoom::lastList(p)) ids.push_back(id);
    return ids;
}

bool listShows(const ClientProcess& p, const std::vector<std::string>& ids, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (lastListIds(p) != ids) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ForcedLeaveEndToEnd : public LoginTestBase {};

TEST_F(ForcedLeaveEndToEnd, TheChairStaysAndTheParticipantSentAwayIsToldByWhomAndLeaves) {
    ListClientRoom room;
    ASSERT_TRUE(room.start({{"FORCE_LEAVE", "Y"}}));
    auto& clients = room.clients;
    auto& conf = *room.conf;
    for (auto& [id, p] : clients) ASSERT_TRUE(listShows(*p, {"a", "b", "c"}, 30000)) << id;

    clients["a"]->send("leave b");
    ASSERT_EQ(clients["a"]->waitLine("LEAVE", 10000), "LEAVE 1");
    EXPECT_EQ(clients["b"]->waitLine("ALERT", 20000), "ALERT You were made to leave the room by User A.");
    ASSERT_TRUE(conf.waitLeft("b", 20000)) << "B stays in the room";
    EXPECT_TRUE(listShows(*clients["a"], {"a", "c"}, 20000));
    EXPECT_TRUE(listShows(*clients["c"], {"a", "c"}, 20000));

    // A and C are still in the room, and neither was told to leave.
    for (const char* id : {"a", "c"}) {
        EXPECT_TRUE(conf.waitEntered(id, 0)) << id;
        for (const std::string& line : clients[id]->lines())
            EXPECT_EQ(line.rfind("ALERT", 0), std::string::npos) << id << ": " << line;
    }
    for (auto& [id, p] : clients) p->send("quit");
    for (auto& [id, p] : clients) EXPECT_EQ(p->finish(20000), 0) << id;
}

}  // namespace
}  // namespace login_test
