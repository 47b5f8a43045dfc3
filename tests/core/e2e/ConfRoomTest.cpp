// Three client processes in one room of the loopback conference server and
// relay: every conference command goes from one client through the server's
// room to the clients it concerns, and comes out as the right event with the
// right fields, and nowhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "UserALogin.h"
#include "control/ConfMessages.h"
#include "control/ControlWaits.h"
#include "control/QuorixControl.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/ControlTestPeer.h"
#include "fixtures/ProxyFixture.h"
#include "fixtures/RelayFixture.h"
#include "interface/QuorixCore.h"
#include "network/CommonProc.h"

using namespace quorix::test;

namespace {

// Builds a script whose five relay entries all point at the fixture's address, one relay port per
// connection index 0 to 4, so every client in the room reaches the same relay on all five
// connections.
ConfServerScript Script(const RelayFixture& relay) {
    ConfServerScript s;
    s.keyLevel = 1;
    for (int i = 0; i < 5; ++i) s.relays[i] = {relay.addr(), relay.port(i)};
    return s;
}

// The room's owner (login option "owner") is carol.
std::vector<std::string> ClientArgs(const ConfServerFixture& conf, const std::string& user,
                                    const std::string& name, bool camera, const std::string& option,
                                    const std::vector<std::string>& extra) {
    // Fixed arguments come first: the server port, identity, camera as the text 1 or 0, the login
    // option, idle=200 and wait=2000.
    std::vector<std::string> args = {"port=" + std::to_string(conf.port()),
                                     "user=" + user,
                                     "name=" + name,
                                     "camera=" + std::string(camera ? "1" : "0"),
                                     "option=" + option,
                                     "idle=200",
                                     "wait=2000"};
    // Extra arguments go after the fixed ones, so a test can add settings such as the opus support
    // option without rebuilding the list.
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Default login option for start(); it sets the room list size to 8 and names carol as owner,
// which the owner rows of the table test rely on.
constexpr const char* kRoom = R"({"roomlist_max":"8","owner":"carol"})";

// Polls `done` until it holds or `ms` pass: the peers record what a client
// did on their own threads, a moment after the client reports it.
bool Eventually(const std::function<bool()>& done, int ms) {
    // The condition is checked before the deadline, so one that already holds returns true without
    // sleeping; with ms 0 a false condition gets exactly one check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A free message of a code the core hands on, from the server, used as a
// barrier: once a client reports it, every earlier message of its connection
// has been handled.
std::vector<uint8_t> MarkerBody(const std::string& mark) {
    // The code 10099 and the sender "server" make the marker line recognisable; barrier() searches
    // for "EVENT FreeMessageData 10099 server 0 " followed by this text, so each call's mark must
    // differ, which the marks counter ensures.
    CONF_FREEMSG m;
    m.userId = "server";
    m.code = 10099;
    m.text = mark;
    std::vector<uint8_t> body;
    BuildConfFreeMsgBody(m, body);
    return body;
}

// Members are built in declaration order, so relay must stay above conf, whose initializer reads
// the relay's address and ports.
struct Room {
    RelayFixture relay;
    ConfServerFixture conf{Script(relay)};
    // barrier() pairs users[i] with clients[i], so clients must be started in this order (alice,
    // bob, carol) for barriers to reach the right process.
    std::vector<std::string> users = {"alice", "bob", "carol"};
    std::vector<std::unique_ptr<ClientProcess>> clients;
    int marks = 0;

    ClientProcess& operator[](size_t i) { return *clients[i]; }

    // The client is kept in clients even when its login fails, so the indexes of later clients
    // stay fixed; && skips the server's entry wait when the login line is not "LOGIN 0".
    bool start(const std::string& user, const std::string& name, bool camera,
               const std::string& option = kRoom, const std::vector<std::string>& extra = {}) {
        clients.push_back(std::make_unique<ClientProcess>(FixtureProgram("quorix_test_client"),
                                                          ClientArgs(conf, user, name, camera, option, extra)));
        return clients.back()->waitLine("LOGIN", 60000) == "LOGIN 0" && conf.waitEntered(user, 30000);
    }
    // Runs one command on client i and checks that it was sent.
    void run(size_t i, const std::string& command) {
        // The line count is taken before sending, so a RESULT line of the same word from an
        // earlier command cannot satisfy this wait.
        const size_t from = clients[i]->lines().size();
        clients[i]->send("cmd " + command);
        // The first word names the RESULT line: "cancel bob" waits for "RESULT cancel" and expects
        // "RESULT cancel 1"; without a space find gives npos and the whole command is the word.
        const std::string word = command.substr(0, command.find(' '));
        EXPECT_EQ(clients[i]->waitLine("RESULT " + word, 30000, from), "RESULT " + word + " 1") << command;
    }
    // The index of the first line of client i from `from` on that contains `needle`; -1 after ms.
    int find(size_t i, const std::string& needle, size_t from, int ms = 5000) {
        // With ms 0 the do-while still scans the lines once, which the check callbacks use to look
        // only at what has already arrived.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            // A fresh copy of the lines is taken on each pass because the client keeps appending
            // lines while this loop runs.
            const std::vector<std::string> lines = clients[i]->lines();
            for (size_t n = from; n < lines.size(); ++n)
                if (lines[n].find(needle) != std::string::npos) return int(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return -1;
    }
    // Lets every client handle what the server sent so far; the line index of
    // each client's barrier.
    std::vector<size_t> barrier(const std::vector<size_t>& from) {
        // Each call gets a new mark, e.g. the second barrier sends "mark-2", so a marker line left
        // over from an earlier barrier is never mistaken for this one.
        const std::string mark = "mark-" + std::to_string(++marks);
        std::vector<size_t> at(clients.size(), 0);
        for (size_t i = 0; i < clients.size(); ++i) {
            // When the server cannot send to a user, at[i] stays 0, and the absent check loop then
            // looks at none of that client's lines.
            if (!conf.sendTo(users[i], CONF_RECV_FREE_MSG_REP, MarkerBody(mark))) continue;
            const int n = find(i, "EVENT FreeMessageData 10099 server 0 " + mark, from[i]);
            EXPECT_GE(n, 0) << users[i] << " " << mark;
            // A marker that never shows up makes the barrier the current line count, so the absent
            // check still covers everything received so far.
            at[i] = n < 0 ? clients[i]->lines().size() : size_t(n);
        }
        return at;
    }
};

// The event text of a received private message, escaped as the client writes it.
std::string MessageBlock(const std::string& id, const std::string& name, const std::string& text) {
    // Fields are joined with CR LF and end with a blank line, then escaped the way the client
    // prints arguments, so the result can be compared with a whole event line.
    return EscapeArg("Type: MESSAGE\r\nUserID: " + id + "\r\nSrceUserName: " + name + "\r\nMessage: " + text +
                     "\r\n\r\n");
}

// Client indexes in start order: A is alice, B is bob, C is carol.
enum { A, B, C };

TEST(ConfRoom, EveryCommandReachesTheClientsItConcerns) {
    // A fresh relay and conference server per test; the clients start only after the relay is
    // found to be listening.
    Room room;
    ASSERT_TRUE(room.relay.listening());
    ASSERT_TRUE(room.start("alice", "Alice", true));
    ASSERT_TRUE(room.start("bob", "Bob", true));
    // Carol logs in without a camera, which the second and fifth rows check for.
    ASSERT_TRUE(room.start("carol", "Carol", false));
    // Everyone is known on every relay connection before the floor moves.
    for (int i = 0; i < 5; ++i)
        for (const std::string& u : room.users) EXPECT_NE(room.relay.clientId(u, i), 0u) << u << " " << i;

    // The text mixes a bare LF and a CR LF on purpose, so the wire check in the private message
    // row can see both turned into CR LF.
    const std::string japanese = "会議は\n三時から\r\nです";
    const std::string question = "好きな色は?";
    // Slot of alice in the table of each other client, learnt from its start of speech.
    std::map<int, std::string> aliceSlot;

    // One step of the table: act, then wait for each expect entry, run check, place a barrier, and
    // finally check that no absent text appeared before the barrier.
    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<std::pair<int, std::string>> expect;  // client, text its event line contains
        std::vector<std::pair<int, std::string>> absent;  // client, text none of its new lines contains
        std::function<void()> check;                      // further checks once the events arrived
    };
    // Rows run in order and build on each other: the first row fills aliceSlot for the stop row,
    // and the last row relies on the round mode messages and on bob's earlier speech end.
    const std::vector<Row> rows = {
        {"own start of speech: relay start reports, the others' start events",
         [&] { room.run(A, "startspeech"); },
         {{B, "EVENT StartSpeech alice Alice S0 1 1 slot "},
          {C, "EVENT StartSpeech alice Alice S0 1 1 slot "}},
         {{A, "EVENT StartSpeech"}},
         [&] {
             // One start report per relay connection: five messages, all from alice, none with a
             // body, and seen[] requires each index from 0 to 4 exactly once.
             ASSERT_TRUE(room.relay.waitFor(VPEX_SEND_START_REP, 5, 30000));
             int seen[5] = {};
             for (const RelayMessage& m : room.relay.messages(VPEX_SEND_START_REP)) {
                 EXPECT_EQ(m.userId, "alice");
                 EXPECT_EQ(m.header.length, 0u);
                 ++seen[m.index];
             }
             for (int n : seen) EXPECT_EQ(n, 1);
             for (int c : {B, C}) {
                 const int n = room.find(size_t(c), "EVENT StartSpeech alice", 0, 0);
                 ASSERT_GE(n, 0);
                 const std::string line = room[size_t(c)].lines()[size_t(n)];
                 // The slot is the last word of the line; it is kept per viewer because each
                 // client reports its own slot for alice.
                 aliceSlot[c] = line.substr(line.rfind(' ') + 1);
             }
         }},
        {"a start of speech without camera reports it absent",
         [&] { room.run(C, "startspeech"); },
         {{A, "EVENT StartSpeech carol Carol S0 0 1 slot "},
          {B, "EVENT StartSpeech carol Carol S0 0 1 slot "}},
         {{C, "EVENT StartSpeech"}},
         nullptr},
        {"stop of speech frees the speaker's slot at the others",
         [&] { room.run(A, "stopspeech"); },
         {{B, "EVENT StopSpeech "}, {C, "EVENT StopSpeech "}},
         {{A, "EVENT StopSpeech"}},
         [&] {
             // Each viewer's stop event must name the slot that viewer gave alice at her start.
             for (int c : {B, C})
                 EXPECT_GE(room.find(size_t(c), "EVENT StopSpeech " + aliceSlot[c], 0, 0), 0);
         }},
        {"floor request: the result to the requester, the request to the others",
         [&] { room.run(B, "reserve"); },
         {{B, "EVENT SpeechReserveResult 0"},
          {A, "EVENT SpeechReserve bob Bob 1 1"},
          {C, "EVENT SpeechReserve bob Bob 1 1"}},
         {{B, "EVENT SpeechReserve "}},
         nullptr},
        {"floor request of a participant without camera: any camera byte counts as present",
         [&] { room.run(C, "reserve"); },
         {{C, "EVENT SpeechReserveResult 0"}, {A, "EVENT SpeechReserve carol Carol 1 1"}},
         {},
         nullptr},
        {"cancelled request: the value and the id to everyone",
         [&] { room.run(A, "cancel bob"); },
         {{A, "EVENT SpeechReserveCancel 1 bob"},
          {B, "EVENT SpeechReserveCancel 1 bob"},
          {C, "EVENT SpeechReserveCancel 1 bob"}},
         {},
         nullptr},
        {"nomination: the kind to the nominee, the result to the nominator",
         [&] { room.run(A, "nominate 2 bob"); },
         {{B, "EVENT SpeechNominate 2"}, {A, "EVENT SpeechNominateResult 0"}},
         {{C, "EVENT SpeechNominate"}},
         nullptr},
        {"speech end reaches only its addressee",
         [&] { room.run(A, "speechend bob"); },
         {{B, "EVENT SpeechEnd"}},
         {{A, "EVENT SpeechEnd"}, {C, "EVENT SpeechEnd"}},
         nullptr},
        {"private message with Japanese text and line ends",
         [&] { room.run(A, "message bob " + EscapeArg(japanese)); },
         {{B, "EVENT Message alice Alice " + MessageBlock("alice", "Alice", "会議は\n三時から\nです")}},
         {{C, "EVENT Message"}, {A, "EVENT Message"}},
         [&] {
             // On the wire every line end is CR LF.
             const std::vector<ConfMessage> sent = room.conf.messages(CONF_SEND_MESSAGE, "alice");
             // Exactly one private message from alice reached the server, since the earlier rows
             // sent none from her.
             ASSERT_EQ(sent.size(), 1u);
             // The body is 1120 bytes and its text field starts at 96 and runs for 1024, so the
             // text is the last part of the body.
             ASSERT_EQ(sent[0].body.size(), 1120u);
             // Both the bare LF and the CR LF of the input reach the server as CR LF, while bob's
             // event shows the text with plain LF line ends.
             EXPECT_EQ(ConfFieldToText(sent[0].body.data() + 96, 1024), "会議は\r\n三時から\r\nです");
         }},
        {"private message to everyone else",
         [&] { room.run(C, "message ~ hello"); },
         {{A, "EVENT Message carol Carol " + MessageBlock("carol", "Carol", "hello")},
          {B, "EVENT Message carol Carol " + MessageBlock("carol", "Carol", "hello")}},
         {{C, "EVENT Message"}},
         nullptr},
        {"questionnaire start",
         [&] { room.run(A, "question bob " + EscapeArg(question) + " 1 0 赤 " + EscapeArg("light blue")); },
         {{B, "EVENT QuestionStart alice " + EscapeArg(question) + " 1 0 2 赤 " + EscapeArg("light blue")}},
         {},
         nullptr},
        {"questionnaire answer",
         [&] { room.run(B, "answer alice 2 " + EscapeArg("light blue")); },
         {{A, "EVENT QuestionAnswer bob 2 " + EscapeArg("light blue")}},
         {},
         nullptr},
        {"questionnaire received and stop",
         [&] {
             // Two commands in one row: bob's receipt for alice's questionnaire, then alice
             // stopping it for bob.
             room.run(B, "qreceived alice ok");
             room.run(A, "qstop bob");
         },
         {{A, "EVENT QuestionReceived bob"}, {B, "EVENT QuestionStop alice"}},
         {},
         nullptr},
        {"free message with an empty addressee reaches everyone, its sender too",
         [&] { room.run(A, "free 10042 ~ 7 " + EscapeArg("x=1;y=2")); },
         {{A, "EVENT FreeMessageData 10042 alice 7 " + EscapeArg("x=1;y=2")},
          {B, "EVENT FreeMessageData 10042 alice 7 " + EscapeArg("x=1;y=2")},
          {C, "EVENT FreeMessageData 10042 alice 7 " + EscapeArg("x=1;y=2")}},
         {},
         nullptr},
        {"free message of a sharing code carries no text",
         [&] { room.run(C, "free 10006 bob 0 ~"); },
         {{B, "EVENT FreeMessage 10006 carol"}},
         {{A, "EVENT FreeMessage 10006"}},
         nullptr},
        {"owner change to everyone",
         [&] { room.run(A, "owner bob"); },
         {{A, "EVENT ChangeOwner bob"}, {B, "EVENT ChangeOwner bob"}, {C, "EVENT ChangeOwner bob"}},
         {},
         nullptr},
        {"forced leave reaches only the one sent away, naming who sent it away",
         [&] { room.run(B, "forceleave alice"); },
         {{A, "EVENT ForceLeave bob Bob"}},
         {{B, "EVENT ForceLeave"}, {C, "EVENT ForceLeave"}},
         nullptr},
        {"push-out from the server",
         [&] { ASSERT_TRUE(room.conf.sendTo("bob", CONF_RECV_PUSH_OUT, {})); },
         {{B, "EVENT PushOut"}},
         {{A, "EVENT PushOut"}, {C, "EVENT PushOut"}},
         nullptr},
        {"client description",
         [&] { room.run(A, "clientinfo 2 10.15 10.15 " + EscapeArg("1~2.0~Mac")); },
         {},
         {},
         [&] {
             // Waits for alice's first client info message, then reads its fixed 64-byte layout.
             ASSERT_TRUE(room.conf.waitFor(CONF_SEND_CLIENT_INFO, 1, 30000, "alice"));
             const std::vector<uint8_t> b = room.conf.messages(CONF_SEND_CLIENT_INFO, "alice")[0].body;
             ASSERT_EQ(b.size(), 64u);
             // The numeric fields are 32-bit little-endian: 2, then 10 and 15 from the version
             // text, then a zero word.
             EXPECT_EQ(GetLE32(&b[0]), 2u);
             EXPECT_EQ(GetLE32(&b[4]), 10u);
             EXPECT_EQ(GetLE32(&b[8]), 15u);
             EXPECT_EQ(GetLE32(&b[12]), 0u);
             // The text fields are read as NUL-terminated strings at offsets 16 and 32, the second
             // holding the last argument unchanged.
             EXPECT_STREQ(reinterpret_cast<const char*>(&b[16]), "10.15");
             EXPECT_STREQ(reinterpret_cast<const char*>(&b[32]), "1~2.0~Mac");
         }},
        {"round mode: the owner's leaving ends the nominated speaker's turn first",
         [&] {
             // The count of alice's earlier free messages lets the wait below look for exactly
             // these three new ones.
             const size_t sent = room.conf.messages(CONF_SEND_FREE_MESSAGE_REP, "alice").size();
             room.run(A, "free 10031 bob 0 12");
             room.run(A, "free 10032 bob 0 1");
             room.run(A, "free 10031 carol 0 12");  // carol is not nominated
             // Passed on by the server before carol leaves, handled by bob before the marker.
             ASSERT_TRUE(room.conf.waitFor(CONF_SEND_FREE_MESSAGE_REP, sent + 3, 30000, "alice"));
             // The barrier's result is not needed; it only ensures bob has handled the three
             // messages before carol's logout starts the leave.
             room.barrier({room[A].lines().size(), room[B].lines().size(), room[C].lines().size()});
             // Carol, the owner, leaves; the expect entries then wait for both remaining clients
             // to report her leave.
             room[C].send("logout");
             EXPECT_FALSE(room[C].waitLine("LOGOUT", 30000).empty());
         },
         {{B, "EVENT LeaveMember carol"}, {A, "EVENT LeaveMember carol"}},
         {{A, "EVENT SpeechEnd"}},
         nullptr},
    };

    // Each row's search starts at the line counts taken just before its action, so events from
    // earlier rows never count as matches.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<size_t> from;
        for (size_t i = 0; i < room.clients.size(); ++i) from.push_back(room[i].lines().size());
        row.act();
        for (const auto& [c, text] : row.expect)
            EXPECT_GE(room.find(size_t(c), text, from[size_t(c)]), 0) << text;
        if (row.check) row.check();
        // The barrier closes the window for absent checks: lines up to each client's marker are
        // those the row's messages could have produced.
        const std::vector<size_t> to = room.barrier(from);
        for (const auto& [c, text] : row.absent) {
            const std::vector<std::string> lines = room[size_t(c)].lines();
            // The n < lines.size() bound covers a barrier index taken from a larger, later copy of
            // the lines.
            for (size_t n = from[size_t(c)]; n < to[size_t(c)] && n < lines.size(); ++n)
                EXPECT_EQ(lines[n].find(text), std::string::npos)
                    << room.users[size_t(c)] << ": " << lines[n];
        }
    }

    // Bob was nominated in round mode: his speech end comes before carol's leave.
    const int end = room.find(B, "EVENT SpeechEnd", 0, 0);
    // Bob's leave event for carol, needed to place the second speech end before it.
    const int left = room.find(B, "EVENT LeaveMember carol", 0, 0);
    // Walks from the first speech end to the last one; when none was found end is -1, the loop
    // does not run and lastEnd stays -1.
    const int lastEnd = [&] {
        int n = -1;
        for (int k = end; k >= 0; k = room.find(B, "EVENT SpeechEnd", size_t(k) + 1, 0)) n = k;
        return n;
    }();
    ASSERT_GE(left, 0);
    EXPECT_GT(lastEnd, end) << "a second speech end, from the owner's leaving";
    EXPECT_LT(lastEnd, left);

    // Each client gets "quit", must print a TERM line and exit with 0, and must never have printed
    // a line starting with "EVENT Error".
    for (size_t i = 0; i < room.clients.size(); ++i) {
        room[i].send("quit");
        EXPECT_FALSE(room[i].waitLine("TERM", 30000).empty());
        EXPECT_EQ(room[i].finish(), 0);
        for (const std::string& line : room[i].lines())
            EXPECT_EQ(line.rfind("EVENT Error", 0), std::string::npos) << room.users[i] << ": " << line;
    }
    // The relay records nothing that went wrong in the whole run.
    EXPECT_TRUE(room.relay.failures().empty());
}

// A speaker who stops and speaks again. The stop makes the others forget the
// speaker's relay client ids; its start report at the new start makes the
// relay announce it again. The server's start of speech and the relay's
// notices reach a listener in either order, and either way the listener
// decodes the speaker's pictures and hears its tone again.
enum class FirstNotice { Server, Relay };

// Runs the same test once for each order in which bob can get the two notices.
class SpeakingAgain : public testing::TestWithParam<FirstNotice> {};

// Only alice and bob take part; both log in with the opus support setting.
TEST_P(SpeakingAgain, TheListenerDecodesAndHearsTheSpeakerAgain) {
    Room room;
    // Passed to start() as an extra argument, after the default room option.
    const std::vector<std::string> opus = {"support={\"mode_opus\":true}"};
    ASSERT_TRUE(room.start("alice", "Alice", true, kRoom, opus));
    ASSERT_TRUE(room.start("bob", "Bob", true, kRoom, opus));

    // What bob received of alice so far: pictures that differ from the one
    // before, and milliseconds of loud sound.
    const auto ask = [&](const std::string& verb, const std::string& answer) {
        // Asks bob for a count and splits the answer line into words; when no answer comes in 60 s
        // the result is empty.
        const size_t from = room[B].lines().size();
        room[B].send(verb);
        std::istringstream line(room[B].waitLine(answer, 60000, from));
        std::vector<std::string> words;
        for (std::string w; line >> w;) words.push_back(w);
        return words;
    };
    // Adds up the number after the last colon of each word after the first, e.g. a word "s:7" adds
    // 7; a word with no colon is read whole.
    const auto movingPictures = [&] {
        int changed = 0;
        const std::vector<std::string> slots = ask("videoslots", "VIDEOSLOTS");
        for (size_t i = 1; i < slots.size(); ++i)
            changed += std::atoi(slots[i].substr(slots[i].rfind(':') + 1).c_str());
        return changed;
    };
    // The answer must have exactly four words; the third is the count, any other shape gives -1.
    const auto loudMs = [&] {
        const std::vector<std::string> stats = ask("audiostats", "AUDIOSTATS");
        return stats.size() == 4u ? std::atoi(stats[2].c_str()) : -1;
    };
    // Alice sends a burst (a second of pictures, or of tone; `sent` is her
    // line when it is out) at a time until bob's count has grown by `by`
    // (bounded); how much it grew.
    const auto sendUntil = [&](const std::string& burst, const std::string& sent, const std::function<int()>& count,
                               int by) {
        // Bounded both by the 60 s deadline and by a burst whose completion line never comes, so a
        // dead client ends the loop early.
        const int start = count();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int now = start;
        // Trace: start 3 and by 10 keep sending bursts until the count reaches 13, then 10 or more
        // is returned.
        while (now < start + by && std::chrono::steady_clock::now() < deadline) {
            const size_t from = room[A].lines().size();
            room[A].send(burst);
            if (room[A].waitLine(sent, 60000, from).empty()) break;
            now = count();
        }
        return now - start;
    };
    const auto receivedWhileSpeaking = [&](const char* round) {
        // Both checks run in each round, the trace label telling the first speech from the second.
        SCOPED_TRACE(round);
        // At least 10 more changed pictures at bob, sent one burst at a time.
        EXPECT_GE(sendUntil("video 320 240 15 15", "VIDEO", movingPictures, 10), 10)
            << "bob shows no moving pictures of alice";
        // At least 500 more milliseconds of loud sound at bob.
        EXPECT_GE(sendUntil("tone 440 1000 48000 2880", "TONE", loudMs, 500), 500) << "bob does not hear alice";
    };

    // The first speech must reach bob before the baseline checks run.
    room.run(A, "startspeech");
    ASSERT_GE(room.find(B, "EVENT StartSpeech alice", 0, 30000), 0);
    receivedWhileSpeaking("first speech");

    room.run(A, "stopspeech");
    // The stop line's index marks where the second round starts, so every later search from it
    // sees only events of the new start.
    const int stopped = room.find(B, "EVENT StopSpeech ", 0, 30000);
    ASSERT_GE(stopped, 0);
    const size_t from = size_t(stopped) + 1;
    // Start reports so far; the new start must add to this count.
    const size_t reports = room.relay.messages(VPEX_SEND_START_REP).size();

    if (GetParam() == FirstNotice::Server) {
        // Alice hears of her own start only when let go, so her start report,
        // and the relay's notices with it, come after bob's start of speech.
        ASSERT_TRUE(room.conf.holdMessagesTo("alice", true));
        room.run(A, "startspeech");
        ASSERT_GE(room.find(B, "EVENT StartSpeech alice", from, 30000), 0);
        // Bob already has the start event but no new start report has reached the relay.
        EXPECT_EQ(room.relay.messages(VPEX_SEND_START_REP).size(), reports);
        ASSERT_TRUE(room.conf.holdMessagesTo("alice", false));
        // Once alice is let go, her start report leads to bob initialising audio again.
        EXPECT_GE(room.find(B, "EVENT AudioInitialized", from, 30000), 0);
    } else {
        // Bob hears of the start from the server only once the relay has
        // announced alice again and bob has her entry complete.
        ASSERT_TRUE(room.conf.holdMessagesTo("bob", true));
        room.run(A, "startspeech");
        // reports + 5: one new start report on each of the five relay connections.
        ASSERT_TRUE(room.relay.waitFor(VPEX_SEND_START_REP, reports + 5, 30000));
        EXPECT_GE(room.find(B, "EVENT AudioInitialized", from, 30000), 0);
        // A find with no wait: the start event must still be missing while bob's messages are
        // held.
        EXPECT_LT(room.find(B, "EVENT StartSpeech alice", from, 0), 0);
        ASSERT_TRUE(room.conf.holdMessagesTo("bob", false));
        // Releasing bob's messages delivers the start event after the relay notices.
        EXPECT_GE(room.find(B, "EVENT StartSpeech alice", from, 30000), 0);
    }
    // Pictures and sound must flow again in either order.
    receivedWhileSpeaking("speech again");

    for (size_t i = 0; i < room.clients.size(); ++i) {
        room[i].send("quit");
        EXPECT_EQ(room[i].finish(), 0);
    }
    EXPECT_TRUE(room.relay.failures().empty());
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, SpeakingAgain, testing::Values(FirstNotice::Server, FirstNotice::Relay),
                         [](const testing::TestParamInfo<FirstNotice>& info) {
                             // Names each instance after the notice that comes first.
                             return info.param == FirstNotice::Server ? "ServerFirst" : "RelayFirst";
                         });

TEST(ConfRoom, ASeminarClientReceivesTheReservationListInOrder) {
    Room room;
    ASSERT_TRUE(room.start("alice", "Alice", true));
    ASSERT_TRUE(room.start("bob", "Bob", false));
    // Waiting for the server to receive bob's request before alice sends hers fixes the order of
    // the two requests.
    room.run(B, "reserve");
    ASSERT_TRUE(room.conf.waitFor(CONF_SEND_SPEECH_RESERVE, 1, 30000, "bob"));
    room.run(A, "reserve");
    // Without a user filter this counts requests from anyone, so two means both have arrived.
    ASSERT_TRUE(room.conf.waitFor(CONF_SEND_SPEECH_RESERVE, 2, 30000));
    // The server lists the requests newest first; the client reports them by order number.
    ASSERT_TRUE(room.start("dave", "Dave", true, R"({"roomlist_roomcategory":"1","roomlist_max":"4"})"));
    // Bob asked first, so his event must come before alice's even though the server lists the
    // newest first.
    const int first = room.find(2, "EVENT SpeechReserve bob Bob 1 1", 0);
    const int second = room.find(2, "EVENT SpeechReserve alice Alice 1 1", 0);
    ASSERT_GE(first, 0);
    EXPECT_GT(second, first);
    // No third reservation event follows alice's.
    EXPECT_LT(room.find(2, "EVENT SpeechReserve ", size_t(second) + 1, 0), 0) << "two requests, two events";
    for (size_t i = 0; i < room.clients.size(); ++i) {
        room[i].send("quit");
        EXPECT_EQ(room[i].finish(), 0);
    }
}

TEST(ConfRoom, TwoClientsLogInThroughTheProxyAndTalk) {
    // Two separate loopback addresses let the proxy's CONNECT lines show which server each
    // connection was meant for.
    const std::string confAddr = "127.44.0.21";
    const std::string relayAddr = "127.44.0.22";
    RelayScript relayScript;
    relayScript.tunnelAddr = relayAddr;
    // The relay takes its tunnel address from the script.
    RelayFixture relay(relayScript);
    ASSERT_TRUE(relay.listening());
    ConfServerScript script = Script(relay);
    script.expectGreeting = true;
    // Every relay entry the server hands out names the relay's tunnel address instead of the
    // fixture's own.
    for (auto& r : script.relays) r.host = relayAddr;
    // The conference server listens on port 443 at its own address, the port the proxy is asked
    // for.
    ConfServerFixture conf(script, confAddr.c_str(), 443);
    ProxyFixture proxy(ProxyFixture::Reply::Ok);
    ASSERT_TRUE(conf.listening() && proxy.listening());
    // One HTTP proxy entry pointing at the local proxy fixture's port.
    const std::string list =
        "[{\"proxyType\":\"HTTP\",\"proxyHost\":\"127.0.0.1\",\"proxyPort\":" + std::to_string(proxy.port()) +
        "}]";

    std::vector<std::unique_ptr<ClientProcess>> clients;
    for (const char* user : {"alice", "bob"}) {
        // The room's port is not used: the proxy is asked for port 443.
        clients.push_back(std::make_unique<ClientProcess>(
            FixtureProgram("quorix_test_client"),
            std::vector<std::string>{"host=" + confAddr, "port=8080", "method=3", "proxy=" + list,
                                     std::string("user=") + user, "name=N", "option={\"roomlist_max\":\"4\"}",
                                     "wait=2000"}));
        // Each client must log in and be entered on the server before the next one starts.
        ASSERT_EQ(clients.back()->waitLine("LOGIN", 60000), "LOGIN 0") << user;
        ASSERT_TRUE(conf.waitEntered(user, 30000));
    }
    // Six connections per client, each through its own CONNECT. The login
    // line can come before the relay and the proxy have recorded the last
    // connections.
    ASSERT_TRUE(Eventually(
        [&] {
            // Bob, the last to log in, must be known on all five relay connections, and the proxy
            // must have seen twelve CONNECT requests.
            for (int i = 0; i < 5; ++i)
                if (relay.clientId("bob", i) == 0) return false;
            // Twelve is six connections for each of the two clients.
            return proxy.requests().size() >= 12;
        },
        30000));
    const std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 12u);
    size_t toConf = 0;
    for (const std::string& r : requests) {
        // rfind at position 0 is a prefix test: a request counts as conference traffic only if it
        // starts with the CONNECT line for that address and port 443.
        if (r.rfind("CONNECT " + confAddr + ":443 ", 0) == 0)
            ++toConf;
        else
            EXPECT_EQ(r.rfind("CONNECT " + relayAddr + ":443 ", 0), 0u) << r;
    }
    // One conference connection per client, so the other ten requests all went to the relay.
    EXPECT_EQ(toConf, 2u);
    EXPECT_EQ(conf.greeting()[32], 1) << "the proxy flag of the greeting";
    for (int i = 0; i < 5; ++i) EXPECT_NE(relay.clientId("bob", i), 0u);

    // A private message from alice to bob that travels through the proxy.
    clients[0]->send("cmd message bob " + EscapeArg("through the proxy"));
    EXPECT_FALSE(
        clients[1]
            ->waitLine("EVENT Message alice N " + MessageBlock("alice", "N", "through the proxy"), 30000)
            .empty());
    for (auto& c : clients) {
        c->send("quit");
        EXPECT_EQ(c->finish(), 0);
        for (const std::string& line : c->lines())
            EXPECT_EQ(line.rfind("EVENT Error", 0), std::string::npos) << line;
    }
    // The relay records no failures for the connections made through the proxy.
    EXPECT_TRUE(relay.failures().empty());
}

TEST(ConfRoom, BandwidthMessageSetsEachRelaySendThread) {
    // Shortens the control reply wait to 2 s for this test; the defaults are restored at the end.
    CONTROL_WAITS w;
    w.replyWaitMs = 2000;
    SetControlWaitsForTest(w);
    // The common sync wait is also shortened to 2 s and reset to SYNC_WAIT_MS at the end.
    CCommonProc::SetSyncWaitMs(2000);
    RelayFixture relay;
    ConfServerFixture conf(Script(relay));
    std::vector<std::string> log;
    std::mutex mu;
    ST_FUNCLIST t{};
    // A lambda with no captures, so it converts to the plain callback pointer; the log and its
    // mutex come through the user pointer.
    t.OnQuorixLog = [](int, const char* line, void* u) {
        auto* self = static_cast<std::pair<std::mutex*, std::vector<std::string>*>*>(u);
        std::lock_guard<std::mutex> lock(*self->first);
        self->second->emplace_back(line);
    };
    // Declared before core, so it is destroyed after the core that holds a pointer to it.
    std::pair<std::mutex*, std::vector<std::string>*> sink{&mu, &log};
    CQuorixCore core;
    ASSERT_TRUE(core.Init("Mac", &t, &sink));
    QUORIX_LOGIN_ARGS a = UserALogin(conf.port());
    ASSERT_EQ(core.LoginToServer(a), 0);
    CQuorixControl& ctl = *core.GetControl();
    // Whatever connection 3 reports before any bandwidth message is the unset value, or -100 if it
    // reports nothing; all five must start equal to it.
    const int unset = QuorixControlTestPeer::Bandwidth(ctl, 3).value_or(-100);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(QuorixControlTestPeer::Bandwidth(ctl, i), unset) << i;

    // Entry N: connection index, kilobits per second. Position 3 names
    // connection 7, which does not exist; position 4 names connection 0 again.
    const int32_t entries[5][2] = {{4, 500}, {1, 64}, {2, 128}, {7, 999}, {0, 1500}};
    // Five entries of 8 bytes each: the connection index, then kilobits per second, both
    // little-endian.
    std::vector<uint8_t> body(40);
    for (int i = 0; i < 5; ++i) {
        PutLE32(&body[8 * i], uint32_t(entries[i][0]));
        PutLE32(&body[8 * i + 4], uint32_t(entries[i][1]));
    }
    // The message is sent to the client as if it came from the server.
    conf.send(CONF_RECV_BAND_WIDTH, body);
    auto logged = [&](const std::string& part) {
        std::lock_guard<std::mutex> lock(mu);
        for (const std::string& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    };
    // Polls for up to 30 s, in steps of 10 ms, for the line of dashes the bandwidth log block
    // writes.
    for (int i = 0; i < 3000 && !logged("-----------------------------------------------------------"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Connection 0 ends at 1500 because the last entry names it; 4 gets 500, and 3 stays unset
    // since only the ignored index 7 was given besides the others.
    const int expected[5] = {1500, 64, 128, unset, 500};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(QuorixControlTestPeer::Bandwidth(ctl, i), expected[i]) << i;
    EXPECT_TRUE(logged("(BandWidth Message)---"));
    EXPECT_TRUE(logged("[VIDEO  ] 500 (Kbps)"));
    EXPECT_TRUE(logged("[AUDIO  ] 64 (Kbps)"));
    EXPECT_TRUE(logged("[OTHER  ] 128 (Kbps)"));
    EXPECT_FALSE(logged("[AS     ]")) << "an entry naming connection 7 logs nothing";
    EXPECT_TRUE(logged("[CB     ] 1500 (Kbps)"));
    // The core is shut down before the waits are restored, so it never runs with the defaults
    // mid-test.
    core.Term();
    SetControlWaitsForTest(CONTROL_WAITS{});
    CCommonProc::SetSyncWaitMs(CCommonProc::SYNC_WAIT_MS);
}

}  // namespace
