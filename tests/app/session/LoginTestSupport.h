// Shared pieces of the login tests: a scripted bridge, a recording delegate,
// recording feature managers, launch links, and the loopback web service set
// up as a room's web service.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/WebServiceFixture.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "services/LogFileManager.h"
#include "session/LoginManager.h"
#include "services/QuorixUtils.h"
#include "services/UpdateManager.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {

using quorix::test::WebReply;
using quorix::test::WebRequest;
using quorix::test::WebServiceFixture;
using namespace std::chrono_literals;

// A launch link as a web page gives it: Base64 of the space-separated fields,
// each percent-encoded and enclosed in double quotes.
inline QString LaunchLink(const QStringList& fields) {
    // Each field is percent-encoded and wrapped in quotes, so spaces inside a field and empty
    // fields survive the join on spaces. For example, {"a b", ""} becomes "a%20b" and "" in
    // quotes, joined by one space, and that text is Base64-encoded into p.
    QStringList enclosed;
    for (const QString& f : fields) enclosed << "\"" + QString::fromLatin1(QUrl::toPercentEncoding(f)) + "\"";
    return "quorix://launch?p=" + QString::fromLatin1(enclosed.join(' ').toUtf8().toBase64());
}

// The eleven fields of a launch by link for a web-service address.
inline QStringList LinkFields(const QString& webAddress, const QString& userId = "user-1",
                              const QString& token = "key=tok123") {
    // Positions: 0 "Quorix", 1 user id, 2 password, 3 user name, 6 web address, 7 to 9 empty, 10
    // token. Taking the first seven keeps everything up to the address.
    return {"Quorix", userId, "secret", "User One", "7", "8", webAddress, "", "", "", token};
}

// A bridge that answers logins from a script and records what it was given.
class FakeBridge : public QuorixBridge {
public:
    // The bridge's state moves 0 → 1 on Init, 1 → 2 on a login returning 0, 2 → 1 on Logout, and
    // back to 0 on Term. Init counts every call but refuses with -1 unless the state is 0.
    int Init() override {
        std::lock_guard lock(mu);
        ++inits;
        if (state != 0) return -1;
        state = 1;
        return 0;
    }
    void Term() override {
        std::lock_guard lock(mu);
        ++terms;
        state = 0;
    }
    int Login(const QuorixLoginParams& p) override {
        // Flags any login made on the main queue, which the reconnection tests check never
        // happens.
        if (mainQueue().isCurrent()) loginOnMainThread = true;
        // active counts logins in progress. The compare-exchange loop raises maxActive to the
        // highest count seen, retrying when another thread changed it between the load and the
        // exchange.
        const int now = ++active;
        int seen = maxActive.load();
        while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
        }
        // The delay is slept outside the lock, so concurrent logins would overlap here and show up
        // in maxActive.
        std::this_thread::sleep_for(loginDelay);
        int result;
        {
            std::lock_guard lock(mu);
            logins.push_back(p);
            // Before Init the result is -2, and while logged in it is -4. Otherwise it is the
            // script's next entry, or defaultResult once the script is empty. For example, results
            // {-1} in state 1 gives -1 and empties the script.
            result = state == 0 ? -2 : state == 2 ? -4 : results.empty() ? defaultResult : results.front();
            // Only a login in state 1 uses up a scripted entry, so refusals for the wrong state
            // leave the script intact.
            if (!results.empty() && state == 1) results.pop_front();
            if (result == 0) state = 2;
        }
        --active;
        // Wakes waitLogins callers once this login has been recorded.
        cv.notify_all();
        // Called after the lock is released, so the callback can call into the manager and back
        // into this bridge without blocking on mu.
        if (result == 0 && afterLogin) afterLogin();
        return result;
    }
    void Logout() override {
        std::lock_guard lock(mu);
        if (state == 2) state = 1;
    }
    int GetConnectionError() override { return connectionError; }
    int status() const override {
        std::lock_guard lock(mu);
        return state;
    }
    void setDelegate(QuorixDelegate*) override {}

    size_t loginCount() const {
        std::lock_guard lock(mu);
        return logins.size();
    }
    // Returns false if n logins have not been recorded within the timeout.
    bool waitLogins(size_t n, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, timeout, [&] { return logins.size() >= n; });
    }

    // mu guards logins, results, state, inits and terms; cv is signalled for each recorded login.
    mutable std::mutex mu;
    std::condition_variable cv;
    std::deque<int> results;
    int defaultResult = 0;
    int connectionError = 0;
    std::vector<QuorixLoginParams> logins;
    int inits = 0, terms = 0, state = 0;
    std::chrono::milliseconds loginDelay{0};
    // Runs on the login's thread after a successful login, before it returns
    // (the core's events that come with the room-entry reply).
    std::function<void()> afterLogin;
    std::atomic<int> active{0}, maxActive{0};
    std::atomic<bool> loginOnMainThread{false};
};

// Records each delegate callback in order under its mutex, so the lists can be read while another
// thread is still reporting. The accessors return copies.
struct RecordingDelegate : LoginManagerDelegate {
    struct Error {
        int kind, code, subCode;
        // Errors compare equal only when kind, code and sub-code all match.
        bool operator==(const Error& o) const { return kind == o.kind && code == o.code && subCode == o.subCode; }
    };
    void onLoginError(int kind, int code, int subCode) override {
        std::lock_guard lock(mu);
        errors.push_back({kind, code, subCode});
        cv.notify_all();
    }
    void onLoginSuccess(bool relogin) override {
        std::lock_guard lock(mu);
        successes.push_back(relogin);
        cv.notify_all();
    }
    void onConnectionError(int errorNo) override {
        std::lock_guard lock(mu);
        connectionErrors.push_back(errorNo);
        cv.notify_all();
    }
    size_t outcomes() const {
        std::lock_guard lock(mu);
        return errors.size() + successes.size();
    }
    std::vector<Error> errorList() const {
        std::lock_guard lock(mu);
        return errors;
    }
    std::vector<bool> successList() const {
        std::lock_guard lock(mu);
        return successes;
    }

    mutable std::mutex mu;
    std::condition_variable cv;
    std::vector<Error> errors;
    std::vector<bool> successes;
    std::vector<int> connectionErrors;
};

// Feature managers that record the calls of the login.
struct FeatureCalls {
    std::mutex mu;
    std::vector<std::string> calls;
    void add(std::string c) {
        std::lock_guard lock(mu);
        calls.push_back(std::move(c));
    }
    std::vector<std::string> list() {
        std::lock_guard lock(mu);
        return calls;
    }
    void clear() {
        std::lock_guard lock(mu);
        calls.clear();
    }
};

struct FakeAudio : quorix::test::StandInAudioManager {
    explicit FakeAudio(FeatureCalls& c) : calls(c) {}
    void setup(int sampling, const QVariantMap&) override { calls.add("audio.setup " + std::to_string(sampling)); }
    void start() override { calls.add("audio.start"); }
    void reset() override { calls.add("audio.reset"); }
    // A fixed rate, independent of the configured sampling.
    int roomSampleRate() const override { return 16000; }
    AudioInfo audioInfo() const override { return {}; }
    void setViewInterface(AudioManagerViewInterface*) override {}
    FeatureCalls& calls;
};

struct FakePermission : quorix::test::StandInPermissionManager {
    explicit FakePermission(FeatureCalls& c) : calls(c) {}
    void setParameters(const UserInfoRef& me, const QVariantMap&) override {
        calls.add("permission.set " + me->userId().toStdString());
    }
    void resetParameters(bool all) override { calls.add(std::string("permission.reset ") + (all ? "1" : "0")); }
    FeatureCalls& calls;
};

struct FakeQuestionnaire : quorix::test::StandInQuestionnaireInfo {
    explicit FakeQuestionnaire(FeatureCalls& c) : calls(c) {}
    void resetQuestionnaire() override { calls.add("question.reset"); }
    void stopQuestionnaire() override { calls.add("question.stop"); }
    // status and issuedUserId return whatever the test puts in running and issuer.
    int status() const override { return running; }
    QString issuedUserId() const override { return issuer; }
    FeatureCalls& calls;
    int running = 0;
    QString issuer;
};

// The factories capture calls by reference, so calls must outlive every manager built from them.
// Each factory returns a new recording fake.
inline LoginManagerFeatures RecordingFeatures(FeatureCalls& calls) {
    LoginManagerFeatures f;
    f.audioManager = [&calls](LoginManager&) { return std::make_unique<FakeAudio>(calls); };
    f.permissionManager = [&calls](LoginManager&) { return std::make_unique<FakePermission>(calls); };
    f.questionnaireInfo = [&calls](LoginManager&) { return std::make_unique<FakeQuestionnaire>(calls); };
    return f;
}

// The loopback web service as a room's web service: the room configuration,
// the notices (a reply per mode) and the version check.
class RoomWebService {
public:
    // The default configuration has a server address, CATEGORY and OWNER. Any notice mode without
    // a set reply gets RESULT=0, and the version check answers with the bundle's version.
    RoomWebService() {
        EXPECT_TRUE(server.start());
        setConfig({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}, {"OWNER", "owner-id"}});
        // The handler picks the reply by the request's mode and reads the map under mu_, the lock
        // setNoticeReply writes under.
        server.setHandler(WebServiceFixture::kNoticePath, [this](const WebRequest& r) {
            std::lock_guard lock(mu_);
            auto it = noticeReplies_.find(r.queryValue("mode"));
            return it != noticeReplies_.end() ? it->second : WebReply::text("RESULT=0");
        });
        const std::string version = MainBundle::version().toStdString();
        server.setReply(WebServiceFixture::kUpdatePath, WebReply::xml(WebServiceFixture::updateCheckXml(version, version)));
    }
    // Replaces the whole configuration reply, so keys not listed here, OWNER included, are absent
    // afterwards.
    void setConfig(const std::vector<std::pair<std::string, std::string>>& entries) {
        server.setReply(WebServiceFixture::kCommonParamPath, WebReply::xml(WebServiceFixture::commonParamXml(entries)));
    }
    void setNoticeReply(const std::string& mode, WebReply reply) {
        std::lock_guard lock(mu_);
        noticeReplies_[mode] = std::move(reply);
    }
    // "http://127.0.0.1:<port>/index.html": a page of the service's top folder.
    QString address() const { return QString::fromStdString(server.baseUrl()) + "index.html"; }
    // The modes of all notice requests so far, in the order they were received.
    std::vector<std::string> noticeModes() const {
        std::vector<std::string> modes;
        for (const WebRequest& r : server.requestsFor(WebServiceFixture::kNoticePath)) modes.push_back(r.queryValue("mode"));
        return modes;
    }

    WebServiceFixture server;

private:
    std::mutex mu_;
    std::map<std::string, WebReply> noticeReplies_;
};

// Qt, a fresh home with a log file, and no update alert.
class LoginTestBase : public ::testing::Test {
protected:
    // Every test gets Qt, a reset log with a new log file, and an alert runner that returns 1
    // without showing anything. The destructor removes the runner and resets the log again.
    LoginTestBase() {
        ensureQtApplication();
        LogFileManager::resetForTesting();
        LogFileManager::createLogFile();
        UpdateManager::setAlertRunner([](const UpdateManager::AlertRequest&) { return 1; });
    }
    ~LoginTestBase() override {
        UpdateManager::setAlertRunner({});
        LogFileManager::resetForTesting();
    }
    TemporaryHome home;
};

}  // namespace login_test
