/*
 * Exercises WebAccess against a loopback WebServiceFixture. Each test starts the server and points
 * requests at its base URL. It then checks both what sendSynchronizedHTTPRequest or perform
 * returns and what the server recorded: method, path, query, headers and body. A global
 * environment clears the proxy variables before any test runs, so the loopback is reached
 * directly. The fixture saves the process-wide time-outs when it is built and restores them in
 * TearDown. The proxy test drives proxyFor through injected environment and system-lookup
 * callbacks instead of the real ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "fixtures/WebServiceFixture.h"
#include "services/QuorixUtils.h"
#include "services/WebAccess.h"

using quorix::test::WebReply;
using quorix::test::WebServiceFixture;

namespace {

// The loopback web service is reached directly whatever proxies the machine
// running the tests has configured; tests of proxies set their own.
class NoProxyEnvironment : public ::testing::Environment {
public:
    // Runs once before the first test; both the lower-case and upper-case spelling of each
    // variable are removed, because either form may be set.
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }
};
// Registration happens during static initialisation and gtest takes ownership of the environment;
// the returned pointer is kept only so the call has somewhere to run.
[[maybe_unused]] const auto* const kNoProxy = ::testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

class WebAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        base = QString::fromStdString(server.baseUrl());
    }
    // saved is read when the fixture is built, before any test body calls setTimeOuts, so
    // restoring it here undoes a shortened limit before the next test.
    void TearDown() override { WebAccess::setTimeOuts(saved); }

    WebServiceFixture server;
    QString base;
    WebAccess::TimeOuts saved = WebAccess::timeOuts();
};

TEST_F(WebAccessTest, GetCarriesUserAgentAndEncodedQuery) {
    // Every case hits the same path, so one reply set up front serves all iterations.
    server.setReply(WebServiceFixture::kCommonParamPath,
                    WebReply::xml(WebServiceFixture::commonParamXml({{"status", "0"}})));
    struct Case {
        const char* name;
        QString value;
    };
    // Each value holds characters that queryString must percent-encode and the server must decode
    // back, so an exact round trip shows the encoding is complete; the empty case checks that an
    // empty parameter still arrives as empty.
    const Case cases[] = {
        {"plain", "user1"},
        {"separators", "a&b=c#d"},
        {"plus and space", "a+b c"},
        {"percent and slash", "100%/x?y"},
        {"non-ASCII", QString::fromUtf8("\xE5\x90\x8D\xC3\xBC")},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing per case leaves reqs holding only the one request this iteration sent.
        server.clearRequests();
        const QString url =
            base + "client/common_xml.php?" + WebAccess::queryString({{"uid", c.value}, {"lang", "en"}});
        auto reply = WebAccess::sendSynchronizedHTTPRequest(url);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->contains("<status>0</status>"));
        auto reqs = server.requests();
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "GET");
        EXPECT_EQ(reqs[0].path, WebServiceFixture::kCommonParamPath);
        EXPECT_EQ(reqs[0].queryValue("uid"), c.value.toStdString());
        EXPECT_EQ(reqs[0].queryValue("lang"), "en");
        EXPECT_EQ(reqs[0].header("user-agent"), QuorixUtils::GetAppUserAgent().toStdString());
    }
}

// A non-success status is still an answer whose body comes back: a configured 500, the fixture's
// reply for an unconfigured path, and an empty text reply.
TEST_F(WebAccessTest, ErrorStatusStillAnswersItsBody) {
    server.setReply("/fail", WebReply::status500("<html><body>boom</body></html>"));
    auto reply = WebAccess::sendSynchronizedHTTPRequest(base + "fail");
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "<html><body>boom</body></html>");

    auto missing = WebAccess::sendSynchronizedHTTPRequest(base + "nowhere");
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, "not found");

    server.setReply("/empty", WebReply::text(""));
    auto empty = WebAccess::sendSynchronizedHTTPRequest(base + "empty");
    ASSERT_TRUE(empty);
    // An empty body gives an engaged but empty result, which is distinct from the empty optional
    // that a transport failure gives.
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(WebAccessTest, StalledServerTimesOutWithinTheBound) {
    server.setReply("/stall", WebReply::stall());
    // The stall never answers, so the request must end on a time-out: elapsed must be at least 250
    // ms, just under the 300 ms value, and below 5 s.
    WebAccess::setTimeOuts({std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
    const auto start = std::chrono::steady_clock::now();
    auto reply = WebAccess::sendSynchronizedHTTPRequest(base + "stall");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(reply);
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // Exactly one request reached the server, so a timed-out request is not retried.
    EXPECT_EQ(server.requestsFor("/stall").size(), 1u);
}

TEST_F(WebAccessTest, TransportFailuresAnswerNothing) {
    server.setReply("/close", WebReply::closeWithoutReply());
    EXPECT_FALSE(WebAccess::sendSynchronizedHTTPRequest(base + "close"));

    // A port nobody listens on: take one from a server that has gone.
    QString goneBase;
    {
        // The fixture is destroyed at the closing brace, so goneBase names a port that was
        // listened on and no longer is.
        WebServiceFixture gone;
        ASSERT_TRUE(gone.start());
        goneBase = QString::fromStdString(gone.baseUrl());
    }
    EXPECT_FALSE(WebAccess::sendSynchronizedHTTPRequest(goneBase + "x"));

    // Addresses that are no web address at all never reach curl.
    EXPECT_FALSE(WebAccess::sendSynchronizedHTTPRequest(base + "a b"));
    // A non-HTTP scheme is refused, as are a malformed address and an empty string.
    EXPECT_FALSE(WebAccess::sendSynchronizedHTTPRequest("file:///etc/hostname"));
    EXPECT_FALSE(WebAccess::sendSynchronizedHTTPRequest(""));
}

TEST_F(WebAccessTest, RequestWithBodyIsPost) {
    server.setReply("/post", WebReply::text("RESULT=0"));
    // A second argument makes the request a POST with that string as its body; the body is
    // URL-shaped to show it is sent verbatim, not parsed or encoded.
    URLRequest request = WebAccess::CreateRequest(base + "post", QString("http://example.test/a?b=c"));
    EXPECT_EQ(request.HTTPMethod, "POST");
    EXPECT_EQ(request.valueForHTTPHeaderField("user-agent"), QuorixUtils::GetAppUserAgent().toUtf8());

    auto reply = WebAccess::sendSynchronizedHTTPRequest(base + "post", QString("http://example.test/a?b=c"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "RESULT=0");
    auto reqs = server.requestsFor("/post");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, "http://example.test/a?b=c");

    // Without a body, CreateRequest chooses GET.
    EXPECT_EQ(WebAccess::CreateRequest(base + "get").HTTPMethod, "GET");
}

TEST_F(WebAccessTest, CancelEndsATransfer) {
    server.setReply("/stall", WebReply::stall());
    // cancel starts true, so perform must give up at once against a server that would otherwise
    // stall; the 5 s bound only catches a hang.
    std::atomic<bool> cancel{true};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WebAccess::perform(WebAccess::CreateRequest(base + "stall"), &cancel));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Which proxy a request takes: curl's own reading of an address in the
// environment, else the system's settings (the script a "pac+" value names,
// or with no variable at all the desktop's), whose first HTTP proxy counts.
TEST(WebAccessProxy, AnAddressInTheEnvironmentIsCurlsAndTheSystemDecidesTheRest) {
    using Entries = std::vector<SystemProxyEntry>;
    // A kProxyTypeNone entry with no host or port stands for a direct connection.
    const SystemProxyEntry direct{SystemProxy::kProxyTypeNone, std::nullopt, std::nullopt};
    const auto proxy = [](const char* type, const char* host, int port) {
        return SystemProxyEntry{QString::fromLatin1(type), QString::fromLatin1(host), port};
    };
    // expected is what proxyFor answers: nullopt leaves the choice to curl's reading of the
    // variable, an empty string means direct, and otherwise it is scheme, host and port.
    // systemAsked says whether the system lookup must run.
    const struct {
        const char* what;
        const char* url;
        std::map<std::string, QByteArray> env;
        std::optional<Entries> system;
        std::optional<QByteArray> expected;
        bool systemAsked;
    } cases[] = {
        {"http address", "http://127.0.0.1/x", {{"http_proxy", "127.0.0.5:3128"}}, Entries{proxy("HTTP", "127.0.0.9", 1)},
         std::nullopt, false},
        {"upper-case address", "http://127.0.0.1/x", {{"HTTP_PROXY", "http://127.0.0.5:3128"}}, Entries{},
         std::nullopt, false},
        {"all_proxy address", "https://127.0.0.1/x", {{"all_proxy", "127.0.0.5:3128"}}, Entries{}, std::nullopt,
         false},
        {"desktop proxy", "http://127.0.0.1/x", {}, Entries{proxy("HTTP", "127.0.0.2", 8080)},
         QByteArray("http://127.0.0.2:8080"), true},
        {"desktop proxy for https, http variable only", "https://127.0.0.1/x", {{"http_proxy", "127.0.0.5:3128"}},
         Entries{proxy("HTTP", "127.0.0.2", 8080)}, QByteArray("http://127.0.0.2:8080"), true},
        {"desktop says direct", "http://127.0.0.1/x", {}, Entries{direct}, QByteArray(""), true},
        {"no answer", "http://127.0.0.1/x", {}, std::nullopt, QByteArray(""), true},
        {"socks skipped", "http://127.0.0.1/x", {}, Entries{proxy("SOCKS", "127.0.0.3", 1080), proxy("PROXY", "127.0.0.4", 80)},
         QByteArray("http://127.0.0.4:80"), true},
        {"script", "https://127.0.0.1/x", {{"https_proxy", "pac+http://127.0.0.1/p.pac"}},
         Entries{proxy("PROXY", "127.0.0.6", 3128), direct}, QByteArray("http://127.0.0.6:3128"), true},
        {"script says direct first", "http://127.0.0.1/x", {{"HTTP_PROXY", "PAC+http://127.0.0.1/p.pac"}},
         Entries{direct, proxy("HTTP", "127.0.0.6", 3128)}, QByteArray(""), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QString> asked;
        // The env callback answers an empty QByteArray for unset names; the system callback
        // records each URL it is asked about and returns the case's entries, where nullopt means
        // no answer.
        const auto answer = WebAccess::proxyFor(
            QUrl(QString::fromLatin1(c.url)),
            [&](const char* name) {
                const auto it = c.env.find(name);
                return it == c.env.end() ? QByteArray() : it->second;
            },
            [&](const QString& url) {
                asked.push_back(url);
                return c.system;
            });
        EXPECT_EQ(answer, c.expected);
        // The lookup runs only when no applicable address is in the environment, and then exactly
        // once with the full request URL.
        EXPECT_EQ(asked, c.systemAsked ? std::vector<QString>{QString::fromLatin1(c.url)} : std::vector<QString>{});
    }
}

}  // namespace
