// Participants, chair and floor through LoginManager: entering members,
// speakers and their volumes, chair changes, reservations, the seminar
// audience from the web service, and forced leaves.
#include "FeatureTestSupport.h"
#include "model/ListNotificator.h"
#include "model/MessageInfo.h"
#include "services/DataSaveManager.h"
#include "session/FreeMessageCodes.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

struct RecordingRemoteStg : quorix::test::StandInRemoteStgManager {
    explicit RecordingRemoteStg(FeatureCalls& c) : calls(c) {}
    void setOptions(const QVariantMap&) override {}
    void setMyInfo(const UserInfoRef&) override {}
    void resetInfo() override {}
    void updateClientList(const UserInfoRef& u, bool check) override {
        calls.add("stg.client " + Str(u->userId()) + " " + std::to_string(check));
    }
    void removeUserSettings(const QString& id) override { calls.add("stg.remove " + Str(id)); }
    bool isManyMtgMicChanging() const override { return changing; }
    void setIsManyMtgMicChanging(bool v) override {
        changing = v;
        calls.add("stg.changing " + std::to_string(v));
    }
    void setResMessage(const std::optional<QString>& m) override {
        // Only whether a message is present is recorded, not its text.
        calls.add(m ? "stg.res text" : "stg.res none");
    }
    void changeManySpeaker(bool on) override {
        calls.add("stg.many " + std::to_string(on));
    }
    FeatureCalls& calls;
    bool changing = false;
};

struct RecordingPermission : quorix::test::StandInPermissionManager {
    explicit RecordingPermission(FeatureCalls& c) : calls(c) {}
    void setParameters(const UserInfoRef&, const QVariantMap&) override {}
    void resetParameters(bool) override {}
    void addUser(const UserInfoRef& u) override { calls.add("perm.add " + Str(u->userId())); }
    void deleteUser(const QString& id) override { calls.add("perm.delete " + Str(id)); }
    void setUser(const std::vector<UserInfoRef>& users) override {
        calls.add("perm.set " + std::to_string(users.size()));
    }
    void sendMyPermission(const QString& owner, bool delay) override {
        calls.add("perm.announce " + Str(owner) + " " + std::to_string(delay));
    }
    FeatureCalls& calls;
};

LoginManagerFeatures FloorFeatures(FeatureCalls& calls) {
    LoginManagerFeatures f;
    // Both factories capture calls by reference, so the FeatureCalls must outlive the manager that
    // owns these objects.
    f.remoteStgManager = [&calls](LoginManager&) { return std::make_unique<RecordingRemoteStg>(calls); };
    f.permissionManager = [&calls](LoginManager&) { return std::make_unique<RecordingPermission>(calls); };
    return f;
}

class FloorHookup : public LoginTestBase {
protected:
    // calls is declared before me, so it already exists when me is built with features that point
    // at it.
    FloorHookup() : me(FloorFeatures(calls)) {}
    void enter(const Config& extra = {}, const QString& userId = "me") {
        ASSERT_TRUE(EnterRoom(web, me, extra, userId));
        // The test waits for the seminar list before clearing, so calls and web requests made
        // while entering do not reach the test's expectations.
        me.manager.waitForSeminarList();
        calls.calls.clear();
        web.server.clearRequests();
    }
    std::vector<std::string> speakerIds() {
        std::vector<std::string> ids;
        // Each speaker is written as "clientNo:id:name". When there is no speaker list, the result
        // is an empty vector.
        for (const auto& s : me.manager.userListInfo()->speakerList().value_or(std::vector<SpeakerInfoRef>{}))
            ids.push_back(std::to_string(s->clientNo()) + ":" + Str(s->userId()) + ":" + Str(s->userName()));
        return ids;
    }

    RoomWebService web;
    FeatureCalls calls;
    Participant me;
};

TEST_F(FloorHookup, EnteringMembersAreListedOnlyInSeminarRooms) {
    struct Case {
        const char* what;
        const char* category;
        QString type;
        std::vector<std::string> listed;
        std::vector<std::string> calls;
    };
    // Only an S0 member in a category "1" room is listed, and it is reported once to remote
    // settings (check flag 1) and once to permissions. A normal room, and M0 or P0 members, leave
    // both the list and the calls empty.
    const Case cases[] = {
        {"normal room: nothing changes", "0", "S0", {}, {}},
        {"seminar member", "1", "S0", {"ann"}, {"stg.client ann 1", "perm.add ann"}},
        {"seminar M0 member is not listed", "1", "M0", {}, {}},
        {"seminar P0 member is not listed", "1", "P0", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter({{"CATEGORY", c.category}});
        me.manager.OnEnterMember("ann", "Ann", c.type);
        std::vector<std::string> listed;
        for (const auto& u : me.manager.userListInfo()->clientList().value_or(std::vector<UserInfoRef>{}))
            listed.push_back(Str(u->userId()));
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(calls.list(), c.calls);
    }
}

TEST_F(FloorHookup, TheSeminarAudienceIsFetchedOffTheReceiveThreadAndOnlyParsedEntriesCount) {
    // The document claims more users than it holds.
    web.server.setReply("/user_list_xml.php",
                        WebReply::xml("<?xml version=\"1.0\"?><UserList><UserCnt>50</UserCnt>"
                                      "<user><id>me</id><name>Me</name><usertype>S0</usertype></user>"
                                      "<user><id>ann</id><name>Ann</name><usertype>S0</usertype></user>"
                                      "<user><id>bob</id><usertype>A1</usertype></user>"
                                      "</UserList>"));
    enter({{"CATEGORY", "1"}});
    // With no name given, the manager fetches the list again. waitForSeminarList blocks until that
    // fetch has been handled.
    me.manager.OnEnterMember("bob", QString(), QString());  // the core gave no name: ask the web service
    me.manager.waitForSeminarList();
    std::vector<std::string> listed;
    for (const auto& u : me.manager.userListInfo()->clientList().value_or(std::vector<UserInfoRef>{}))
        listed.push_back(Str(u->userId()) + ":" + Str(u->userName()) + ":" + Str(u->userType()));
    // The user's own entry is left out, and the nameless member takes its id as its name. perm.set
    // 2 therefore counts the two parsed entries, not UserCnt. Exactly one request is made after
    // entering.
    EXPECT_EQ(listed, (std::vector<std::string>{"ann:Ann:S0", "bob:bob:A1"}));
    EXPECT_EQ(calls.list(), (std::vector<std::string>{"perm.set 2", "stg.client bob 1", "perm.add bob"}));
    const auto requests = web.server.requestsFor("/user_list_xml.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].queryValue("trid"), "7");
    EXPECT_EQ(requests[0].queryValue("rid"), "8");
}

TEST_F(FloorHookup, SpeakersGetTheirStoredVolumeAndOneTimeVolumesAreNotStored) {
    enter();
    // A volume stored before the speaker starts is applied when he starts, giving "volume 5 0.80".
    DataSaveManager::saveAudioVolumeOthers(me.manager.serverUrl(), "bob", 0.8f);
    me.manager.OnStartSpeech(5, "bob", "", "S0", true, true);
    me.manager.OnStartSpeech(6, "/guest", "Guest", "S0", false, true);
    EXPECT_EQ(speakerIds(), (std::vector<std::string>{"-100:me:User One", "5:bob:bob", "6:/guest:Guest"}))
        << "an empty name becomes the user id";
    EXPECT_EQ(me.bridge.commands("volume"), (std::vector<std::string>{"volume 5 0.80", "volume 6 0.33"}));
    EXPECT_EQ(me.bridge.commands("startVideo"), (std::vector<std::string>{"startVideo 5", "startVideo 6"}));

    me.bridge.clearCommands();
    // The guest is changed first and the stored member second; the line order follows the call
    // order.
    me.manager.changeSpeakerVolume(6, 0.5f);
    me.manager.changeSpeakerVolume(5, 0.25f);
    EXPECT_FLOAT_EQ(DataSaveManager::loadAudioVolumeOthers(me.manager.serverUrl(), "bob"), 0.25f);
    EXPECT_FLOAT_EQ(DataSaveManager::loadAudioVolumeOthers(me.manager.serverUrl(), "/guest"),
                    DataSaveManager::loadAudioVolumeOthers(me.manager.serverUrl(), "never-stored"))
        << "a one-time user's volume is not stored";
    EXPECT_EQ(me.bridge.commands("volume"), (std::vector<std::string>{"volume 6 0.50", "volume 5 0.25"}));

    me.bridge.clearCommands();
    // The first toggle sends 0.00 while keeping 0.25, and the second sends the kept 0.25 again.
    me.manager.changeSpeakerOnOff(5);  // muted: level 0, volume kept
    me.manager.changeSpeakerOnOff(5);
    EXPECT_EQ(me.bridge.commands("volume"), (std::vector<std::string>{"volume 5 0.00", "volume 5 0.25"}));
}

TEST_F(FloorHookup, ChairChangesAreFollowedAndEmptyOnesIgnored) {
    // The windows learn of a chair change through the list notices.
    struct Owners : ListNotificatorDispatcherDelegate {
        void didChangeOwner(ListNotificatorDispatcher*, const QString& ownerId) override {
            seen.push_back(Str(ownerId));
        }
        std::vector<std::string> seen;
    } owners;
    // Notices wait until runPending() is called. The first runPending() drains those from
    // entering, and seen is cleared after it, so only the owner changes below are collected.
    ScopedManualDispatcher mainThread;
    ListNotificatorDispatcher notices(ListNotificator::sharedNotificator());
    notices.setDelegate(&owners);
    enter();
    mainThread->runPending();
    owners.seen.clear();
    // An empty owner id is ignored: the owner stays "owner-id" and the window is not told.
    me.manager.OnChangeOwner("");
    EXPECT_EQ(me.manager.ownerIdStr(), "owner-id");
    EXPECT_TRUE(me.window.list("owner").empty());
    me.manager.OnChangeOwner("ann");
    EXPECT_EQ(me.manager.ownerIdStr(), "ann");
    // The window line carries the new owner followed by the old one.
    EXPECT_EQ(me.window.list("owner"), std::vector<std::string>{"owner ann owner-id"});
    EXPECT_EQ(calls.list(), std::vector<std::string>{"perm.announce ann 1"});
    me.manager.OnChangeOwner("me");
    EXPECT_TRUE(me.manager.isOwner());
    EXPECT_EQ(calls.list().size(), 1u) << "the user does not announce himself to himself";
    mainThread->runPending();
    // Both changes, including the one to the user himself, reach the list notices in order.
    EXPECT_EQ(owners.seen, (std::vector<std::string>{"ann", "me"}));
}

TEST_F(FloorHookup, ReservationsFollowTheirResults) {
    struct Case {
        int result;
        size_t reservers;
    };
    // Result 1 leaves no one reserved, while results 2 and 3 keep the user's reservation. Each
    // result is passed on to the window exactly once.
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{3, 1}}) {
        SCOPED_TRACE(c.result);
        enter({{"CATEGORY", "1"}});
        me.manager.OnSpeechReserve("me", "Me", true, true);
        EXPECT_TRUE(me.manager.isReserve());
        me.manager.OnSpeechReserveResult(c.result);
        EXPECT_EQ(me.manager.userListInfo()->reserveList()->size(), c.reservers);
        EXPECT_EQ(me.window.list("reserveResult"),
                  std::vector<std::string>{"reserveResult " + std::to_string(c.result)});
    }
}

TEST_F(FloorHookup, TheWebinarChairsEndWithdrawsTheUsersReservationAndSpeech) {
    enter({{"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}, {"OWNER", "boss"}});
    // The chair speaking at client 3 becomes the main user.
    me.manager.OnStartSpeech(3, "boss", "Boss", "S0", true, true);
    EXPECT_EQ(me.manager.mainUserClientNo(), 3);
    me.manager.OnSpeechNominate(1);
    EXPECT_TRUE(me.manager.isSeminarSpeaker());
    me.manager.OnSpeechReserve("me", "Me", true, true);
    me.bridge.clearCommands();
    me.manager.OnStopSpeech(3);
    EXPECT_EQ(me.manager.mainUserClientNo(), -1);
    EXPECT_FALSE(me.manager.isSeminarSpeaker());
    // The test uses find because other commands may be sent as well and their order is not fixed.
    const auto cmds = me.bridge.commands();
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "reserveCancel me"), cmds.end());
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "stopSpeech"), cmds.end());
    EXPECT_EQ(me.window.list("endSpeech"), std::vector<std::string>{"endSpeech 3 boss"});
}

TEST_F(FloorHookup, ForcedLeavesLogOutOffTheReceiveThreadAndTellTheWindow) {
    struct Case {
        const char* what;
        std::function<void(LoginManager&)> event;
        std::string told;
    };
    const Case cases[] = {
        {"expelled by a user", [](LoginManager& m) { m.OnForceLeave("boss", "Boss"); }, "forceLogout 0 boss"},
        {"expelled, sender unknown", [](LoginManager& m) { m.OnForceLeave(QString(), QString()); },
         "forceLogout 2 "},
        {"pushed out", [](LoginManager& m) { m.OnPushOut(); }, "forceLogout 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter();
        std::vector<std::function<void()>> queued;
        // Tasks are queued instead of run, so the test can check the state between the window
        // being told and the logout being carried out.
        me.manager.setLogoutRunner(
            [&queued](std::function<void()> task) { queued.push_back(std::move(task)); });
        c.event(me.manager);
        EXPECT_EQ(me.window.list("forceLogout"), std::vector<std::string>{c.told});
        ASSERT_EQ(queued.size(), 1u);
        // The kinds are 0 with a known sender, 2 without one and 1 for a push-out. The sender id
        // is blank in the last two cases.
        EXPECT_EQ(me.manager.status(), LOGIN_STATUS_LOGGED_IN) << "the logout waits for its queue";
        queued[0]();
        EXPECT_EQ(me.manager.status(), LOGIN_STATUS_IDLE);
        // The inline runner is restored so the next case's EnterRoom logs out at once.
        me.manager.setLogoutRunner([](std::function<void()> task) { task(); });
    }
}

TEST_F(FloorHookup, OperationsFollowRoomChairAndPermissions) {
    struct Case {
        const char* what;
        Config config;
        QString myId;
        int operation, expected;
    };
    // Each case enters as the given user with the given configuration. The operation states seen
    // here are only 0 and 3.
    const Case cases[] = {
        {"free normal room", {{"CAPTAIN_FREE", "Y"}}, "me", 0, 0},
        {"chair", {}, "owner-id", 1, 0},
        {"not free, no permission", {}, "me", 0, 3},
        {"remote settings without permission", {}, "me", 5, 3},
        {"seminar audience", {{"CATEGORY", "1"}}, "me", 1, 3},
        {"free room refuses 7", {{"CAPTAIN_FREE", "Y"}}, "owner-id", 7, 3},
        {"other operations", {}, "me", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.config, c.myId);
        EXPECT_EQ(me.manager.getOperationState(c.operation), c.expected);
    }
}

// The chair switched the microphone on from afar and the relay answers the
// start request neither way: once the time for an answer is over the chair is
// answered that it stays off, and the window is told as of a failed start.
TEST_F(FloorHookup, AStartAskedFromAfarIsAnsweredWhenTheRelayStaysSilent) {
    enter({{"CATEGORY", "2"}, {"MODE_MANY_MTG_SPEAKER", "2"}});
    // The manual dispatcher is created after entering, so the answer wait is timed only by the
    // advance() calls below.
    ScopedManualDispatcher main;
    ASSERT_TRUE(me.manager.remoteChangeMicOnOff(nullptr, true));
    EXPECT_EQ(me.bridge.commands("many"), std::vector<std::string>{"manyStart me"});
    // One millisecond short of the wait, only the changing flag has been set. Reaching the wait
    // exactly ends the request, telling remote settings and the window.
    main->advance(LoginManager::kManyStartAnswerWait - std::chrono::milliseconds(1));
    EXPECT_EQ(calls.list(), std::vector<std::string>{"stg.changing 1"});
    main->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(calls.list(), (std::vector<std::string>{"stg.changing 1", "stg.many 0"}));
    EXPECT_EQ(me.window.list("errorMany"),
              std::vector<std::string>{"errorMany " + std::to_string(MANYMTG_START_NO_ANSWER)});
    EXPECT_FALSE(me.manager.isMicOn());
}

// The relay refused a request to speak whose wait for an answer still runs,
// and the user asks again: the old wait falls due while the new request is
// being sent. It ends nothing: the user is not told of an unanswered request,
// and a further press asks nothing more while the new request is out. The new
// request's own wait still ends it, and a press then asks again.
TEST_F(FloorHookup, AnOldRequestsWaitFallingDueWhileTheNextIsSentEndsNothing) {
    enter({{"CATEGORY", "2"}, {"MODE_MANY_MTG_SPEAKER", "2"}});
    ScopedManualDispatcher main;
    const std::string noAnswer = "errorMany " + std::to_string(MANYMTG_START_NO_ANSWER);
    // The first press sends a request, and result 3 refuses it while its wait still runs.
    me.manager.changeMicOnOff();
    me.manager.OnManyMtgStartRes(3, 0, "me", "User One");
    // The hook lets the old request's full wait pass while the second request is being sent. The
    // window then still holds only "errorMany 3".
    me.bridge.whileManyStartIsSent = [&] { main->advance(LoginManager::kManyStartAnswerWait); };
    me.manager.changeMicOnOff();
    me.bridge.whileManyStartIsSent = nullptr;
    EXPECT_EQ(me.bridge.commands("many"), (std::vector<std::string>{"manyStart me", "manyStart me"}));
    EXPECT_EQ(me.window.list("errorMany"), std::vector<std::string>{"errorMany 3"});

    // A press while the second request is out sends nothing.
    me.manager.changeMicOnOff();
    EXPECT_EQ(me.bridge.commands("many").size(), 2u) << "a second request while one is out";
    // The second request's own wait ends it exactly at kManyStartAnswerWait, and only then is the
    // window told there was no answer. A press after that sends a third request.
    main->advance(LoginManager::kManyStartAnswerWait - std::chrono::milliseconds(1));
    EXPECT_EQ(me.window.list("errorMany"), std::vector<std::string>{"errorMany 3"});
    main->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(me.window.list("errorMany"), (std::vector<std::string>{"errorMany 3", noAnswer}));
    me.manager.changeMicOnOff();
    EXPECT_EQ(me.bridge.commands("many").size(), 3u);
    EXPECT_FALSE(me.manager.isMicOn());
}

// A start the chair asked for from afar whose request cannot even be sent is
// answered at once that the microphone stays off.
TEST_F(FloorHookup, AStartAskedFromAfarThatCannotBeSentIsAnsweredAtOnce) {
    enter({{"CATEGORY", "2"}, {"MODE_MANY_MTG_SPEAKER", "2"}});
    // Time is never advanced here. Refusing the send alone is enough to produce both calls at
    // once.
    me.bridge.refuseManyStart = true;
    ASSERT_TRUE(me.manager.remoteChangeMicOnOff(nullptr, true));
    EXPECT_EQ(me.bridge.commands("many"), std::vector<std::string>{"manyStart me"});
    EXPECT_EQ(calls.list(), (std::vector<std::string>{"stg.changing 1", "stg.many 0"}));
    EXPECT_FALSE(me.manager.isMicOn());
}

}  // namespace
}  // namespace login_test
