// Three conference windows as separate processes (quorix_list_client: the
// running program's window controller and list window, one core each) in one
// room of the loopback conference server: the chair A hands the chair to B
// through the user menu; every list window and C's video area follow within
// five seconds (within a second on a quiet machine).
#include <map>

#include "ListClientRoom.h"

namespace login_test {
namespace {

using namespace quorix::test;
using Clock = std::chrono::steady_clock;

std::string lastArea(const ClientProcess& p) {
    const std::vector<std::string> lines = p.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("AREA ", 0) == 0) return it->substr(5);
    return std::string();
}

// The time from `since` until `done` holds (none: not within `limit`).
template <typename Pred>
std::optional<std::chrono::milliseconds> timeUntil(Pred done, Clock::time_point since,
                                                   std::chrono::milliseconds limit) {
    while (!done()) {
        if (Clock::now() - since > limit) return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
}

class ChairHandOverEndToEnd : public LoginTestBase {};

TEST_F(ChairHandOverEndToEnd, TheChairGoesToBAndEveryWindowFollowsWithinFiveSeconds) {
    ListClientRoom room;
    ASSERT_TRUE(room.start());
    auto& clients = room.clients;
    // Everyone lists the three participants with the chair's mark on A.
    const auto listsShow = [&](const ClientProcess& p, const char* chair) {
        const auto rows = ListClientRoom::lastList(p);
        if (rows.size() != 3) return false;
        for (const auto& [id, marked] : rows)
            if (marked != (id == chair)) return false;
        return true;
    };
    for (auto& [id, p] : clients) {
        auto& client = p;  // a name the predicate can capture
        ASSERT_TRUE(timeUntil([&] { return listsShow(*client, "a"); }, Clock::now(), 30s)) << id;
    }

    const Clock::time_point handOver = Clock::now();
    clients["a"]->send("chair b");
    ASSERT_EQ(clients["a"]->waitLine("CHAIR", 10000), "CHAIR 1");
    const auto bList = timeUntil([&] { return listsShow(*clients["b"], "b"); }, handOver, 10s);
    const auto cList = timeUntil([&] { return listsShow(*clients["c"], "b"); }, handOver, 10s);
    const auto cArea = timeUntil([&] { return lastArea(*clients["c"]) == "b"; }, handOver, 10s);
    const auto aList = timeUntil([&] { return listsShow(*clients["a"], "b"); }, handOver, 10s);
    ASSERT_TRUE(bList && cList && cArea && aList);
    // On a quiet machine each follows within a second (the figures below); the
    // bound leaves room for a loaded one and still fails a window that waits
    // for a periodic refresh or a later event instead of the hand-over itself.
    EXPECT_LT(bList->count(), 5000);
    EXPECT_LT(cList->count(), 5000);
    EXPECT_LT(cArea->count(), 5000);
    EXPECT_LT(aList->count(), 5000);
    RecordProperty("bListMs", int(bList->count()));
    RecordProperty("cWindowMs", int(std::max(cList->count(), cArea->count())));

    for (auto& [id, p] : clients) p->send("quit");
    for (auto& [id, p] : clients) EXPECT_EQ(p->finish(20000), 0) << id;
}

}  // namespace
}  // namespace login_test
