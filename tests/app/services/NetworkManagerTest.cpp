/*
 * Tests NetworkManager::getDeviceProxyInfo, which turns the proxy environment variables, and
 * through libproxy any PAC script they name, into a list of proxy entries. The result is compared
 * as compact JSON text. A WebServiceFixture serves the scripts, and the log file created in SetUp
 * is scanned to count PAC failure messages. Script evaluations run in death-test child processes.
 * A last test checks SystemProxy::entryFromProxyText on libproxy's answer strings.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "fixtures/WebServiceFixture.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/SystemProxy.h"
#include "services/Common.h"
#include "services/LogFileManager.h"
#include "services/NetworkManager.h"

using quorix::test::WebReply;
using quorix::test::WebServiceFixture;

// JavaScriptCore (libproxy's PAC runner) takes SIGSEGV for its own traps.
extern "C" const char* __asan_default_options() {
    return "allow_user_segv_handler=1";
}

namespace {

// QJsonObject keeps its keys sorted, which is why the expected strings always list proxyHost,
// proxyPort and proxyType in that order; the list order itself is kept.
QString json(const QVariantList& list) {
    return QString::fromUtf8(QJsonDocument::fromVariant(list).toJson(QJsonDocument::Compact));
}

class NetworkManagerTest : public ::testing::Test {
protected:
    // If either the server or the log file cannot be set up, the test stops before any case runs.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(LogFileManager::createLogFile());
    }
    // Returns -1 when the log cannot be opened, so a missing log can never pass as a count of 0.
    // QString::count counts occurrences, and "Failed to loading" matches both of the longer
    // failure messages.
    int pacErrorLines(const char* text) {
        QFile f(*Common::getCommonAppDirectory(4) + "/log.txt");
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return static_cast<int>(QString::fromUtf8(f.readAll()).count(QString::fromLatin1(text)));
    }
    // The pac+ prefix tells libproxy that the URL is a script location rather than a proxy.
    QByteArray pacAddress(const char* path) {
        return "pac+" + QByteArray::fromStdString(server.baseUrl()) + path;
    }

    // Members are built in declaration order, so the home exists before the server starts and
    // outlives it when the fixture is destroyed.
    TemporaryHome home;
    WebServiceFixture server;
};

// Identical http and https entries both appear, with nothing merged. The scheme is optional, the
// lower-case variable wins over the upper-case one, and a missing port becomes 80.
TEST_F(NetworkManagerTest, ManualProxiesFromTheEnvironment) {
    struct Case {
        const char* name;
        std::map<const char*, QByteArray> env;
        const char* expected;
    };
    const Case cases[] = {
        {"none", {}, "[]"},
        {"both, same host",
         {{"http_proxy", "http://proxy.test:8080/"}, {"https_proxy", "http://proxy.test:8080"}},
         R"([{"proxyHost":"proxy.test","proxyPort":8080},{"proxyHost":"proxy.test","proxyPort":8080}])"},
        {"upper case, no scheme",
         {{"HTTPS_PROXY", "10.1.2.3:3128"}},
         R"([{"proxyHost":"10.1.2.3","proxyPort":3128}])"},
        {"lower case wins",
         {{"http_proxy", "a.test:1"}, {"HTTP_PROXY", "b.test:2"}},
         R"([{"proxyHost":"a.test","proxyPort":1}])"},
        {"no port", {{"http_proxy", "http://p.test"}}, R"([{"proxyHost":"p.test","proxyPort":80}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ProxyEnvironment applies the variables only for this loop pass, so each case starts from
        // its own set.
        ProxyEnvironment env(c.env);
        EXPECT_EQ(json(NetworkManager::getDeviceProxyInfo("https://conf.example.test/")), c.expected);
    }
    // No case names a script, so nothing about a PAC may have been logged.
    EXPECT_EQ(pacErrorLines("Failed to loading"), 0);
}

TEST_F(NetworkManagerTest, UnreachableScriptKeepsManualEntriesAndLogsOnce) {
    QByteArray goneAddress;
    {
        // The inner scope stops this server before the address is used, so fetching the script
        // fails.
        WebServiceFixture gone;
        ASSERT_TRUE(gone.start());
        goneAddress = "pac+" + QByteArray::fromStdString(gone.baseUrl()) + "proxy.pac";
    }
    {
        ProxyEnvironment env({{"https_proxy", "http://proxy.test:3129"}, {"http_proxy", goneAddress}});
        // The manual https entry still comes back when the script cannot be fetched, and the fetch
        // failure is logged exactly once.
        EXPECT_EQ(json(NetworkManager::getDeviceProxyInfo("http://conf.example.test/")),
                  R"([{"proxyHost":"proxy.test","proxyPort":3129}])");
    }
    EXPECT_EQ(pacErrorLines("Failed to loading PAC."), 1);

    // A script address that answers an error page is no script either.
    server.setReply("/missing.pac", WebReply::status500("<html>no</html>"));
    ProxyEnvironment env({{"http_proxy", pacAddress("missing.pac")}});
    EXPECT_EQ(json(NetworkManager::getDeviceProxyInfo("http://conf.example.test/")), "[]");
    // The count is cumulative over the same log, so the error page makes it 2.
    EXPECT_EQ(pacErrorLines("Failed to loading PAC."), 2);
}

// libproxy runs scripts in JavaScriptCore, which handles SIGSEGV itself and keeps
// threads that LeakSanitizer cannot stop at exit: each evaluation runs in a child
// process that ends without the exit-time leak check.
void expectInChild(const std::function<bool()>& check) {
    // The threadsafe style re-runs the test binary for the child instead of forking the current
    // multi-threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::_Exit skips exit handlers and static destructors; the child reports check()'s result
    // only as exit code 0 or 1.
    EXPECT_EXIT(std::_Exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

bool proxyInfoIs(const char* target, const char* expected) {
    const QString got = json(NetworkManager::getDeviceProxyInfo(target));
    // The parent sees nothing but the exit code, so a mismatch is printed to stderr to show what
    // was actually returned.
    if (got != expected) std::fprintf(stderr, "%s: got %s\n", target, got.toUtf8().constData());
    return got == expected;
}

// The manual entry comes first, followed by the script's entries with their types. The script's
// port-less "PROXY noport.test" is absent from the expected list, and "DIRECT" becomes an entry
// with only a type.
TEST_F(NetworkManagerTest, ScriptAnswersBecomeTypedEntries) {
    if (!SystemProxy::pacRunnerInstalled()) GTEST_SKIP() << "libproxy's PAC runner plugin is not installed";
    WebReply pac = WebReply::text(
        "function FindProxyForURL(url, host) {\n"
        "  if (shExpMatch(host, \"*.direct.test\")) return \"DIRECT\";\n"
        "  return \"PROXY 127.0.0.1:3128; PROXY noport.test; SOCKS 127.0.0.2:1080; DIRECT\";\n"
        "}\n");
    pac.contentType = "application/x-ns-proxy-autoconfig";
    server.setReply("/proxy.pac", pac);

    expectInChild([&] {
        ProxyEnvironment env(
            {{"https_proxy", "http://proxy.test:3129"}, {"http_proxy", pacAddress("proxy.pac")}});
        return proxyInfoIs("http://conf.example.test/room/",
                           R"([{"proxyHost":"proxy.test","proxyPort":3129},)"
                           R"({"proxyHost":"127.0.0.1","proxyPort":3128,"proxyType":"HTTP"},)"
                           R"({"proxyHost":"127.0.0.2","proxyPort":1080,"proxyType":"SOCKS"},)"
                           R"({"proxyType":"DIRECT"}])") &&
               !server.requestsFor("/proxy.pac").empty() && pacErrorLines("Failed to loading") == 0;
    });
    expectInChild([&] {
        ProxyEnvironment env(
            {{"http_proxy", pacAddress("proxy.pac")}, {"https_proxy", pacAddress("proxy.pac")}});
        // A host matching *.direct.test makes the script answer DIRECT. With both variables naming
        // the script, there is no manual entry to add.
        return proxyInfoIs("https://web.direct.test/", R"([{"proxyType":"DIRECT"}])");
    });
}

// Where libproxy has no script runner (its plugin folder holds none), a
// fetched script is one that could not be evaluated: the manual entries only
// and the evaluation's error line, not the "no proxy" libproxy answers then.
TEST_F(NetworkManagerTest, AScriptNothingCanRunIsAFailedEvaluation) {
    WebReply pac = WebReply::text("function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:3128\"; }\n");
    pac.contentType = "application/x-ns-proxy-autoconfig";
    server.setReply("/proxy.pac", pac);
    QTemporaryDir noPlugins;
    ASSERT_TRUE(noPlugins.isValid());

    // libproxy reads its plugins when the process's factory is made: a child
    // of its own makes it with an empty plugin folder.
    expectInChild([&] {
        // The variable is set inside the child, before anything here asks libproxy for its
        // factory.
        qputenv("PX_MODULE_PATH", noPlugins.path().toLocal8Bit());
        ProxyEnvironment env(
            {{"https_proxy", "http://proxy.test:3129"}, {"http_proxy", pacAddress("proxy.pac")}});
        // The two full messages tell an evaluation failure apart from a fetch failure.
        return !SystemProxy::pacRunnerInstalled() &&
               proxyInfoIs("http://conf.example.test/room/", R"([{"proxyHost":"proxy.test","proxyPort":3129}])") &&
               pacErrorLines("Failed to loading proxy info from PAC.") == 1 &&
               pacErrorLines("Failed to loading PAC.") == 0;
    });
}

TEST(SystemProxyTest, LibproxyAnswerTexts) {
    struct Case {
        const char* text;
        const char* type;
        std::optional<QString> host;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"direct://", "DIRECT", std::nullopt, std::nullopt},
        {"http://p.test:3128", "HTTP", "p.test", 3128},
        {"socks5://[::1]:1080", "SOCKS5", "::1", 1080},
        {"http://noport.test", "HTTP", "noport.test", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto e = SystemProxy::entryFromProxyText(c.text);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.host, c.host);
        EXPECT_EQ(e.port, c.port);
    }
}

}  // namespace
