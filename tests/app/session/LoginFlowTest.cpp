// The login flow against the loopback web service with a scripted bridge:
// launch fields, notices, failure kinds and codes, the serial login queue and
// reconnection on the main queue's clock.
#include "LoginTestSupport.h"

#include "platform/Dispatch.h"

namespace login_test {
namespace {

class LoginFlow : public LoginTestBase {
protected:
    // manager is declared after bridge and calls, so both exist when its constructor runs the
    // factories. The bridge factory always hands back the fixture's bridge, so every core call in
    // a test lands on that one FakeBridge.
    LoginFlow() : manager(RecordingFeatures(calls), [this](QuorixInterface*) { return &bridge; }) {
        manager.setDelegate(&delegate);
    }
    // Draining the login queue first keeps a still-queued login from running while the members are
    // torn down. The delegate is then unset so nothing reports into it after this point.
    ~LoginFlow() override {
        manager.waitForLoginQueue();
        manager.setDelegate(nullptr);
    }
    // Runs one login on the login queue and waits for it.
    void loginAndWait(const QStringList& fields, bool isUpdate = false) {
        manager.launch(fields, isUpdate);
        // launch only queues the login; waiting makes the delegate's lists and the bridge's
        // records final before the test reads them.
        manager.waitForLoginQueue();
    }

    RoomWebService web;
    FakeBridge bridge;
    RecordingDelegate delegate;
    FeatureCalls calls;
    LoginManager manager;
};

// A table of malformed launches, each of which must fail with LOGIN_ERROR_PARAMETER before any web
// request or core login. No fields gives -101 and ten fields give -102. An empty password, user
// name, room id or web address (fields 2, 3, 5 and 6) gives -103.
TEST_F(LoginFlow, LaunchFieldsAreCheckedBeforeAnyRequest) {
    struct Case {
        const char* what;
        QStringList fields;
        bool isUpdate;
        int code;
    };
    const QString a = web.address();
    const Case cases[] = {
        {"no fields", {}, false, -101},
        {"exactly ten fields", LinkFields(a).mid(0, 10), false, -102},
        {"empty password", [&] { auto f = LinkFields(a); f[2] = ""; return f; }(), false, -103},
        {"empty user name", [&] { auto f = LinkFields(a); f[3] = ""; return f; }(), false, -103},
        {"empty room id", [&] { auto f = LinkFields(a); f[5] = ""; return f; }(), false, -103},
        {"empty web address", [&] { auto f = LinkFields(a); f[6] = ""; return f; }(), false, -103},
        {"relaunch without fields", {}, true, -101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests and errors are cleared for each case, so a case's assertions see only its own
        // launch.
        web.server.clearRequests();
        delegate.errors.clear();
        loginAndWait(c.fields, c.isUpdate);
        ASSERT_EQ(delegate.errorList().size(), 1u);
        EXPECT_EQ(delegate.errorList()[0], (RecordingDelegate::Error{LOGIN_ERROR_PARAMETER, c.code, 0}));
        EXPECT_EQ(manager.status(), LOGIN_STATUS_IDLE);
        EXPECT_TRUE(web.server.requests().empty());
        EXPECT_EQ(bridge.loginCount(), 0u);
    }
}

// With isUpdate set, the first seven fields (up to the web address) are enough. The login reports
// success with false, and only the completion notice is sent.
TEST_F(LoginFlow, RelaunchAfterAnUpdateTakesSevenFieldsAndSendsNoNotice) {
    const QStringList fields = LinkFields(web.address()).mid(0, 7);
    loginAndWait(fields, true);
    ASSERT_EQ(delegate.successList(), std::vector<bool>{false});
    EXPECT_EQ(web.noticeModes(), std::vector<std::string>{"notifycompleted"});
    EXPECT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
}

TEST_F(LoginFlow, LinkLaunchLogsInWithTheConfigurationAndBothNotices) {
    web.setConfig({{"SERVERIP", "10.1.2.3:23456"},
                   {"USERID", "configured user"},
                   {"COMPANYID", "70"},
                   {"CLASSID", "80"},
                   {"VERSION_NO", "3"},
                   {"CATEGORY", "0"},
                   {"OPTION_STR", R"({"roomlist_sampling":"4","roomlist_max":"8"})"}});
    // The fields go through LaunchLink and back through ParseOpenUrlParameter, so the link
    // encoding must round-trip before the login sees them.
    loginAndWait(QuorixUtils::ParseOpenUrlParameter(LaunchLink(LinkFields(web.address()))));
    ASSERT_EQ(delegate.successList(), std::vector<bool>{false});
    ASSERT_EQ(bridge.logins.size(), 1u);
    const QuorixLoginParams& p = bridge.logins[0];
    EXPECT_EQ(p.strAddr, "10.1.2.3");
    EXPECT_EQ(p.iPort, 23456);
    EXPECT_EQ(p.iFirstConnectType, -1);
    EXPECT_EQ(p.strUserId, "configured user");
    EXPECT_EQ(p.strPassword, "secret");
    EXPECT_EQ(p.strUserName, "User One");
    EXPECT_EQ(p.iTopRoomId, 70);
    EXPECT_EQ(p.iRoomId, 80);
    EXPECT_EQ(p.iVersion, 3);
    EXPECT_EQ(p.iRoomSamplingRate, 4);
    EXPECT_EQ(p.strAppVersion, MainBundle::shortVersion());
    EXPECT_EQ(p.strOption, QString(R"({"roomlist_sampling":"4","roomlist_max":"8"})"));
    EXPECT_FALSE(p.strProxyInfoJson.has_value());
    EXPECT_EQ(web.noticeModes(), (std::vector<std::string>{"notifystarted", "notifycompleted"}));
    // The token field "key=tok123" reaches each notice as the query value key=tok123.
    for (const WebRequest& r : web.server.requestsFor(WebServiceFixture::kNoticePath))
        EXPECT_EQ(r.queryValue("key"), "tok123");
    // During the login the feature managers are set up in this order: audio setup with the
    // sampling rate, questionnaire reset, permissions for the configured user, then audio start.
    EXPECT_EQ(calls.list(), (std::vector<std::string>{"audio.setup 4", "question.reset",
                                                      "permission.set configured user", "audio.start"}));
    EXPECT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
}

// The start notice's body is searched for RESULT=2 anywhere in it, so "xx RESULT=2 refused" is
// refused with -302 like the bare reply. RESULT=0, RESULT=1, an empty RESULT= value, no RESULT at
// all and an empty body all let the login go on.
TEST_F(LoginFlow, StartNoticeRepliesDecideTheLogin) {
    struct Case {
        const char* body;
        int code;  // 0: the login goes on
    };
    const Case cases[] = {
        {"RESULT=2", -302}, {"xx RESULT=2 refused", -302}, {"RESULT=0", 0}, {"RESULT=1", 0},
        {"RESULT=", 0},     {"no result at all", 0},       {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        delegate.errors.clear();
        delegate.successes.clear();
        web.setNoticeReply("notifystarted", WebReply::text(c.body));
        loginAndWait(LinkFields(web.address()));
        if (c.code != 0) {
            ASSERT_EQ(delegate.errorList().size(), 1u);
            EXPECT_EQ(delegate.errorList()[0], (RecordingDelegate::Error{LOGIN_ERROR_TOKEN, c.code, 0}));
            EXPECT_EQ(manager.status(), LOGIN_STATUS_IDLE);
            // A refused login also clears the server URL it had set, not just the status.
            EXPECT_TRUE(manager.serverUrl().isEmpty()) << "the refused login's state is cleared";
        } else {
            EXPECT_EQ(delegate.successList().size(), 1u);
        }
    }
}

// Each case breaks one request of a fresh service, so a broken reply never carries into the next
// case. A closed configuration connection gives -201, and a configuration status of 12 is passed
// on as the code. A closed start-notice connection gives -301, and a closed version check reports
// LOGIN_ERROR_SYSTEM_VERSION with code 0. None of them reaches the core.
TEST_F(LoginFlow, WebServiceFailuresAreReportedWithTheirKind) {
    struct Case {
        const char* what;
        void (*setup)(RoomWebService&);
        RecordingDelegate::Error error;
    };
    const Case cases[] = {
        {"no configuration reply",
         [](RoomWebService& w) { w.server.setReply(WebServiceFixture::kCommonParamPath, WebReply::closeWithoutReply()); },
         {LOGIN_ERROR_CONFIG, -201, 0}},
        {"configuration status",
         [](RoomWebService& w) { w.setConfig({{"status", "12"}, {"SERVERIP", "h"}}); },
         {LOGIN_ERROR_CONFIG, 12, 0}},
        {"no start-notice reply",
         [](RoomWebService& w) { w.setNoticeReply("notifystarted", WebReply::closeWithoutReply()); },
         {LOGIN_ERROR_TOKEN, -301, 0}},
        {"no version-check reply",
         [](RoomWebService& w) { w.server.setReply(WebServiceFixture::kUpdatePath, WebReply::closeWithoutReply()); },
         {LOGIN_ERROR_SYSTEM_VERSION, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fresh lives long enough because loginAndWait waits for the queue before the iteration
        // ends.
        RoomWebService fresh;
        c.setup(fresh);
        delegate.errors.clear();
        loginAndWait(LinkFields(fresh.address()));
        ASSERT_EQ(delegate.errorList().size(), 1u);
        EXPECT_EQ(delegate.errorList()[0], c.error);
        EXPECT_EQ(manager.status(), LOGIN_STATUS_IDLE);
        EXPECT_EQ(bridge.loginCount(), 0u);
    }
    // A configuration that is not XML reports the reader's code.
    RoomWebService broken;
    broken.server.setReply(WebServiceFixture::kCommonParamPath, WebReply::xml(WebServiceFixture::malformedXml()));
    delegate.errors.clear();
    loginAndWait(LinkFields(broken.address()));
    ASSERT_EQ(delegate.errorList().size(), 1u);
    EXPECT_EQ(delegate.errorList()[0].kind, LOGIN_ERROR_CONFIG);
    EXPECT_NE(delegate.errorList()[0].code, 0);
    // Only the code's range is checked: nonzero and different from the no-reply code -201.
    EXPECT_NE(delegate.errorList()[0].code, -201);
}

// The bridge's script gives the core result, but the connection error becomes the sub-code only
// for some results. For -8 and -5 the sub-code equals it (-12 and 104). For -1 and 6, with the
// same -12, it is 0. The completion notice is sent after every failed login.
TEST_F(LoginFlow, FailedCoreLoginStillSendsTheCompletionNoticeAndKeepsTheStatus) {
    struct Case {
        int result;
        int connectionError;
        int subCode;
    };
    const Case cases[] = {{-1, -12, 0}, {-8, -12, -12}, {-5, 104, 104}, {6, -12, 0}, {-6, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        web.server.clearRequests();
        delegate.errors.clear();
        // A one-entry script: the next Login returns c.result, and later logins fall back to
        // defaultResult 0.
        bridge.results = {c.result};
        bridge.connectionError = c.connectionError;
        loginAndWait(LinkFields(web.address()));
        ASSERT_EQ(delegate.errorList().size(), 1u);
        EXPECT_EQ(delegate.errorList()[0], (RecordingDelegate::Error{LOGIN_ERROR_CORE, c.result, c.subCode}));
        EXPECT_EQ(web.noticeModes(), (std::vector<std::string>{"notifystarted", "notifycompleted"}));
        EXPECT_EQ(manager.status(), LOGIN_STATUS_LOGGING_IN) << "a failed first login leaves the status at 2";
    }
    // The next launch logs in on the same core.
    const int inits = bridge.inits;
    loginAndWait(LinkFields(web.address()));
    EXPECT_EQ(delegate.successList(), std::vector<bool>{false});
    EXPECT_EQ(bridge.inits, inits);
}

// A second launch while logged in ends the core once (terms + 1) and logs in again with the new
// user id. The second success is reported with true.
TEST_F(LoginFlow, ALaunchWhileLoggedInEndsTheCoreAndLogsInAgain) {
    loginAndWait(LinkFields(web.address()));
    ASSERT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
    const int terms = bridge.terms;
    loginAndWait(LinkFields(web.address(), "user-2"));
    EXPECT_EQ(delegate.successList(), (std::vector<bool>{false, true}));
    EXPECT_EQ(bridge.terms, terms + 1);
    ASSERT_EQ(bridge.logins.size(), 2u);
    EXPECT_EQ(bridge.logins[1].strUserId, "user-2");
}

TEST_F(LoginFlow, QuickLaunchesRunOneAfterTheOther) {
    // The 150 ms delay would let the three logins overlap if the queue ran them in parallel.
    // maxActive stays at 1 only if they run one after another.
    bridge.loginDelay = 150ms;
    bridge.defaultResult = 0;
    // All three launches are queued back to back, before any wait.
    for (int i = 0; i < 3; ++i) manager.launch(LinkFields(web.address(), QString("user-%1").arg(i)), false);
    manager.waitForLoginQueue();
    EXPECT_EQ(bridge.maxActive.load(), 1);
    ASSERT_EQ(bridge.logins.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bridge.logins[size_t(i)].strUserId, QString("user-%1").arg(i));
    EXPECT_EQ(delegate.successList(), (std::vector<bool>{false, true, true}));
    // Each launch fetched its configuration after the previous login was done.
    EXPECT_EQ(web.server.requestsFor(WebServiceFixture::kCommonParamPath).size(), 3u);
}

// After logout the login state is emptied: no server URL, no user id, the user type back to "S0",
// an empty configuration and an empty speaker list.
TEST_F(LoginFlow, LogoutEndsTheCoreAndEmptiesTheLoginState) {
    loginAndWait(LinkFields(web.address()));
    ASSERT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
    const int terms = bridge.terms;
    manager.logout(false);
    EXPECT_EQ(manager.status(), LOGIN_STATUS_IDLE);
    EXPECT_EQ(bridge.terms, terms + 1);
    EXPECT_TRUE(manager.serverUrl().isEmpty());
    EXPECT_TRUE(manager.myInfo()->userId().isEmpty());
    EXPECT_EQ(manager.myInfo()->userType(), "S0");
    EXPECT_TRUE(manager.configDataDict().isEmpty());
    ASSERT_TRUE(manager.userListInfo());
    EXPECT_TRUE(manager.userListInfo()->speakerList()->empty());
    // A second logout does nothing; a new launch starts the core again.
    manager.logout(false);
    EXPECT_EQ(bridge.terms, terms + 1);
    loginAndWait(LinkFields(web.address()));
    EXPECT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
    // The bridge reaches state 2 only through a login that returns 0. Because the logout's Term
    // set it to 0, that login needs a fresh Init first.
    EXPECT_EQ(bridge.state, 2);
}

// The manual dispatcher holds the main queue's timers until advance() is called, so retry delays
// are stepped through exactly instead of waited out.
class Reconnection : public LoginFlow {
protected:
    // Brings the fixture to reconnecting: a successful login, then OnError with 104, which the
    // delegate sees as its only connection error.
    void loggedInThenLost() {
        loginAndWait(LinkFields(web.address()));
        ASSERT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
        manager.OnError(3, 104, "lost");
        ASSERT_EQ(manager.status(), LOGIN_STATUS_RECONNECTING);
        ASSERT_EQ(delegate.connectionErrors, std::vector<int>{104});
    }
    ScopedManualDispatcher dispatcher;
};

// For the retried codes -1, -6 and -7, a failed attempt schedules the next one 5000 ms later on
// the main queue, and no login error is reported. The first attempt that succeeds ends the
// retries, with a success reported as true.
TEST_F(Reconnection, ConnectionFailuresAreRetriedEveryFiveSeconds) {
    for (int code : {-1, -6, -7}) {
        SCOPED_TRACE(code);
        RoomWebService w;
        RecordingDelegate d;
        FakeBridge b;
        // A separate manager, bridge and service per code, with default features, so the script
        // and the counts start from zero each time.
        LoginManager m({}, [&b](QuorixInterface*) { return &b; });
        m.setDelegate(&d);
        m.launch(LinkFields(w.address()), false);
        m.waitForLoginQueue();
        m.OnError(3, 104, "lost");
        // Two scripted failures: attempt 2 (started by retryInBackground) and attempt 3 (the first
        // timer) use them up, and attempt 4 falls back to defaultResult 0.
        b.results = {code, code};
        m.retryInBackground();
        ASSERT_TRUE(b.waitLogins(2));
        m.waitForLoginQueue();
        EXPECT_EQ(m.status(), LOGIN_STATUS_RECONNECTING);
        // Nothing before the five seconds are up.
        dispatcher->advance(4999ms);
        m.waitForLoginQueue();
        EXPECT_EQ(b.loginCount(), 2u);
        dispatcher->advance(1ms);
        ASSERT_TRUE(b.waitLogins(3));
        m.waitForLoginQueue();
        dispatcher->advance(5000ms);
        ASSERT_TRUE(b.waitLogins(4));  // the script is used up: this attempt succeeds
        m.waitForLoginQueue();
        EXPECT_EQ(m.status(), LOGIN_STATUS_LOGGED_IN);
        EXPECT_EQ(d.successList(), (std::vector<bool>{false, true}));
        EXPECT_TRUE(d.errorList().empty());
        // Another 10000 ms after the success brings no attempt, so no timer is left running.
        dispatcher->advance(10000ms);
        m.waitForLoginQueue();
        EXPECT_EQ(b.loginCount(), 4u);
        EXPECT_FALSE(b.loginOnMainThread) << "the timer runs on the main queue, the attempt never";
        m.setDelegate(nullptr);
    }
}

// The core loses the connection just after the room-entry reply, while the
// login is still finishing (first logins and reconnect attempts alike): the
// core reports it only once, and the room is reconnected all the same.
TEST_F(Reconnection, AConnectionLostWhileTheLoginFinishesIsReconnected) {
    int losses = 1;
    // afterLogin runs inside a successful Login before it returns. losses-- > 0 compares before
    // decrementing: with losses at 1 the first call reports the loss and leaves 0. Later calls see
    // 0 or less and do nothing until the test sets it back to 1.
    bridge.afterLogin = [&] {
        if (losses-- > 0) manager.OnError(3, 104, "lost");
    };
    loginAndWait(LinkFields(web.address()));
    manager.waitForLoginQueue();
    // The loss during the first login takes the manager to reconnecting even though that login
    // itself returned success.
    EXPECT_EQ(manager.status(), LOGIN_STATUS_RECONNECTING);
    EXPECT_EQ(delegate.connectionErrors, std::vector<int>{104});

    // The reconnect attempt loses its connection the same way, then one holds.
    losses = 1;
    manager.retryInBackground();
    ASSERT_TRUE(bridge.waitLogins(2));
    manager.waitForLoginQueue();
    EXPECT_EQ(manager.status(), LOGIN_STATUS_RECONNECTING);
    EXPECT_EQ(delegate.connectionErrors, (std::vector<int>{104, 104}));
    manager.retryInBackground();
    ASSERT_TRUE(bridge.waitLogins(3));
    manager.waitForLoginQueue();
    EXPECT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
    // Every login that succeeded in the bridge is reported, including the two that lost the
    // connection right after: false for the first, true for both reconnect attempts.
    EXPECT_EQ(delegate.successList(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(delegate.errorList().empty());
}

// During a reconnect, core results 1 to 12 each report a LOGIN_ERROR_CORE with that code and
// sub-code 0, and no further attempt follows. After 15000 ms the count has grown only by the
// refused attempt.
TEST_F(Reconnection, RefusalsEndTheReconnection) {
    loggedInThenLost();
    for (int code = 1; code <= 12; ++code) {
        SCOPED_TRACE(code);
        delegate.errors.clear();
        const size_t before = bridge.loginCount();
        // retryInBackground still starts an attempt after the previous code's refusal.
        bridge.results = {code};
        manager.retryInBackground();
        manager.waitForLoginQueue();
        ASSERT_EQ(delegate.errorList().size(), 1u);
        EXPECT_EQ(delegate.errorList()[0], (RecordingDelegate::Error{LOGIN_ERROR_CORE, code, 0}));
        dispatcher->advance(15000ms);
        manager.waitForLoginQueue();
        EXPECT_EQ(bridge.loginCount(), before + 1);
    }
}

// A failed attempt with -1 schedules a retry. Logging out before the 5000 ms pass leaves the count
// unchanged when the timer's time comes.
TEST_F(Reconnection, ALogoutCancelsThePendingAttempt) {
    loggedInThenLost();
    bridge.results = {-1};
    manager.retryInBackground();
    manager.waitForLoginQueue();
    const size_t attempts = bridge.loginCount();
    manager.logout(false);
    dispatcher->advance(5000ms);
    manager.waitForLoginQueue();
    EXPECT_EQ(bridge.loginCount(), attempts);
    EXPECT_EQ(manager.status(), LOGIN_STATUS_IDLE);
}

// The questionnaire reports running (1) with an issuer other than the logged-in user "user-1", so
// the connection loss stops it. The speaker list, which holds the own entry after login, is
// emptied.
TEST_F(Reconnection, ARunningQuestionnaireOfAnotherUserStopsAndTheListsEmpty) {
    loginAndWait(LinkFields(web.address()));
    auto* q = static_cast<FakeQuestionnaire*>(manager.questionnaireInfo());
    q->running = 1;
    q->issuer = "chair";
    ASSERT_FALSE(manager.userListInfo()->speakerList()->empty());
    manager.OnError(3, 7, "lost");
    EXPECT_TRUE(manager.userListInfo()->speakerList()->empty());
    const auto list = calls.list();
    EXPECT_NE(std::find(list.begin(), list.end(), "question.stop"), list.end());
    // A second error while reconnecting changes nothing.
    manager.OnError(3, 8, "again");
    EXPECT_EQ(delegate.connectionErrors, std::vector<int>{7});
    // The reconnected login puts the own entry back.
    manager.retryInBackground();
    manager.waitForLoginQueue();
    EXPECT_EQ(manager.status(), LOGIN_STATUS_LOGGED_IN);
    ASSERT_EQ(manager.userListInfo()->speakerList()->size(), 1u);
    EXPECT_EQ(manager.userListInfo()->speakerList()->front()->clientNo(), CLIENT_NO_SELF);
}

}  // namespace
}  // namespace login_test
