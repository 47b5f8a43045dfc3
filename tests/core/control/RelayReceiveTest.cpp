// Received relay messages handed to the dispatch of a logged-in control
// object (without network): each reaches its event, records too short for
// their fields are dropped with a log line, and senders refuse what cannot
// be sent.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "control/ConfProtocol.h"
#include "control/DocShareRecords.h"
#include "control/RelayRecords.h"
#include "control/VpexProtocol.h"
#include "fixtures/ControlTestPeer.h"
#include "interface/QuorixCore.h"
#include "tessel/TS_Common.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Peer = QuorixControlTestPeer;

// Collects the event and log strings that the callbacks produce; `mu` guards both lists against
// the threads the callbacks may run on.
struct Recorded {
    std::mutex mu;
    std::vector<std::string> events;
    std::vector<std::string> log;

    // Turns the user pointer given to Init back into the Recorded it points to.
    static Recorded& Of(void* u) { return *static_cast<Recorded*>(u); }
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mu);
        events.push_back(e);
    }
    // Matches on a substring, so a test can look for part of a longer log line.
    bool logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(mu);
        for (const std::string& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mu);
        events.clear();
        log.clear();
    }
};

// Builds the callback table. Each event is turned into a string, a prefix followed by its fields
// joined with '|', and callbacks left unset stay null through the value-initialisation of `t`.
ST_FUNCLIST Table() {
    ST_FUNCLIST t{};
    t.OnTextBoxData = [](const char* id, const char* name, const char* message, const char*, void* u) {
        Recorded::Of(u).add(std::string("text ") + id + "|" + name + "|" + message);
    };
    t.OnTextBoxActive = [](const char* id, const char* name, void* u) {
        Recorded::Of(u).add(std::string("active ") + id + "|" + name);
    };
    t.OnDocShareData = [](const char* id, const char* text, void* u) {
        Recorded::Of(u).add(std::string("ds ") + id + "|" + text);
    };
    t.OnDocShareStartResult = [](int r, void* u) { Recorded::Of(u).add("ds-result " + std::to_string(r)); };
    t.OnDocShareStart = [](const char* id, const char* name, void* u) {
        Recorded::Of(u).add(std::string("ds-start ") + id + "|" + name);
    };
    t.OnDocShareStop = [](const char* id, void* u) { Recorded::Of(u).add(std::string("ds-stop ") + id); };
    t.OnManyMtgStart = [](short code, short, const char* id, const char*, void* u) {
        Recorded::Of(u).add("mm-start " + std::to_string(code) + " " + id);
    };
    t.OnUserPermissionCmd = [](const char* id, const char* to, int cmd, int code, int f, int p, void* u) {
        Recorded::Of(u).add(std::string("perm ") + id + ">" + to + " " + std::to_string(cmd) + " " +
                            std::to_string(code) + " " + std::to_string(f) + " " + std::to_string(p));
    };
    // Log lines go into `log`, not `events`, so the dropped-record cases can check for an empty
    // `events` and a logged line together.
    t.OnQuorixLog = [](int, const char* line, void* u) {
        std::lock_guard<std::mutex> lock(Recorded::Of(u).mu);
        Recorded::Of(u).log.emplace_back(line);
    };
    return t;
}

class RelayReceive : public testing::Test {
protected:
    void SetUp() override {
        const ST_FUNCLIST table = Table();
        // The address of `rec` becomes the user pointer that each callback receives.
        ASSERT_TRUE(core.Init("Linux", &table, &rec));
        ctl = core.GetControl();
        Peer::SetLogin(*ctl, Peer::Login{});
        Peer::SetSlotCount(*ctl, 8);
        ASSERT_TRUE(Peer::EnterRoomOffline(*ctl));
        // Connections 0 to 4 get client ids 70 to 74, all named bob. The default sender 72 in Feed
        // is therefore bob on connection 2.
        for (int i = 0; i < 5; ++i) ctl->SetClientId(i, "bob", 70 + uint32_t(i));
    }
    void TearDown() override { core.Term(); }

    void Feed(int index, uint32_t id, const Bytes& body, uint32_t sender = 72) {
        Peer::FeedRelayMessage(*ctl, index, id, sender, body);
    }

    Recorded rec;
    CQuorixCore core;
    CQuorixControl* ctl = nullptr;
};

// The build status in `bad` is not checked; a broken record would show up as a missing event.
Bytes TextBoxLine() {
    bool bad = false;
    return BuildTextBoxRecord(
        "Type: TEXTBOXMESSAGE\r\nSrceUserID: bob\r\nSrceUserName: ボブ\r\nFontColor: 0,0,0\r\n"
        "Message: 一行目\r\n二行目\r\n\r\n",
        bad);
}

// Each case is fed alone after clear, so exactly one event string must appear; the message's inner
// CRLF comes out as "\n" in the text event.
TEST_F(RelayReceive, EachMessageReachesItsEvent) {
    MANY_MTG_RECORD mm;
    mm.command = 3;
    mm.code = 1;
    mm.userIds = {"bob"};
    mm.userNames = {"Bob"};
    PERMISSION_RECORD perm;
    perm.command = 3;
    perm.code = 2;
    perm.senderId = "bob";
    perm.addresseeId = "user-1";
    perm.functionFlags = 5;
    perm.permitFlags = 6;
    // A 104-byte start notice with the command in byte 0, the id at offset 8 and the name at
    // offset 56. The 50-byte version in the next test is dropped as too short.
    Bytes notice(104, 0);
    notice[0] = DS_CMD_START_NOTICE;
    std::memcpy(notice.data() + 8, "bob", 3);
    std::memcpy(notice.data() + 56, "Bob", 3);
    struct Case {
        int index;
        uint32_t id;
        Bytes body;
        std::string event;
    };
    const Case cases[] = {
        {2, VPEX_TEXT_DATA, TextBoxLine(), "text bob|ボブ|一行目\n二行目"},
        {2, VPEX_TEXT_DATA, BuildTextBoxActiveRecord("bob", "Bob"), "active bob|Bob"},
        {1, VPEX_MANY_MTG_CMD, BuildManyMtgRecord(mm), "mm-start 1 bob"},
        {2, VPEX_USER_PERMISSION_CMD, BuildPermissionRecord(perm), "perm bob>user-1 3 2 5 6"},
        {2, VPEX_WEB_ESCORT_DATA, {DS_WEB_ESCORT_STOP, 8}, "ds bob|Type: WEBESCORT_STOP\r\n\r\n"},
        {2, VPEX_WEB_ESCORT_CMD, {DS_CMD_START_RESULT, 0, 0, 0, 3, 0}, "ds-result 3"},
        {2, VPEX_WEB_ESCORT_CMD, notice, "ds-start bob|Bob"},
        {2, VPEX_WEB_ESCORT_CMD, {DS_CMD_STOP_NOTICE, 0, 0, 0, 0, 0, 0, 0}, "ds-stop bob"},
    };
    for (const Case& c : cases) {
        rec.clear();
        Feed(c.index, c.id, c.body);
        EXPECT_EQ(rec.events, std::vector<std::string>{c.event}) << c.event;
    }
    // A document message from a client the table does not know names nobody.
    rec.clear();
    // Sender 999 matches no client id, so the id field is empty and the text carries a "Key: 999"
    // line instead.
    Feed(2, VPEX_WEB_ESCORT_DATA, {DS_WEB_ESCORT_REQUEST, 8}, 999);
    EXPECT_EQ(rec.events, std::vector<std::string>{"ds |Type: WEBESCORT_REQUEST\r\nKey: 999\r\n\r\n"});

    // Out of the room the text box, many-meeting and permission messages are ignored.
    Peer::SetLoggedIn(*ctl, false);
    rec.clear();
    // Only the first four cases (text, active, many-meeting and permission) are fed again; the
    // document messages are not covered by this rule.
    for (int i = 0; i < 4; ++i) Feed(cases[i].index, cases[i].id, cases[i].body);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(RelayReceive, MalformedRecordsAreDroppedWithALogLine) {
    const Bytes line = TextBoxLine();
    // Shorter than the 104-byte notice above, so it lacks the name field.
    Bytes shortNotice(50, 0);
    shortNotice[0] = DS_CMD_START_NOTICE;
    struct Case {
        int index;
        uint32_t id;
        Bytes body;
        const char* log;
    };
    const Case cases[] = {
        {2, VPEX_TEXT_DATA, Bytes(line.begin(), line.begin() + 295), "Broken text box record (295 bytes)"},
        {1, VPEX_MANY_MTG_CMD, {3, 0, 96, 0, 0, 0, 0}, "Broken large room command (7 bytes)"},
        {2, VPEX_USER_PERMISSION_CMD, Bytes(103, 1), "Broken user permission command (103 bytes)"},
        {2, VPEX_WEB_ESCORT_DATA, Bytes(13, DS_WBRD_DATA), "Broken DS data message [3] (13 bytes)"},
        {2, VPEX_WEB_ESCORT_DATA, Bytes(144, DS_WBRD_MOUSE_POINT), "Broken DS data message [22] (144 bytes)"},
        {2, VPEX_WEB_ESCORT_DATA, {DS_WEB_ESCORT_PAGE_INFO, 8, 1}, "Broken DS data message [21] (3 bytes)"},
        {2, VPEX_WEB_ESCORT_CMD, {DS_CMD_START_RESULT, 0, 0, 0}, "Broken DS command message (4 bytes)"},
        {2, VPEX_WEB_ESCORT_CMD, shortNotice, "Broken DS command message (50 bytes)"},
        {2, VPEX_WEB_ESCORT_CMD, {DS_CMD_STOP_NOTICE}, "Broken DS command message (1 bytes)"},
    };
    for (const Case& c : cases) {
        rec.clear();
        Feed(c.index, c.id, c.body);
        EXPECT_TRUE(rec.events.empty()) << c.log;
        EXPECT_TRUE(rec.logged(c.log)) << c.log;
    }
}

TEST_F(RelayReceive, SendersRefuseWhatCannotBeSent) {
    struct Case {
        const char* name;
        std::function<bool()> send;
        const char* log;
    };
    // Three target lines make up the first refused document message.
    std::string targets = "Type: WEBESCORT\r\nUrl: u\r\n";
    for (int i = 0; i < 3; ++i) targets += "Target: n,a\r\n";
    std::string points = "Type: WEBWBRD_DATA\r\nScroll: 0,0\r\nColor: 0,0,0\r\n";
    // The second refused document message carries 1021 points.
    for (int i = 0; i < 1021; ++i) points += "Pos: 1,1\r\n";
    // 64 * 48 * 3 bytes give one RGB frame of the size passed to VpexSendVideo, so only the frame
    // rate is wrong.
    const std::vector<uint8_t> pixels(64 * 48 * 3, 128);
    const std::vector<uint8_t> pcm(100, 0);  // not one whole GSM frame
    const Case cases[] = {
        {"three targets", [&] { return ctl->VpexSendDocShareData(targets.c_str()); }, "DocShareData refused"},
        {"1021 points", [&] { return ctl->VpexSendDocShareData(points.c_str()); }, "DocShareData refused"},
        {"frame rate 0", [&] { return ctl->VpexSendVideo(pixels.data(), 64, 48, 0, 0, 0); },
         "Video frame refused: frame rate 0"},
        {"frame rate -5", [&] { return ctl->VpexSendVideo(pixels.data(), 64, 48, -5, 0, 0); },
         "Video frame refused: frame rate -5"},
        {"part of a GSM frame", [&] { return ctl->VpexSendAudioPacket(pcm.data(), 100, 1.0, 32000); },
         "GSM input refused: 100 bytes"},
        {"text block of no known type", [&] { return ctl->VpexSendTextBoxData("Type: OTHER\r\n\r\n"); },
         "Text box block of an unknown type refused"},
        {"cloud options no object", [&] { return ctl->VpexSendCloudRecStart("u", "n", "", 0, 0, "[]"); },
         "no JSON object"},
    };
    for (const Case& c : cases) {
        rec.clear();
        // Each send must both fail and leave a log line saying why.
        EXPECT_FALSE(c.send()) << c.name;
        EXPECT_TRUE(rec.logged(c.log)) << c.name;
    }
}

// A player that takes one block and then waits until released.
struct HeldPlayer {
    std::mutex mu;
    std::condition_variable cv;
    bool held = true;
    int taken = 0;
    // Returns false if fewer than n blocks were taken within 60 s of real time, so a stuck player
    // fails the test instead of hanging it.
    bool waitTaken(int n) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return taken >= n; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mu);
            // The flag is changed under the lock and notified after unlocking, so a Take that is
            // waiting sees it.
            held = false;
        }
        cv.notify_all();
    }
    // The audio transfer callback. It counts the block and wakes waitTaken, then blocks the thread
    // that called it while held is true, so later blocks must queue.
    static void Take(int, void* data, int, void* u) {
        auto& c = *static_cast<HeldPlayer*>(u);
        std::unique_lock<std::mutex> lock(c.mu);
        ++c.taken;
        c.cv.notify_all();
        c.cv.wait(lock, [&] { return !c.held; });
        lock.unlock();
        // Take frees each block it is handed, after the hold ends.
        __free__(data);
    }
};

}  // namespace

// Eight speakers at once while the player is behind: each may have eleven
// blocks waiting, whoever else speaks; only a speaker's twelfth is dropped.
TEST_F(RelayReceive, ReceivedAudioQueuesElevenBlocksForEachSpeaker) {
    HeldPlayer player;
    Peer::ReplaceAudioTransfer(*ctl, &HeldPlayer::Take, &player);
    std::vector<uint32_t> senders{70 + VPEX_CONN_AUDIO};  // bob
    // Seven more speakers join the audio connection with ids 201 to 207, for eight senders in all.
    for (int p = 1; p < 8; ++p) {
        const std::string id = "speaker" + std::to_string(p);
        senders.push_back(200 + uint32_t(p));
        ASSERT_GE(ctl->SetClientId(VPEX_CONN_AUDIO, id.c_str(), senders.back()), 0);
    }
    Feed(VPEX_CONN_AUDIO, VPEX_AUDIO, Bytes(40, 1), senders[0]);
    // From here on the first block is held inside Take, so every later block stays queued.
    ASSERT_TRUE(player.waitTaken(1));  // the player now holds the first block

    for (int block = 0; block < 11; ++block)
        for (const uint32_t sender : senders) Feed(VPEX_CONN_AUDIO, VPEX_AUDIO, Bytes(40, uint8_t(block)), sender);
    // 11 blocks from each of 8 speakers give 88 queued; the limit applies to each speaker, not to
    // the queue as a whole.
    EXPECT_EQ(Peer::QueuedAudio(*ctl), 88);
    EXPECT_FALSE(rec.logged("Audio Buffer Over")) << "a block was dropped while each speaker had room";

    Feed(VPEX_CONN_AUDIO, VPEX_AUDIO, Bytes(40, 12), senders[3]);
    // Speaker 3's twelfth block is dropped: the queue stays at 88 and the log reports the count of
    // 11.
    EXPECT_EQ(Peer::QueuedAudio(*ctl), 88);
    EXPECT_TRUE(rec.logged("Audio Buffer Over. (count:11)"));

    player.release();
    // The held block plus the 88 queued ones make 89 taken once released.
    EXPECT_TRUE(player.waitTaken(89));
}

// While the player is behind, received audio queues up to exactly eleven
// blocks; the twelfth and later are dropped with a log line, and what was
// queued is still delivered once the player catches up.
TEST_F(RelayReceive, ReceivedAudioQueuesUpToItsLimitWhileThePlayerIsBehind) {
    HeldPlayer player;
    Peer::ReplaceAudioTransfer(*ctl, &HeldPlayer::Take, &player);
    const uint32_t sender = 70 + VPEX_CONN_AUDIO;
    Feed(VPEX_CONN_AUDIO, VPEX_AUDIO, Bytes(40, 1), sender);
    ASSERT_TRUE(player.waitTaken(1));  // the player now holds the first block

    // Of 20 blocks from one speaker 11 queue and 9 are dropped. No "(count:12)" line means the
    // queue never went past 11.
    for (int i = 0; i < 20; ++i) Feed(VPEX_CONN_AUDIO, VPEX_AUDIO, Bytes(40, uint8_t(i)), sender);
    EXPECT_EQ(Peer::QueuedAudio(*ctl), 11);
    EXPECT_TRUE(rec.logged("Audio Buffer Over. (count:11)"));
    EXPECT_FALSE(rec.logged("(count:12)"));

    player.release();
    // The held block plus the 11 queued ones make 12 taken after release.
    EXPECT_TRUE(player.waitTaken(12));
}
