// The hook-ups to the feature managers: document sharing, remote settings,
// permissions, the webinar layout, display control and recording reach their
// interfaces with the right values; recording preferences are seeded only
// when absent.
#include "FeatureTestSupport.h"
#include "media/CameraSettings.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "session/FreeMessageCodes.h"

namespace login_test {
namespace {

// Records every call it cares about as a text line in the shared FeatureCalls, and keeps
// `started`, `owner` and `right` so that the manager's later queries see what its own start and
// stop calls did. Tests also write `right` and `owner` directly to choose what hasOperationRight
// and ownerInfo answer.
struct FakeDocShare : LoginDocShareManager {
    explicit FakeDocShare(FeatureCalls& c) : calls(c) {}
    void setMyInfo(const UserInfoRef&) override {}
    void setOptions(const QVariantMap&) override {}
    void sendDocShareMessage(const QString& type, int clientId, const std::optional<QStringList>&) override {
        // The optional client list is ignored; only the type and client id reach the line, e.g.
        // "doc.message WEBESCORT_REQUEST 0".
        calls.add("doc.message " + Str(type) + " " + std::to_string(clientId));
    }
    void startDocShare(const UserInfoRef& leader, bool own, bool permitted) override {
        // `own` and `permitted` are printed with no space between them: own false and permitted
        // true give "doc.start ann 01", and both true give "doc.start me 11".
        calls.add("doc.start " + Str(leader->userId()) + " " + std::to_string(own) +
                  std::to_string(permitted));
        started = true;
        owner = leader;
    }
    void stopDocShare(bool reset) override {
        calls.add("doc.stop " + std::to_string(reset));
        started = false;
    }
    void OnDocShareData(const QString& from, const QString& text) override {
        calls.add("doc.data " + Str(from) + " " + Str(text));
    }
    void changeDocSharePermission(bool on) override { calls.add("doc.permission " + std::to_string(on)); }
    bool isStarted() const override { return started; }
    UserInfoRef ownerInfo() const override { return owner; }
    bool hasOperationRight() const override { return right; }
    FeatureCalls& calls;
    bool started = false, right = false;
    UserInfoRef owner;
};

// Each of the four receive hooks goes through add, so every line starts with "stg." and keeps a
// space between its fields: recvRemoteStgReq("ann", 7, "text") records "stg.req ann 7 text".
struct FakeRemoteStg : LoginRemoteStgManager {
    explicit FakeRemoteStg(FeatureCalls& c) : calls(c) {}
    void setOptions(const QVariantMap&) override {}
    void setMyInfo(const UserInfoRef&) override {}
    void resetInfo() override {}
    void recvRemoteStgReq(const QString& f, int v, const QString& d) override { add("req", f, v, d); }
    void recvRemoteStgRes(const QString& f, int v, const QString& d) override { add("res", f, v, d); }
    void recvRemoteStgChangeReq(const QString& f, int v, const QString& d) override {
        add("changeReq", f, v, d);
    }
    void recvRemoteStgChangeRes(const QString& f, int v, const QString& d) override {
        add("changeRes", f, v, d);
    }
    void setIsManyMtgMicChanging(bool v) override { calls.add("stg.changing " + std::to_string(v)); }
    void add(const char* what, const QString& f, int v, const QString& d) {
        calls.add(std::string("stg.") + what + " " + Str(f) + " " + std::to_string(v) + " " + Str(d));
    }
    FeatureCalls& calls;
};

// getPermission answers true only for type 0, and true or false for every other type without
// recording anything.
struct FakePermissions : LoginPermissionManager {
    explicit FakePermissions(FeatureCalls& c) : calls(c) {}
    void setParameters(const UserInfoRef&, const QVariantMap&) override {}
    void resetParameters(bool) override {}
    void recvPermissionCmd(const QString& from, int cmd, int code, int f, int p) override {
        // The four numbers are joined with no separators: cmd 1, code 2, f 3 and p 4 give
        // "perm.recv ann 1234", which is the line the reconnect test searches for.
        calls.add("perm.recv " + Str(from) + " " + std::to_string(cmd) + std::to_string(code) +
                  std::to_string(f) + std::to_string(p));
    }
    bool getPermission(int type) const override { return type == 0; }
    FeatureCalls& calls;
};

// Unlike the stg lines, the sender and the value are joined with no space, so sender "ann" and
// value 7 give "disp.req ann7". The text argument is dropped.
struct FakeSupport : LoginRemoteSupportManager {
    explicit FakeSupport(FeatureCalls& c) : calls(c) {}
    void recvDispControlReq(const QString& f, int v, const QString&) override {
        calls.add("disp.req " + Str(f) + std::to_string(v));
    }
    void recvDispControlRes(const QString& f, int v, const QString&) override {
        calls.add("disp.res " + Str(f) + std::to_string(v));
    }
    void recvDispControlRep(const QString& f, int v, const QString&) override {
        calls.add("disp.rep " + Str(f) + std::to_string(v));
    }
    FeatureCalls& calls;
};

// Holds the layout text that strWinSync returns. convertFromModeToSyncdata builds it as
// "1:<mode>:0", so mode 4 gives "1:4:0". A received layout overwrites it as it stands, and
// whichever call came last decides the answer.
struct FakeWebinar : LoginWebinarManager {
    explicit FakeWebinar(FeatureCalls& c) : calls(c) {}
    void convertFromModeToSyncdata(bool main, int mode) override {
        calls.add("webinar.setup " + std::to_string(main) + " " + std::to_string(mode));
        layout = "1:" + QString::number(mode) + ":0";
    }
    void updataAndConvertStrWinSync(const QString& text) override {
        calls.add("webinar.sync " + Str(text));
        layout = text;
    }
    QString strWinSync() const override { return layout; }
    FeatureCalls& calls;
    QString layout;
};

// Keeps a copy of the RecordingParams the manager built, so a test can inspect them through the
// fixture's `recording` pointer. The fixed 600 from getTimerCountVal matches the final field of
// the expected "rec.auto" line.
struct FakeRecording : LoginRecordingManager {
    bool isEnableTimeStamp() const override { return false; }
    FakeRecording(FeatureCalls& c, const RecordingParams& p) : calls(c), params(p) {}
    void stopAllRecording() override { calls.add("rec.stopAll"); }
    void setIsAutoRecStartSelfVideoForManyMtg(bool v) override { autoStarted = v; }
    bool isAutoRecStartSelfVideoForManyMtg() const override { return autoStarted; }
    int getTimerCountVal() const override { return 600; }
    void startAutoSaveRecording(int mode, const QString& id, const QString&, const QString& room, int w,
                                int h, int limit) override {
        calls.add("rec.auto " + std::to_string(mode) + " " + Str(id) + " " + Str(room) + " " +
                  std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(limit));
    }
    FeatureCalls& calls;
    RecordingParams params;
    bool autoStarted = false;
};

// Each factory in Features builds a fake that writes to the one shared `calls`. The doc share and
// recording factories also keep a raw pointer to the object they hand over to the manager, so
// tests can steer or read it. Such a pointer is only good while the manager still holds that
// object.
class ManagerHookup : public LoginTestBase {
protected:
    // `me` is declared after `calls`, `doc` and `recording`, so those members already exist when
    // the factories that capture `this` run during me's construction. Moving `me` above them would
    // break this.
    ManagerHookup() : me(Features()) {}
    LoginManagerFeatures Features() {
        LoginManagerFeatures f;
        f.docShareManager = [this](LoginManager&) {
            auto d = std::make_unique<FakeDocShare>(calls);
            doc = d.get();
            return d;
        };
        f.remoteStgManager = [this](LoginManager&) { return std::make_unique<FakeRemoteStg>(calls); };
        f.permissionManager = [this](LoginManager&) { return std::make_unique<FakePermissions>(calls); };
        f.remoteSupportManager = [this](LoginManager&) { return std::make_unique<FakeSupport>(calls); };
        f.webinarManager = [this](LoginManager&) { return std::make_unique<FakeWebinar>(calls); };
        f.recordingManager = [this](LoginManager&, const RecordingParams& p) {
            auto r = std::make_unique<FakeRecording>(calls, p);
            recording = r.get();
            return r;
        };
        return f;
    }
    void enter(const Config& extra = {}, const QString& userId = "me") {
        // Cleared before every login, so a test can tell from a null pointer that this login did
        // not ask for a recording manager. Otherwise a pointer left from an earlier login would
        // remain.
        recording = nullptr;
        // ASSERT_TRUE inside a void helper only returns from enter. The test itself goes on after
        // a failed entry.
        ASSERT_TRUE(EnterRoom(web, me, extra, userId));
        // The calls made while entering are dropped here, so each expectation lists only what the
        // test's own steps caused.
        calls.calls.clear();
    }

    RoomWebService web;
    FeatureCalls calls;
    FakeDocShare* doc = nullptr;
    FakeRecording* recording = nullptr;
    Participant me;
};

TEST_F(ManagerHookup, DocumentSharingStartsByRightAndStopsOnlyByItsLeader) {
    struct Case {
        const char* what;
        Config config;
        QString myId;
        std::vector<std::string> bridge, window;
    };
    // Each case logs in again as the given user. The chair's id sends docShareStart to the core. A
    // plain user in a normal room only gets the view opened. A plain user in a category 1 room
    // gets neither.
    const Case cases[] = {
        {"chair starts it on the core", {}, "owner-id", {"docShareStart"}, {}},
        {"without the right in a normal room the view opens", {}, "me", {}, {"docStart none 0"}},
        {"without the right in a seminar room nothing happens", {{"CATEGORY", "1"}}, "me", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.config, c.myId);
        me.manager.startDocShare();
        EXPECT_EQ(me.bridge.commands("docShare"), c.bridge);
        EXPECT_EQ(me.window.list("doc"), c.window);
    }

    // The second part uses another user as the leader. The stop from "bob" is ignored because only
    // the leader's stop ends the sharing. The expected "doc.stop 1" shows that the reset flag was
    // passed as true.
    enter({{"MODE_DOCSHARE_DATA_RESET", "3"}});
    me.manager.OnDocShareStart("ann", "Ann");
    EXPECT_TRUE(me.manager.isDocShareStarted());
    me.manager.OnDocShareStop("bob");  // not the leader
    EXPECT_TRUE(me.manager.isDocShareStarted());
    me.manager.OnDocShareStop("ann");
    EXPECT_FALSE(me.manager.isDocShareStarted());
    // Data that arrives after the stop is still handed to the doc share manager unchanged, as the
    // third expected line shows.
    me.manager.OnDocShareData("ann", "Type: WEBESCORT_STOP\r\n");
    EXPECT_EQ(calls.list(), (std::vector<std::string>{"doc.start ann 01", "doc.stop 1",
                                                      "doc.data ann Type: WEBESCORT_STOP\r\n"}));
    EXPECT_EQ(me.window.list("doc"), (std::vector<std::string>{"docStart ann 1", "docStop ann"}));
}

TEST_F(ManagerHookup, DocumentSharingEndsWithItsLeadersSpeechOrTheUsersLostRight) {
    enter({{"MODE_DOCSHARE_DATA_RESET", "1"}});
    // Ann speaks as client 5 before she leads, so that her stop of speech on client 5 can end the
    // sharing, with reset 1 and a docStop naming her.
    me.manager.OnStartSpeech(5, "ann", "Ann", "S0", true, true);
    me.manager.OnDocShareStart("ann", "Ann");
    calls.calls.clear();
    me.manager.OnStopSpeech(5);
    EXPECT_EQ(calls.list(), std::vector<std::string>{"doc.stop 1"});
    EXPECT_EQ(me.window.list("docStop"), std::vector<std::string>{"docStop ann"});

    // This login is the chair's. Start result 0 makes this user the leader.
    enter({}, "owner-id");  // the chair leads and loses the chair
    me.manager.OnDocShareStartResult(0);
    // The fake now reports the operation right as held. After the owner changes to ann, the core
    // is told docShareStop and the window gets docStop for the former chair.
    doc->right = true;
    me.manager.OnChangeOwner("ann");
    EXPECT_EQ(me.bridge.commands("docShare"), std::vector<std::string>{"docShareStop"});
    EXPECT_EQ(me.window.list("docStop"), std::vector<std::string>{"docStop owner-id"});
}

TEST_F(ManagerHookup, StartResultsAreAnsweredByKind) {
    struct Case {
        int result;
        bool userLeads;
        std::vector<std::string> calls, window;
    };
    // The expected answers by result: 0 starts sharing as own and permitted ("11"). 1 while this
    // user leads shows docActive. 1 or 2 while someone else leads sends WEBESCORT_REQUEST to
    // client 0. 3 shows the error. 9 does nothing.
    const Case cases[] = {
        {0, false, {"doc.start me 11"}, {"docStart me 1"}},
        {1, true, {}, {"docActive"}},
        {1, false, {"doc.message WEBESCORT_REQUEST 0"}, {}},
        {2, false, {"doc.message WEBESCORT_REQUEST 0"}, {}},
        {3, false, {}, {"docError 3"}},
        {9, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        enter();
        // The owner is set before the result arrives, because the manager reads it through
        // ownerInfo when it decides how to answer.
        doc->owner = c.userLeads ? me.manager.myInfo() : std::make_shared<UserInfo>("ann", "Ann", "S0");
        me.manager.OnDocShareStartResult(c.result);
        EXPECT_EQ(calls.list(), c.calls);
        EXPECT_EQ(me.window.list("doc"), c.window);
    }
}

TEST_F(ManagerHookup, FreeMessagesReachTheirManagersAsTheyArrived) {
    // MODE_DISPCONTROL "Y" turns on display control. Without it, the last part of this test shows
    // that display control messages are dropped.
    enter({{"MODE_DISPCONTROL", "Y"}});
    const std::tuple<uint32_t, std::string> cases[] = {
        {FREEMSG_REMOTE_STG_REQ, "stg.req ann 7 text"},
        {FREEMSG_REMOTE_STG_RES, "stg.res ann 7 text"},
        {FREEMSG_REMOTE_STG_CHANGE_REQ, "stg.changeReq ann 7 text"},
        {FREEMSG_REMOTE_STG_CHANGE_RES, "stg.changeRes ann 7 text"},
        {FREEMSG_DISPCONTROL_REQ, "disp.req ann7"},
        {FREEMSG_DISPCONTROL_RES, "disp.res ann7"},
        {FREEMSG_DISPCONTROL_REP, "disp.rep ann7"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        // Cleared for each code, so that each message must produce exactly one line routed to the
        // right fake.
        calls.calls.clear();
        me.manager.OnRecvFreeMessageData(code, "ann", 7, "text");
        EXPECT_EQ(calls.list(), std::vector<std::string>{expected});
    }
    calls.calls.clear();
    me.manager.OnRecvFreeMessageData(10099, "ann", 7, "text");
    EXPECT_TRUE(calls.list().empty()) << "codes without a row are ignored";
    // This login has no MODE_DISPCONTROL, and enter has cleared `calls`, so an empty list proves
    // the request was dropped.
    enter();  // no display control: the messages are dropped
    me.manager.OnRecvFreeMessageData(FREEMSG_DISPCONTROL_REQ, "ann", 7, "text");
    EXPECT_TRUE(calls.list().empty());
}

TEST_F(ManagerHookup, PermissionCommandsAndDisplayControlAreNotSentWhileReconnecting) {
    enter({{"MODE_DISPCONTROL", "Y"}});
    me.manager.sendPermissionCmd("ann", 1, 2, 3, 4);
    me.manager.sendRemoteSupportMsg(FREEMSG_DISPCONTROL_RES, "ann", 5, "x");
    EXPECT_EQ(me.bridge.commands("permission"), std::vector<std::string>{"permission me ann 1 2 3 4"});
    EXPECT_EQ(me.bridge.commands("freeData"), std::vector<std::string>{"freeData 10062 ann 5 x"});
    // An error moves the session to reconnecting. From then on the two outgoing sends add nothing,
    // so each count stays at 1.
    me.manager.OnError(1, -1, "lost");
    ASSERT_EQ(me.manager.status(), LOGIN_STATUS_RECONNECTING);
    me.manager.sendPermissionCmd("ann", 1, 2, 3, 4);
    me.manager.sendRemoteSupportMsg(FREEMSG_DISPCONTROL_RES, "ann", 5, "x");
    EXPECT_EQ(me.bridge.commands("permission").size(), 1u);
    EXPECT_EQ(me.bridge.commands("freeData").size(), 1u);
    me.manager.OnUserPermissionCmd("ann", 1, 2, 3, 4);
    // The list is searched rather than compared whole, because an incoming permission command is
    // still passed on during reconnecting and the test only cares that this line is among the
    // recorded ones.
    EXPECT_NE(std::find(calls.calls.begin(), calls.calls.end(), "perm.recv ann 1234"), calls.calls.end());
}

TEST_F(ManagerHookup, RemoteChangesAnswerWithoutChangingWhatNeedsNoChange) {
    // A category 2 room with MODE_MANY_MTG_SPEAKER "1". Bob's many-meeting start below takes the
    // one sending place, so that a later request to turn the microphone on must be refused.
    enter({{"CATEGORY", "2"}, {"MODE_MANY_MTG_SPEAKER", "1"}});
    me.manager.OnManyListRes(0, 0, {"bob"}, {"Bob"});  // bob is not a listed speaker: skipped
    me.manager.OnStartSpeech(5, "bob", "Bob", "S0", true, true);
    me.manager.OnManyMtgStart(0, 0, "bob", "Bob");  // the one sender place is taken
    // Everything recorded while setting up is cleared, so the checks below see only what the
    // remote requests caused.
    me.window.clear();
    me.bridge.clearCommands();
    calls.calls.clear();
    EXPECT_FALSE(me.manager.remoteChangeMicOnOff(nullptr, true)) << "a full many-meeting room refuses";
    EXPECT_TRUE(me.bridge.commands("many").empty());
    // Asking for a state that already holds succeeds without sending or telling anyone anything,
    // as the empty window and calls lists below confirm.
    EXPECT_TRUE(me.manager.remoteChangeMicOnOff(nullptr, false)) << "already off";
    EXPECT_TRUE(me.manager.remoteChangeSpeakerOnOff(nullptr, me.manager.isSpeakerOn()));
    EXPECT_TRUE(me.manager.remoteChangeCameraOnOff(nullptr, me.manager.isCameraOn()));
    EXPECT_TRUE(me.window.list().empty()) << "nothing changed, nothing told";
    EXPECT_TRUE(calls.list().empty());
}

// Records the setting notifications the manager sends after it applies a camera change, in the
// same line format as the feature fakes.
struct RecordingNotices : LoginSettingNotificator {
    explicit RecordingNotices(FeatureCalls& c) : calls(c) {}
    void requestChangeCamDeviceNotification(const QString& name, const QStringList&, int index) override {
        calls.add("notice.camera " + Str(name) + " " + std::to_string(index));
    }
    void requestChangeResolutionNotification(const QSize& s) override {
        calls.add("notice.size " + std::to_string(s.width()) + "x" + std::to_string(s.height()));
    }
    void requestChangeFpsNotification(int fps) override { calls.add("notice.fps " + std::to_string(fps)); }
    FeatureCalls& calls;
};

TEST(RemoteCameraChanges, AreCheckedAtOnceAndAppliedOnTheMainQueue) {
    ensureQtApplication();
    TemporaryHome home;
    FeatureCalls calls;
    LoginManagerFeatures f;
    // Only the setting notificator is replaced here. This test needs no room login.
    f.settingNotificator = [&calls] { return std::make_unique<RecordingNotices>(calls); };
    CommandBridge bridge;
    LoginManager manager(std::move(f), [&bridge](QuorixInterface*) { return &bridge; });
    // The camera settings must be set up before the resolution and frame rate tables are read, and
    // they are released again at the end of the test.
    CameraSettings::initCameraSettings({});
    const std::vector<QSize> sizes = manager.getAllResolution();
    const QStringList rates = manager.getAllFrameRate();
    ASSERT_FALSE(sizes.empty());
    ASSERT_FALSE(rates.isEmpty());
    // The manual dispatcher is created only after the tables are read. From here on, work posted
    // to the main queue waits until runPending is called.
    ScopedManualDispatcher main;
    // A size or rate that is not in the tables is refused right away on the calling thread, and
    // nothing is posted.
    EXPECT_FALSE(manager.remoteChangeResolution(nullptr, QSize(123, 45))) << "not a size of the table";
    EXPECT_FALSE(manager.remoteChangeFps(nullptr, 977));
    EXPECT_TRUE(manager.remoteChangeResolution(nullptr, sizes.back()));
    EXPECT_TRUE(manager.remoteChangeFps(nullptr, rates.back().toInt()));
    EXPECT_TRUE(bridge.commands().empty()) << "nothing is applied on the requesting thread";
    // Running the posted work applies the size first and then the rate, both to the core and
    // through the notices. The current values then read back as the last entries of the tables.
    main->runPending();
    const std::string size =
        std::to_string(sizes.back().width()) + "x" + std::to_string(sizes.back().height());
    EXPECT_EQ(bridge.commands(),
              (std::vector<std::string>{"videoSize " + size, "videoFps " + Str(rates.back())}));
    EXPECT_EQ(calls.list(),
              (std::vector<std::string>{"notice.size " + size, "notice.fps " + Str(rates.back())}));
    EXPECT_EQ(manager.getCurrentResolution(), sizes.back());
    EXPECT_EQ(manager.getCurrentFrameRate(), rates.back().toInt());
    CameraSettings::releaseCameraSettings();
}

TEST_F(ManagerHookup, TheWebinarLayoutIsSetUpAndSentToNewcomersByTheChair) {
    // With MODE_WEBINAR_FUNC_MAIN_START and startup mode 4, the fake builds the layout "1:4:0".
    // Two members enter, yet exactly one freeData line with that layout is expected.
    enter({{"CATEGORY", "1"},
           {"MODE_WEBINAR", "Y"},
           {"MODE_WEBINAR_STARTUP", "4"},
           {"MODE_WEBINAR_FUNC_MAIN_START", "Y"},
           {"OWNER", "me"}});
    ASSERT_NE(me.manager.webinarManager(), nullptr);
    me.manager.OnEnterMember("ann", "Ann", "S0");
    me.manager.OnEnterMember("vip", "Vip", "M0");
    EXPECT_EQ(me.bridge.commands("freeData"), std::vector<std::string>{"freeData 10059  0 1:4:0"});
    me.manager.onChangeLayoutOfWebinarView(true, 3);
    EXPECT_EQ(me.window.list("layout"), std::vector<std::string>{"layout 1 3"});

    // The second login has no webinar settings, so the manager is not made at entry.
    enter();  // outside a webinar the manager goes
    EXPECT_EQ(me.manager.webinarManager(), nullptr);
    // A window sync message that arrives first creates the manager anyway, and the fake keeps the
    // received layout text.
    me.manager.OnRecvFreeMessageData(FREEMSG_WEBINAR_WINSYNC, "boss", 0, "2:1:0");
    ASSERT_NE(me.manager.webinarManager(), nullptr) << "a layout that comes first creates it";
    EXPECT_EQ(me.manager.webinarManager()->strWinSync(), "2:1:0");
    me.manager.onChangeLayoutOfWebinarView(true, 5);
    // This user is neither the chair nor the chair's speaker here, so a layout change reaches no
    // window.
    EXPECT_TRUE(me.window.list("layout").empty()) << "neither chair nor the chair speaking";
}

TEST_F(ManagerHookup, TheRecordingManagerIsMadeFromTheRoomOnlyWhenTheRoomRecords) {
    enter();
    EXPECT_EQ(me.manager.recordingManager(), nullptr);
    // Only the keys that are listed are set. The expected quality 10, time stamp string and back
    // colors come from the manager's defaults, while the AAC rate 128 and the string color come
    // from this config.
    enter({{"RECORDING", "Y"},
           {"MODE_RECORDING_MP4_AAC_KBPS", "128"},
           {"MODE_RECORDING_TIMEREC_INFO", "Y"},
           {"MODE_RECORDING_TIMEREC_DEFAULT_CHECK", "3"},
           {"MODE_RECORDING_TIMEREC_STRING_COLOR", "#ff0000"},
           {"MODE_FREE_REC_COUNT", "Y"}});
    ASSERT_NE(recording, nullptr);
    const RecordingParams& p = recording->params;
    EXPECT_TRUE(p.param);
    EXPECT_EQ(p.autoSaveDir, "~/Documents/Quorix_AutoSave");
    EXPECT_FALSE(p.configRecDirSpecify.has_value());
    EXPECT_EQ(p.configMp4VideoQuality, 10);
    EXPECT_EQ(p.configMp4AacKbps, 128);
    // True because check "3" with time stamp info "Y" switches the time stamp on, as the next
    // test's table also shows.
    EXPECT_TRUE(p.isEnableTimeStamp);
    EXPECT_EQ(p.recDefaultFormat, 1);
    EXPECT_EQ(p.timeRecColorOfString, "#ff0000");
    EXPECT_EQ(p.timeRecColorOfBack, "#000000");
    EXPECT_EQ(p.myUserId, "me");
    enter();
    EXPECT_EQ(me.manager.recordingManager(), nullptr) << "the previous login's manager is gone";
}

TEST_F(ManagerHookup, TheTimeStampRuleFollowsTheRoomAndTheStoredChoice) {
    struct Case {
        const char* check;  // nullptr: absent
        int stored;         // -1: none stored
        bool expected;
    };
    // Examples from the table: check "3" gives true even when 0 is stored. Check "1" with nothing
    // stored gives true, with 0 stored false and with 1 stored true. An absent check gives false.
    // Check "0" with 1 stored gives true, while check "2" with 1 stored gives false.
    const Case cases[] = {{"3", 0, true},       {"1", -1, true}, {"1", 0, false}, {"1", 1, true},
                          {nullptr, -1, false}, {"0", 1, true},  {"2", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.check ? c.check : "absent") + " stored " + std::to_string(c.stored));
        QVariantMap config{{"MODE_RECORDING_TIMEREC_INFO", "Y"}};
        if (c.check) config.insert("MODE_RECORDING_TIMEREC_DEFAULT_CHECK", c.check);
        // The stored choice is removed first, so that a case with -1 really has nothing stored.
        UserDefaults::standard().removeObjectForKey("KeyRecordingDateCheck");
        if (c.stored >= 0) UserDefaults::standard().setInteger("KeyRecordingDateCheck", c.stored);
        EXPECT_EQ(LoginManager::recordingParams(config, "me").isEnableTimeStamp, c.expected);
    }
    // Without MODE_RECORDING_TIMEREC_INFO, even check "3" gives false.
    EXPECT_FALSE(LoginManager::recordingParams({{"MODE_RECORDING_TIMEREC_DEFAULT_CHECK", "3"}}, "me")
                     .isEnableTimeStamp)
        << "no time stamp unless the room offers it";
}

TEST_F(ManagerHookup, RecordingDefaultsAreSeededOnlyWhenAbsent) {
    struct Case {
        const char* size;
        std::int64_t stored;
    };
    // The stored index for each room size: "100" gives 0, "125" gives 1, "150" gives 2, and the
    // size "120" also ends as 0.
    for (const Case& c : {Case{"100", 0}, Case{"125", 1}, Case{"150", 2}, Case{"120", 0}}) {
        SCOPED_TRACE(c.size);
        // The key is removed before each case, because a stored value would be kept and the room's
        // size would not be seeded.
        UserDefaults::standard().removeObjectForKey("KeyRecordingDateSize");
        LoginManager::recordingConfigSetting(
            {{"MODE_RECORDING_TIMEREC_INFO", "Y"}, {"MODE_RECORDING_TIMEREC_DEFAULT_SIZE", c.size}});
        EXPECT_EQ(UserDefaults::standard().integerForKey("KeyRecordingDateSize"), c.stored);
    }
    UserDefaults& d = UserDefaults::standard();
    // Two choices are preset and the point is removed. After the call, the preset values keep 5
    // and 2 despite the room's 30 and "100", and only the point takes the room's 3.
    d.setInteger("KeyRecordingDefaultRecTimeStartUp", 5);
    d.setInteger("KeyRecordingDateSize", 2);
    d.removeObjectForKey("KeyRecordingPoint");
    LoginManager::recordingConfigSetting({{"MODE_DEFAULT_RECORD_TIME", "30"},
                                          {"MODE_RECORDING_TIMEREC_INFO", "Y"},
                                          {"MODE_RECORDING_TIMEREC_DEFAULT_SIZE", "100"},
                                          {"MODE_RECORDING_TIMEREC_DEFAULT_POINT", "3"}});
    EXPECT_EQ(d.integerForKey("KeyRecordingDefaultRecTimeStartUp"), 5)
        << "a stored choice is never overwritten";
    EXPECT_EQ(d.integerForKey("KeyRecordingDateSize"), 2);
    EXPECT_EQ(d.integerForKey("KeyRecordingPoint"), 3);
    // 1024 is what the expectation requires after this call. The test sets nothing for this key.
    EXPECT_EQ(d.integerForKey("KeyRecordingMovRotateVal"), 1024);
    d.removeObjectForKey("KeyRecordingDefaultRecTimeStartUp");
    // With the key removed, a room record time of "0" seeds 180.
    LoginManager::recordingConfigSetting({{"MODE_DEFAULT_RECORD_TIME", "0"}});
    EXPECT_EQ(d.integerForKey("KeyRecordingDefaultRecTimeStartUp"), 180);
}

TEST_F(ManagerHookup, TheOwnAutomaticRecordingStartsOncePerLoginWithAnAllowedMode) {
    struct Case {
        const char* what;
        Config config;
        QString myId;
        size_t started;
    };
    const Config base{{"CATEGORY", "2"},
                      {"RECORDING", "Y"},
                      {"MODE_MANY_MTG_REC_ONEUSER", "Y"},
                      {"CLASSNAME", "Room A"},
                      {"MODE_MANY_MTG_SPEAKER", "2"}};
    // Config is treated as a sequence of pairs here: the extra pairs are appended to the base
    // pairs.
    const auto with = [&base](Config extra) {
        Config c = base;
        c.insert(c.end(), extra.begin(), extra.end());
        return c;
    };
    const Case cases[] = {
        {"mode 5", with({{"MODE_AUTO_SAVE_REC", "5"}}), "me", 1},
        {"mode 3 is not a mode", with({{"MODE_AUTO_SAVE_REC", "3"}}), "me", 0},
        {"registered users only: a one-time user", with({{"MODE_AUTO_SAVE_REC_ONLY_NORMALUSER", "10"}}),
         "/me", 0},
        {"registered users only: a registered user", with({{"MODE_AUTO_SAVE_REC_ONLY_NORMALUSER", "10"}}),
         "me", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.config, c.myId);
        // Start, stop and start again within one login. A count of 1 means a second start after a
        // stop does not begin another recording.
        me.manager.OnManyMtgStart(0, 0, c.myId, "Me");
        me.manager.OnManyMtgStop(0, 0, c.myId, "Me");
        me.manager.OnManyMtgStart(0, 0, c.myId, "Me");
        const auto all = calls.list();
        EXPECT_EQ(size_t(std::count_if(all.begin(), all.end(),
                                       [](const std::string& l) { return l.rfind("rec.auto", 0) == 0; })),
                  c.started);
    }
    // enter clears `calls` in every case, so this loop only sees the last case's lines: mode 10,
    // user "me", room "Room A", 320x240, then 600, which equals the fake's getTimerCountVal.
    for (const auto& l : calls.list()) {
        if (l.rfind("rec.auto", 0) == 0) {
            EXPECT_EQ(l, "rec.auto 10 me Room A 320x240 600");
        }
    }
}

TEST_F(ManagerHookup, TheCloudRecordingStartsWithTheRoomsOptionUnchanged) {
    enter({{"MODE_CLOUDREC_AUTO_START", "Y"}, {"CLOUDREC_OPTION", "{\"a\":1}"}});
    // The automatic cloud recording is sent when initEnteringRoom runs. The room's CLOUDREC_OPTION
    // text is passed to the core unchanged at the end of the command.
    me.manager.initEnteringRoom();
    EXPECT_EQ(me.bridge.commands("cloudRec"),
              std::vector<std::string>{"cloudRec me User One [] 00 {\"a\":1}"});
}

}  // namespace
}  // namespace login_test
