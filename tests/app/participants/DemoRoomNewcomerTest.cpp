// The demo room (quorix_demo_room with its scripted participants) with the
// program's conference window as the guest (quorix_list_client, offscreen):
// what a newcomer tries works. The participants' rows of the permission
// window are announced and can be ticked; Aiko's questionnaire, once
// answered, is closed and leaves room for the guest's own, which both
// participants answer; Ben, sent away, leaves while the guest stays. What the
// chair's menus ask of a participant is done: Ben's share stops when the
// guest stops it, Aiko answers display control and shares her screen when
// the guest asks her to, and in a webinar Ben's speech ends when the guest
// ends it.
#include <QDir>
#include <QDirIterator>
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

// Whether a log file of the guest's settings folder has a line containing `text`.
bool guestLogged(const QString& home, const QString& text) {
    QDirIterator files(home, {QStringLiteral("log*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text)) return true;
    }
    return false;
}

// The demo room with `args`, its link, and the program's window as its
// guest (home in `home`), logged in.
struct GuestInDemoRoom {
    explicit GuestInDemoRoom(std::vector<std::string> args)
        : room(std::string(QUORIX_TEST_BINARY_DIR) + "/tools/demo-room/quorix_demo_room", args) {
        const std::string link = room.waitLine("quorix://", 30000);
        home.setAutoRemove(false);
        if (link.empty() || !home.isValid()) return;
        guest = std::make_unique<ClientProcess>(
            FixtureProgram("quorix_list_client"),
            std::vector<std::string>{"link=" + link, "home=" + home.path().toStdString(), "features=program"});
        if (!guest->sawLine("LOGIN", 60000)) guest.reset();
    }
    // Picks the item; true when it was there and enabled.
    bool pick(const std::string& where, const std::string& id, int tag) {
        const size_t from = guest->lines().size();
        guest->send("item " + where + " " + id + " " + std::to_string(tag));
        return guest->waitLine("ITEM", 10000, from) == "ITEM 1";
    }
    void end(bool failed) {
        if (guest) {
            guest->send("quit");
            EXPECT_EQ(guest->finish(20000), 0);
        }
        ASSERT_EQ(::kill(room.pid(), SIGTERM), 0);
        EXPECT_FALSE(room.waitLine("STOPPED", 60000).empty());
        EXPECT_EQ(room.finish(), 0);
        if (!failed) home.remove();
        else std::cerr << "the guest's settings and logs: " << home.path().toStdString() << "\n";
    }

    ClientProcess room;
    QTemporaryDir home;
    std::unique_ptr<ClientProcess> guest;
};

class DemoRoomNewcomer : public LoginTestBase {};

class DemoRoomChair : public LoginTestBase {
protected:
    void SetUp() override {
        if (!QFile::exists(
                QString::fromStdString(std::string(QUORIX_TEST_BINARY_DIR) + "/tools/demo-room/quorix_demo_room")))
            GTEST_SKIP() << "built without the demo room";
    }
};

TEST_F(DemoRoomChair, BensShareStopsAndAikoFollowsDisplayControlFromTheUserMenus) {
    GuestInDemoRoom in({});
    ASSERT_TRUE(in.guest);
    ClientProcess& guest = *in.guest;
    // Ben shares his screen 25 s after he is in; stopped from his menu in
    // the participant list, the share ends.
    ASSERT_FALSE(guest.waitLine("SHARE ben", 120000).empty()) << "Ben does not share";
    const size_t shared = guest.lines().size();
    EXPECT_TRUE(in.pick("list", "ben", USER_MENU_APSHARE_STOP));
    EXPECT_FALSE(guest.waitLine("SHARE -", 30000, shared).empty()) << "Ben shares on";

    // Display control: Aiko is asked to show her own video, does, and answers.
    EXPECT_TRUE(in.pick("list", "aiko", USER_MENU_DISPCONTROL_USER_VIDEO));
    const QString answer = QStringLiteral("Response to DispControl request from aiko. (CODE:0)");
    bool answered = false;
    for (int i = 0; i < 60 && !(answered = guestLogged(in.home.path(), answer)); ++i)
        std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(answered) << "Aiko does not answer display control";
    in.end(HasFailure());
}

// "Request application sharing" on Aiko's row: the notice that asks her
// shows until her share starts, which the guest then watches.
TEST_F(DemoRoomChair, AikoAskedFromHerMenuSharesHerScreenAndTheRequestsNoticeCloses) {
    GuestInDemoRoom in({});
    ASSERT_TRUE(in.guest);
    ClientProcess& guest = *in.guest;
    const auto asking = [&](const std::string& line) {
        return line.find("alert_id_as_request") != std::string::npos;
    };
    // Ben shares his screen 25 s after he is in: the request goes before.
    // Aiko, in the room before the guest, is in his list once he is in.
    const size_t from = guest.lines().size();
    bool asked = false;
    for (int i = 0; i < 60 && !(asked = in.pick("list", "aiko", USER_MENU_APSHARE_REQUEST)); ++i)
        std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(asked) << "no request item on Aiko's row";
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        const std::vector<std::string> lines = guest.lines();
        for (size_t k = from; k < lines.size() && !shown; ++k)
            shown = lines[k].rfind("NOTICES ", 0) == 0 && asking(lines[k]);
        if (!shown) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown) << "no notice asks Aiko";
    EXPECT_FALSE(guest.waitLine("SHARE aiko", 60000, from).empty()) << "Aiko does not share";
    bool closed = false;
    for (int i = 0; i < 100 && !(closed = !asking(lastLine(guest, "NOTICES ", from))); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(closed) << "the notice stays: " << lastLine(guest, "NOTICES ", from);
    in.end(HasFailure());
}

TEST_F(DemoRoomChair, EndTheSpeechInAWebinarEndsBensSpeech) {
    GuestInDemoRoom in({"--webinar=1:1:0"});
    ASSERT_TRUE(in.guest);
    ClientProcess& guest = *in.guest;
    // "End the speech" on Ben's row of the speakers takes the floor from him.
    std::string speakers;
    for (int i = 0; i < 120 && (speakers = lastLine(guest, "SPEAKERS ")).find("ben") == std::string::npos; ++i)
        std::this_thread::sleep_for(500ms);
    ASSERT_NE(speakers.find("ben"), std::string::npos) << "Ben never speaks: " << speakers;
    const size_t speaking = guest.lines().size();
    EXPECT_TRUE(in.pick("speaker", "ben", USER_MENU_STOP_NOMINATE));
    bool ended = false;
    for (int i = 0; i < 60 && !ended; ++i) {
        const std::string now = lastLine(guest, "SPEAKERS ", speaking);
        ended = !now.empty() && now.find("ben") == std::string::npos;
        if (!ended) std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(ended) << "Ben stays a speaker: " << lastLine(guest, "SPEAKERS ");
    in.end(HasFailure());
}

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
