// Three conference windows as separate processes (quorix_list_client) in one
// room of the loopback conference server: the chair A sends B away through
// the participant list's menu. B alone is told, by a notice naming A, and
// leaves; A and C stay in the room and their lists drop B.
#include <QDir>
#include <QTemporaryDir>
#include <map>

#include "../session/LoginTestSupport.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"

namespace login_test {
namespace {

using namespace quorix::test;

// The ids of the last "LIST" line, marks left off.
std::vector<std::string> lastListIds(const ClientProcess& p) {
    const std::vector<std::string> lines = p.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->rfind("LIST ", 0) != 0) continue;
        std::vector<std::string> ids;
        const std::string rest = it->substr(5);
        size_t start = 0;
        while (start < rest.size()) {
            const size_t end = std::min(rest.find(',', start), rest.size());
            std::string id = rest.substr(start, end - start);
            if (!id.empty() && id.back() == '*') id.pop_back();
            if (!id.empty()) ids.push_back(id);
            start = end + 1;
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    return {};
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
    RelayFixture relay;
    ASSERT_TRUE(relay.listening());
    ConfServerScript script;
    for (int i = 0; i < 5; ++i) script.relays[i] = {relay.addr(), relay.port(i)};
    script.owner = "a";
    ConfServerFixture conf(script);
    RoomWebService web;
    web.setConfig({{"SERVERIP", "127.0.0.1:" + std::to_string(conf.port())},
                   {"CATEGORY", "0"},
                   {"OWNER", "a"},
                   {"USERLISTMODE", "Y"},
                   {"FORCE_LEAVE", "Y"},
                   {"MAXPARTICIPANT", "8"},
                   {"OPTION_STR", R"({"roomlist_max":"8"})"}});
    QTemporaryDir homes;
    ASSERT_TRUE(homes.isValid());

    std::map<std::string, std::unique_ptr<ClientProcess>> clients;
    for (const char* id : {"a", "b", "c"}) {
        const QString name = QString("User ") + QString(id).toUpper();
        const QString link =
            LaunchLink({"Quorix", id, "secret", name, "7", "8", web.address(), "", "", "", "key=tok123"});
        const QString home = homes.path() + "/" + id;
        QDir().mkpath(home);
        clients[id] = std::make_unique<ClientProcess>(
            FixtureProgram("quorix_list_client"),
            std::vector<std::string>{"link=" + link.toStdString(), "home=" + home.toStdString()});
        ASSERT_TRUE(clients[id]->sawLine("LOGIN", 60000)) << id;
    }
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
