// The demo room (quorix_demo_room with its scripted participants) with the
// program's conference window as the guest (quorix_list_client, offscreen):
// what a newcomer tries works. The participants' rows of the permission
// window are announced and can be ticked; Aiko's questionnaire, once
// answered, is closed and leaves room for the guest's own, which both
// participants answer; Ben, sent away, leaves while the guest stays.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <signal.h>

#include <iostream>

#include "../session/LoginTestSupport.h"
#include "fixtures/ClientProcess.h"

namespace login_test {
namespace {

using namespace quorix::test;

// The last line of `p` that begins with `prefix`, from line `from` on.
std::string lastLine(const ClientProcess& p, const std::string& prefix, size_t from = 0) {
    const std::vector<std::string> lines = p.lines();
    for (size_t i = lines.size(); i-- > from;)
        if (lines[i].rfind(prefix, 0) == 0) return lines[i];
    return std::string();
}

// Asks for the permission window's rows until they read `rows` (sorted by id).
bool permissionRowsRead(ClientProcess& guest, const std::string& rows, int seconds, std::string& seen) {
    for (int i = 0; i < seconds; ++i) {
        const size_t from = guest.lines().size();
        guest.send("permissions");
        const std::string line = guest.waitLine("PERMISSIONS", 10000, from);
        if (line.empty()) {
            seen = "no answer";
            continue;
        }
        std::vector<std::string> parts;
        for (size_t start = line.find(' '); start != std::string::npos && start < line.size();) {
            const size_t end = std::min(line.find(';', start + 1), line.size());
            parts.push_back(line.substr(start + 1, end - start - 1));
            start = end;
        }
        std::sort(parts.begin(), parts.end());
        seen.clear();
        for (const std::string& p : parts) seen += (seen.empty() ? "" : ";") + p;
        if (seen == rows) return true;
        std::this_thread::sleep_for(1s);
    }
    return false;
}

class DemoRoomNewcomer : public LoginTestBase {};

TEST_F(DemoRoomNewcomer, TheParticipantsAnswerWhatTheGuestAsksOfThem) {
    const std::string roomProgram = std::string(QUORIX_TEST_BINARY_DIR) + "/tools/demo-room/quorix_demo_room";
    if (!QFile::exists(QString::fromStdString(roomProgram))) GTEST_SKIP() << "built without the demo room";
    ClientProcess room(roomProgram, {});
    const std::string link = room.waitLine("quorix://", 30000);
    ASSERT_FALSE(link.empty());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    home.setAutoRemove(false);
    ClientProcess guest(FixtureProgram("quorix_list_client"),
                        {"link=" + link, "home=" + home.path().toStdString(), "features=program"});
    ASSERT_TRUE(guest.sawLine("LOGIN", 60000));
    ASSERT_FALSE(room.waitLine("PARTICIPANT Ben", 60000).empty());

    // Each participant's row: announced, and every function (documents,
    // screen sharing, remote settings) free to tick. Ticked and applied,
    // Aiko's remote settings show as granted.
    std::string rows;
    EXPECT_TRUE(permissionRowsRead(guest, "aiko:1:0:0:0;ben:1:0:0:0", 60, rows)) << rows;
    guest.send("grant aiko 2");
    ASSERT_FALSE(guest.waitLine("GRANT", 10000).empty());
    EXPECT_TRUE(permissionRowsRead(guest, "aiko:1:0:0:1;ben:1:0:0:0", 20, rows)) << rows;

    // Aiko's questionnaire reaches the guest (15 s after her login); answered,
    // it is closed, and the guest's own gets both answers.
    ASSERT_FALSE(guest.waitLine("QUESTIONNAIRE 1 aiko", 90000).empty());
    size_t from = guest.lines().size();
    guest.send("answer 1 1");
    ASSERT_FALSE(guest.waitLine("QUESTIONNAIRE 0 ", 30000, from).empty()) << "Aiko's questionnaire stays";
    from = guest.lines().size();
    guest.send("question");
    ASSERT_FALSE(guest.waitLine("QUESTIONNAIRE 1 - 0", 10000, from).empty()) << "the guest's is refused";
    EXPECT_FALSE(guest.waitLine("QUESTIONNAIRE 1 - 2", 30000, from).empty())
        << lastLine(guest, "QUESTIONNAIRE");
    EXPECT_TRUE(lastLine(guest, "QUESTIONNAIRE 1 aiko", from).empty()) << "Aiko's replaced the guest's";

    // Ben, sent away from the participant list, leaves; the guest stays.
    guest.send("leave ben");
    EXPECT_EQ(guest.waitLine("LEAVE", 10000), "LEAVE 1");
    EXPECT_FALSE(room.waitLine("demo-room: Ben has left", 30000).empty());
    EXPECT_TRUE(lastLine(guest, "ALERT").empty()) << lastLine(guest, "ALERT");
    EXPECT_FALSE(guest.exited());

    // The result window of the guest's running questionnaire closes as at a leave.
    guest.send("closewindows");
    EXPECT_FALSE(guest.waitLine("CLOSED", 10000).empty());
    guest.send("quit");
    EXPECT_EQ(guest.finish(20000), 0);
    ASSERT_EQ(::kill(room.pid(), SIGTERM), 0);
    EXPECT_FALSE(room.waitLine("STOPPED", 60000).empty());
    EXPECT_EQ(room.finish(), 0);
    if (!HasFailure()) home.remove();
    else std::cerr << "the guest's settings and logs: " << home.path().toStdString() << "\n";
}

}  // namespace
}  // namespace login_test
