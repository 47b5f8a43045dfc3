// The screen-sharing request dialogue between participants, each a
// LoginManager of its own, their free messages carried by a bus on one
// receive thread: request, permit, refuse, cancel, a request displaced by
// another, and start orders from participants the dialogue does not concern.
#include "FeatureTestSupport.h"
#include "session/FreeMessageCodes.h"

namespace login_test {
namespace {

class FreeMessageDialogue : public LoginTestBase {
protected:
    void enter(const Config& extra = {}) {
        // Enters the three participants in the fixed order alice, bob, carol, each with the same
        // extra configuration. Each is then joined to the bus under the id it entered with, so
        // that free messages sent through its bridge reach the others' managers. ASSERT_TRUE
        // returns only from this helper. A failed entry therefore leaves the participants after it
        // unjoined, while the calling test goes on.
        for (auto [id, p] : {std::pair{"alice", &alice}, {"bob", &bob}, {"carol", &carol}}) {
            ASSERT_TRUE(EnterRoom(web, *p, extra, id));  // each dialogue starts from a fresh room
            bus.join(id, p->manager, p->bridge);
        }
    }
    // Maps 'a' and 'b' to alice and bob. Every other character maps to carol, including the zero
    // that Step::target defaults to.
    Participant& who(char c) { return c == 'a' ? alice : c == 'b' ? bob : carol; }

    // Serves the room configuration that EnterRoom uses for every participant.
    RoomWebService web;
    // Carries the free messages between the joined participants. settle, hold, release and post
    // are the only controls the tests use on its delivery.
    FreeMessageBus bus;
    Participant alice, bob, carol;
};

// One step of a dialogue: a participant's action, or a rogue free message.
struct Step {
    // For Rogue steps this is also the sender whose userId is put on the posted message. No
    // manager action of that participant is involved.
    char by;  // 'a', 'b', 'c'
    // RefuseStart: the asked participant's client cannot make the start it
    // was told to make (target: the requester).
    enum Kind { Request, Permit, Reject, Cancel, Rogue, RefuseStart } kind;
    char target = 0;    // the participant asked, or the rogue message's addressee
    uint32_t code = 0;  // the rogue message
    // Sent before any message the previous step caused is delivered, instead
    // of after they settled.
    bool racing = false;
};

// Runs each case as a fresh dialogue. After the final settle it compares every participant's
// window entries listed under "as", and the request status of alice and bob. Carol's status is
// never checked.
TEST_F(FreeMessageDialogue, DialoguesEndWhereTheyShould) {
    // Empty Sees vectors mean that participant's window must show no entry listed under "as" at
    // all.
    struct Case {
        const char* what;
        Config config;
        std::vector<Step> steps;
        std::vector<std::string> aliceSees, bobSees, carolSees;
        int64_t aliceStatus, bobStatus;
    };
    // Steps are aggregate-initialised in field order (by, kind, target, code, racing). {'b',
    // Step::Reject, 0, 0, true} therefore sets only racing, on top of by and kind.
    const Case cases[] = {
        {"request and permit: bob is asked, then told to start by alice",
         {},
         {{'a', Step::Request, 'b'}, {'b', Step::Permit}},
         {},
         {"asRequest ask alice", "asRequest start alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"request and refusal",
         {},
         {{'a', Step::Request, 'b'}, {'b', Step::Reject}},
         {"asRequestRes 0 bob"},
         {"asRequest ask alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_REJECTED},
        {"the question's close after bob's yes refuses nothing: alice's start order still starts him",
         {},
         {{'a', Step::Request, 'b'}, {'b', Step::Permit}, {'b', Step::Reject, 0, 0, true}},
         {},
         {"asRequest ask alice", "asRequest start alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"the requester cancels while bob is asked",
         {},
         {{'a', Step::Request, 'b'}, {'a', Step::Cancel}},
         {},
         {"asRequest ask alice", "asRequestCancel"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"a cancel after bob answered does not reach his window",
         {},
         {{'a', Step::Request, 'b'}, {'b', Step::Reject}, {'a', Step::Cancel}},
         {"asRequestRes 0 bob"},
         {"asRequest ask alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_REJECTED},
        {"without confirmation bob permits at once and alice starts him",
         {{"MODE_AS_REQUIRE_NO_CONFIRM", "Y"}},
         {{'a', Step::Request, 'b'}},
         {},
         {"asRequest start alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"carol's request displaces alice's waiting one: alice is refused, not left waiting",
         {},
         {{'a', Step::Request, 'b'}, {'c', Step::Request, 'b'}, {'b', Step::Permit}},
         {"asRequestRes 0 bob"},
         {"asRequest ask alice", "asRequestCancel", "asRequest ask carol", "asRequest start carol"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"a request to someone whose own request is pending cancels that one first",
         {},
         {{'b', Step::Request, 'c'}, {'a', Step::Request, 'b'}},
         {},
         {"asRequest ask alice"},
         {"asRequest ask bob", "asRequestCancel"},
         AS_REQUEST_SENT,
         AS_REQUEST_RECEIVED},
        {"a start order from someone whose request was never permitted asks bob; it starts nothing",
         {},
         {{'c', Step::Rogue, 'b', FREEMSG_AS_START_REQ}},
         {},
         {"asRequest ask carol"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_RECEIVED},
        {"bob's yes to an unasked start order starts his share",
         {},
         {{'c', Step::Rogue, 'b', FREEMSG_AS_START_REQ}, {'b', Step::Permit}},
         {},
         {"asRequest ask carol", "asRequest start carol"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"bob's no to an unasked start order starts nothing",
         {},
         {{'c', Step::Rogue, 'b', FREEMSG_AS_START_REQ}, {'b', Step::Reject}},
         {},
         {"asRequest ask carol"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_REJECTED},
        {"a start order from a third participant while alice's request waits is ignored",
         {},
         {{'a', Step::Request, 'b'}, {'c', Step::Rogue, 'b', FREEMSG_AS_START_REQ}},
         {},
         {"asRequest ask alice"},
         {},
         AS_REQUEST_SENT,
         AS_REQUEST_RECEIVED},
        {"after bob permitted alice, carol cannot start him; alice still can",
         {},
         {{'a', Step::Request, 'b'},
          {'c', Step::Rogue, 'b', FREEMSG_AP_SHARE_PERMIT},  // carol is not the one asked: alice ignores it
          {'c', Step::Rogue, 'b', FREEMSG_AS_START_REQ},
          {'b', Step::Permit},
          // carol's order reaches bob after his permit, before alice's start
          {'c', Step::Rogue, 'b', FREEMSG_AS_START_REQ, true}},
         {},
         {"asRequest ask alice", "asRequest start alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"a start order is obeyed once; a repeated one asks bob again",
         {},
         {{'a', Step::Request, 'b'}, {'b', Step::Permit}, {'a', Step::Rogue, 'b', FREEMSG_AS_START_REQ}},
         {},
         {"asRequest ask alice", "asRequest start alice", "asRequest ask alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_RECEIVED},
        {"bob permits, but his client cannot share: alice is told no by him, not left waiting",
         {},
         {{'a', Step::Request, 'b'}, {'b', Step::Permit}, {'b', Step::RefuseStart, 'a'}},
         {"asRequestRes 0 bob"},
         {"asRequest ask alice", "asRequest start alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"while alice waits for bob's start, a refusal from carol is ignored",
         {},
         {{'a', Step::Request, 'b'}, {'b', Step::Permit}, {'c', Step::Rogue, 'a', FREEMSG_AP_SHARE_REJECT}},
         {},
         {"asRequest ask alice", "asRequest start alice"},
         {},
         AS_REQUEST_NONE,
         AS_REQUEST_NONE},
        {"answers from a participant alice did not ask are ignored",
         {},
         {{'a', Step::Request, 'b'},
          {'c', Step::Rogue, 'a', FREEMSG_AP_SHARE_REJECT},
          {'c', Step::Rogue, 'a', FREEMSG_AP_SHARE_PERMIT}},
         {},
         {"asRequest ask alice"},
         {},
         AS_REQUEST_SENT,
         AS_REQUEST_RECEIVED},
    };
    // The fixture's participants, bus and web service are reused across cases. Only enter() starts
    // each case over, so a case that leaves state behind that enter() does not reset would leak
    // into the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.config);
        // Trace of the racing case {Request, Permit, Reject racing}. Step 0 settles, then Request
        // is sent. Step 1 settles, sees that step 2 races and holds the bus, then Permit is sent.
        // Step 2 skips the settle and sends Reject, then the bus is released. Bob's close
        // therefore leaves before alice has received his permit.
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Delivers everything the previous step caused before this step acts, so each
            // non-racing step sees a settled dialogue.
            if (!s.racing) bus.settle();
            // The hold comes before this step's action, so the messages it sends stay queued until
            // the racing step after it has also acted.
            if (i + 1 < c.steps.size() && c.steps[i + 1].racing) bus.hold();
            LoginManager& m = who(s.by).manager;
            switch (s.kind) {
                case Step::Request:
                    // Always passes true here. The stop-request test is the only caller that
                    // passes false.
                    m.requestAPShare(QString::fromLatin1(s.target == 'a'   ? "alice"
                                                         : s.target == 'b' ? "bob"
                                                                           : "carol"),
                                     true);
                    break;
                case Step::Permit:
                    m.permitRequestAPShare();
                    break;
                case Step::Reject:
                    m.rejectRequestAPShare();
                    break;
                case Step::Cancel:
                    m.cancelRequestAPShare();
                    break;
                // The acting participant refuses the start order of the target participant, named
                // by the target's userId. This stands for a client that was told to start and
                // cannot.
                case Step::RefuseStart:
                    m.rejectStartOrder(who(s.target).manager.myInfo()->userId());
                    break;
                // Puts a raw free message with the given code on the bus as if sent from s.by to
                // s.target. No manager state is changed on the sending side, so the receiver meets
                // it with no matching request of the sender's.
                case Step::Rogue:
                    bus.post(who(s.by).manager.myInfo()->userId(), s.code,
                             who(s.target).manager.myInfo()->userId());
                    break;
            }
            // Releases what the hold had queued. The messages reach the bus after the racing
            // step's own messages.
            if (s.racing) bus.release();
        }
        // Delivers all outstanding messages, including those a racing step left behind, before
        // anything is compared.
        bus.settle();
        EXPECT_EQ(alice.window.list("as"), c.aliceSees);
        EXPECT_EQ(bob.window.list("as"), c.bobSees);
        EXPECT_EQ(carol.window.list("as"), c.carolSees);
        EXPECT_EQ(alice.manager.apShareRequestStatus(), c.aliceStatus);
        EXPECT_EQ(bob.manager.apShareRequestStatus(), c.bobStatus);
    }
}

// Bob is already sharing his screen when carol's unasked start order arrives. It must neither
// reach his window nor change his request status.
TEST_F(FreeMessageDialogue, AnUnaskedStartOrderWhileSharingIsIgnored) {
    enter();
    // Puts bob into the sharing state directly through the start callback, without any request
    // dialogue.
    bob.manager.OnASStartPermit(0);  // bob's own share runs
    ASSERT_EQ(bob.manager.apShareStatus(), AS_STATUS_SHARING);
    bus.post("carol", FREEMSG_AS_START_REQ, "bob");
    bus.settle();
    EXPECT_EQ(bob.window.list("as"), std::vector<std::string>{});
    EXPECT_EQ(bob.manager.apShareRequestStatus(), AS_REQUEST_NONE);
}

// Records the free commands each bridge sent, in send order, as "free <code> <addressee>". After a
// request and its permit, alice has sent two commands to bob and bob two to alice.
TEST_F(FreeMessageDialogue, TheMessagesOnTheWireFollowTheDialogue) {
    enter();
    alice.manager.requestAPShare("bob", true);
    bus.settle();
    bob.manager.permitRequestAPShare();
    bus.settle();
    EXPECT_EQ(alice.bridge.commands("free"), (std::vector<std::string>{"free 10019 bob", "free 10004 bob"}));
    EXPECT_EQ(bob.bridge.commands("free"),
              (std::vector<std::string>{"free 10020 alice", "free 10021 alice"}));
}

// Alice's request waits at bob when bob asks carol himself. Bob answers alice with a second
// command, and alice sees a refusal and returns to AS_REQUEST_NONE. The command bob sends carol
// carries the same code as alice's first one in the wire test above.
TEST_F(FreeMessageDialogue, AWaitingRequestIsRefusedWhenTheUserAsksHimself) {
    enter();
    alice.manager.requestAPShare("bob", true);
    bus.settle();
    bob.manager.requestAPShare("carol", true);
    bus.settle();
    EXPECT_EQ(bob.bridge.commands("free"),
              (std::vector<std::string>{"free 10020 alice", "free 10022 alice", "free 10019 carol"}));
    EXPECT_EQ(alice.window.list("as"), (std::vector<std::string>{"asRequestRes 0 bob"}));
    EXPECT_EQ(alice.manager.apShareRequestStatus(), AS_REQUEST_NONE);
}

// With the smartphone share option, requestAPShare(…, false) sends nothing until alice is viewing.
// Once she views bob's share, exactly one command goes to bob, and his window shows a stop
// request.
TEST_F(FreeMessageDialogue, StopRequestsGoOnlyFromAViewerToTheSharer) {
    enter({{"MODE_SMARTPHONE_AP_SHARE", "Y"}});
    alice.manager.requestAPShare("bob", false);
    bus.settle();
    EXPECT_TRUE(alice.bridge.commands("free").empty()) << "not viewing: nothing is sent";
    // Makes alice a viewer of bob's share through the start callback, passing two 640x480 areas
    // and bob's id and name pairs. With the room option on, this also records bob as the sharer.
    alice.manager.OnAPShareStart(0, 0, 640, 480, 0, 0, 640, 480, "bob", "Bob", "bob", "Bob");
    EXPECT_EQ(alice.manager.apShareStatus(), AS_STATUS_VIEWING);
    alice.manager.requestAPShare("bob", false);
    bus.settle();
    EXPECT_EQ(alice.bridge.commands("free"), std::vector<std::string>{"free 10024 bob"});
    EXPECT_EQ(bob.window.list("as"), std::vector<std::string>{"asStopRequest"});
}

// The same start callback without MODE_SMARTPHONE_AP_SHARE: the status turns to viewing, but no
// sharer id is recorded.
TEST_F(FreeMessageDialogue, ASharingStartWithoutTheRoomOptionOnlySetsTheStatus) {
    enter();
    alice.manager.OnAPShareStart(0, 0, 640, 480, 0, 0, 640, 480, "bob", "Bob", "bob", "Bob");
    EXPECT_EQ(alice.manager.apShareStatus(), AS_STATUS_VIEWING);
    EXPECT_TRUE(alice.manager.apSharerIdStr().isEmpty());
}

// The sharer's stop may never arrive (it leaves at once, or its connection
// drops): its departure ends the share; anyone else's leaves it running.
TEST_F(FreeMessageDialogue, TheViewedShareEndsWhenItsSharerLeaves) {
    // The room option is needed here so that the start records bob as the sharer, which is what
    // the departure is checked against.
    enter({{"MODE_SMARTPHONE_AP_SHARE", "Y"}});
    alice.manager.OnAPShareStart(0, 0, 640, 480, 0, 0, 640, 480, "bob", "Bob", "bob", "Bob");
    alice.manager.OnLeaveMember("carol");
    EXPECT_EQ(alice.manager.apShareStatus(), AS_STATUS_VIEWING);
    EXPECT_EQ(alice.manager.apSharerIdStr(), "bob");
    // Only the recorded sharer's departure ends the share. It clears the sharer id and reports one
    // apShareStop entry naming bob with 0.
    alice.manager.OnLeaveMember("bob");
    EXPECT_EQ(alice.manager.apShareStatus(), AS_STATUS_NONE);
    EXPECT_TRUE(alice.manager.apSharerIdStr().isEmpty());
    EXPECT_EQ(alice.window.list("apShareStop"), std::vector<std::string>{"apShareStop 0 bob"});
}

}  // namespace
}  // namespace login_test
