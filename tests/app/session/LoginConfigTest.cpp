// The room configuration and the texts the login derives from it: base
// addresses, the server address, the configuration request, the supported
// functions, the proxy lists and the schedule.
#include "LoginTestSupport.h"

#include <QJsonDocument>

#include "platform/UserDefaults.h"
#include "services/DataSaveManager.h"
#include "services/QuorixUtils.h"
#include "services/WebAccess.h"

namespace login_test {
namespace {

// Each address is normalised for storage, and the request base is derived from the stored form.
// "index.html" is dropped when storing. "100.php" is kept with a slash added and only dropped for
// requests. A dotted directory such as "a.b/c" stays in both forms.
TEST(LoginAddresses, BaseAddressesOfTheWebService) {
    struct Case {
        const char* address;
        const char* stored;
        const char* requestBase;
    };
    const Case cases[] = {
        {"https://web.example/room/index.html", "https://web.example/room/", "https://web.example/room/"},
        {"https://web.example/room/100.php", "https://web.example/room/100.php/", "https://web.example/room/"},
        {"https://web.example/room", "https://web.example/room/", "https://web.example/room/"},
        {"https://web.example/room/", "https://web.example/room/", "https://web.example/room/"},
        {"https://web.example", "https://web.example/", "https://web.example/"},
        {"https://web.example.com", "https://web.example.com/", "https://web.example.com/"},
        {"https://web.example/a.b/c", "https://web.example/a.b/c/", "https://web.example/a.b/c/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QString stored = LoginManager::normalizedServerUrl(c.address);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(LoginManager::requestBaseUrl(stored), c.requestBase);
    }
}

// A missing port yields 22000. An empty port after the colon yields 0, not the default. An IPv4
// address splits at the colon like a host name.
TEST(LoginAddresses, ServerAddressWithAndWithoutPort) {
    struct Case {
        const char* value;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"conf.example:23000", "conf.example", 23000},
        {"conf.example", "conf.example", 22000},
        {"10.0.0.1:443", "10.0.0.1", 443},
        {"conf.example:", "conf.example", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto [host, port] = LoginManager::parseServerAddress(c.value);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

class LoginConfig : public LoginTestBase {
protected:
    // The manager gets an empty feature set and a factory that returns the fixture's fake bridge
    // whatever interface it is given.
    LoginConfig() : manager({}, [this](QuorixInterface*) { return &bridge; }) {}

    // Reads a configuration of the given entries into the manager.
    int load(const std::vector<std::pair<std::string, std::string>>& entries, const QString& userId = "user-1") {
        web.setConfig(entries);
        manager.resetAll();
        EXPECT_EQ(manager.analizeParameter(LinkFields(web.address(), userId), false), 0);
        return manager.getConfigData();
    }

    RoomWebService web;
    FakeBridge bridge;
    LoginManager manager;
};

// The uid holds &, =, #, +, a space, a slash and a non-ASCII letter. It must come back as one
// intact value, and none of its fragments may turn into query keys of their own.
TEST_F(LoginConfig, TheRequestCarriesEveryValueEncodedAndTheUserAgent) {
    const QString tricky = "a&b=c #d+e f/\u00e9";
    // The status entry is the only one served, since this test looks at the request rather than at
    // what it loads.
    ASSERT_EQ(load({{"status", "0"}}, tricky), 0);
    const auto requests = web.server.requestsFor(WebServiceFixture::kCommonParamPath);
    ASSERT_EQ(requests.size(), 1u);
    const WebRequest& r = requests[0];
    EXPECT_EQ(QString::fromStdString(r.queryValue("uid")), tricky);
    EXPECT_EQ(r.queryValue("trid"), "7");
    EXPECT_EQ(r.queryValue("rid"), "8");
    EXPECT_EQ(r.queryValue("urlencode"), "yes");
    EXPECT_TRUE(r.hasQueryKey("lang"));
    // If the uid were sent unencoded, "&b=c" would add key b and the other separators would split
    // off d, e or f. Their absence shows the whole value was encoded.
    for (const char* key : {"b", "d", "e", "f"}) EXPECT_FALSE(r.hasQueryKey(key)) << key;
    EXPECT_EQ(QString::fromStdString(r.header("user-agent")), QuorixUtils::GetAppUserAgent());
}

// OPTION_STR is parsed as JSON into the option dictionary. HELPMACURL ends up in the user defaults
// under KeyHelpUrl.
TEST_F(LoginConfig, OptionTextAndHelpAddress) {
    ASSERT_EQ(load({{"OPTION_STR", R"({"roomlist_max":"8","roomlist_sampling":4})"},
                    {"HELPMACURL", "https://help.example/mac"}}),
              0);
    EXPECT_EQ(manager.configOptionDict().value("roomlist_max").toString(), "8");
    EXPECT_EQ(UserDefaults::standard().stringForKey("KeyHelpUrl"), QString("https://help.example/mac"));
    // Option texts that are not a JSON object leave the previous one in place.
    for (const char* option : {"not json", "[1,2]", "\"text\"", "{broken"}) {
        SCOPED_TRACE(option);
        // Only the served configuration changes here. Calling getConfigData again re-reads it with
        // the launch fields parsed by load().
        web.setConfig({{"OPTION_STR", option}});
        ASSERT_EQ(manager.getConfigData(), 0);
        EXPECT_EQ(manager.configOptionDict().value("roomlist_max").toString(), "8");
    }
}

// Reads every login parameter after one configuration load. setLoginParameters must run after
// getConfigData for these getters to reflect the configuration.
TEST_F(LoginConfig, LoginParametersFromTheConfiguration) {
    ASSERT_EQ(load({{"SERVERIP", "conf.example"},
                    {"USERPW", "pw2"},
                    {"CATEGORY", "2"},
                    {"OWNER", "chair"},
                    {"CAPTAIN_FREE", "Y"},
                    {"MODE_SMARTPHONE_TUNNELING", "N"},
                    {"MODE_SMARTPHONE_HIGH_RESOLUTION", "Y"},
                    {"MAXPARTICIPANT", "25 people"},
                    {"MODE_MANY_MTG_SPEAKER", "6"},
                    {"EXITMESSAGE", "Y"},
                    {"OPTION_STR", R"({"roomlist_sampling":"3","roomlist_company":"C-1"})"}}),
              0);
    manager.setLoginParameters();
    EXPECT_EQ(manager.serverIp(), "conf.example");
    // SERVERIP has no port, so the 22000 default from parseServerAddress applies.
    EXPECT_EQ(manager.serverPort(), 22000);
    EXPECT_EQ(manager.password(), "pw2");
    EXPECT_EQ(manager.iRoomCategory(), ROOM_CATEGORY_MANYMTG);
    EXPECT_EQ(manager.ownerIdStr(), "chair");
    EXPECT_TRUE(manager.bCaptainFree());
    EXPECT_FALSE(manager.bSupportTunneling());
    EXPECT_FALSE(manager.bSupportHighRes()) << "both high-resolution keys are needed";
    // "25 people" yields 25, the number at its start.
    EXPECT_EQ(manager.iMaxParticipant(), 25);
    EXPECT_EQ(manager.iManySpeaker(), 6);
    // The sampling is given in OPTION_STR as the string "3" and read back as the integer 3.
    EXPECT_EQ(manager.roomSampling(), 3);
    EXPECT_EQ(manager.companyCode(), "C-1");
    EXPECT_EQ(manager.exitMessageStr(), "") << "a bare Y switches the notice on but carries no text";
    EXPECT_TRUE(manager.bSupportASServer());
    EXPECT_TRUE(manager.bSupportClientInfo());
    EXPECT_FALSE(manager.bSupportQuestion());
    EXPECT_FALSE(manager.bSupportRemoteStg());
    EXPECT_EQ(manager.appVersion(), MainBundle::shortVersion());
}

// EXITMESSAGE is taken as notice text. An absent key, "Y", "N" and an empty value all yield an
// empty notice. Any other value is the notice itself.
TEST_F(LoginConfig, TheExitMessageIsTheKeysTextNotItsFlag) {
    struct Case {
        const char* value;  // nullptr: the key is absent
        const char* notice;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"Y", ""},
        {"N", ""},
        {"", ""},
        {"The seminar has ended. Thank you.", "The seminar has ended. Thank you."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        manager.resetAll();
        if (c.value)
            ASSERT_EQ(load({{"SERVERIP", "conf.example"}, {"EXITMESSAGE", c.value}}), 0);
        else
            ASSERT_EQ(load({{"SERVERIP", "conf.example"}}), 0);
        manager.setLoginParameters();
        EXPECT_EQ(manager.exitMessageStr(), QString::fromUtf8(c.notice));
    }
}

// The JSON holds many_speaker and the Opus bitrate as strings and mode_opus as a bool. Bitrates
// from 8000 to 128000 inclusive are kept. 7999 and 128001 fall back to 32000. Without an audio
// manager the sampling rate is 48000.
TEST_F(LoginConfig, SupportedFunctionsText) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> config;
        const char* json;
    };
    const Case cases[] = {
        {{}, R"({"many_speaker":"0","mode_opus":false,"mode_opus_bitrate":"32000","mode_opus_sampling_rate":"48000"})"},
        {{{"MODE_OPUS", "Y"}, {"MODE_OPUS_BITRATE", "64000"}, {"MODE_MANY_MTG_SPEAKER", "4"}},
         R"({"many_speaker":"4","mode_opus":true,"mode_opus_bitrate":"64000","mode_opus_sampling_rate":"48000"})"},
        {{{"MODE_OPUS", "N"}, {"MODE_OPUS_BITRATE", "7999"}},
         R"({"many_speaker":"0","mode_opus":false,"mode_opus_bitrate":"32000","mode_opus_sampling_rate":"48000"})"},
        {{{"MODE_OPUS_BITRATE", "8000"}},
         R"({"many_speaker":"0","mode_opus":false,"mode_opus_bitrate":"8000","mode_opus_sampling_rate":"48000"})"},
        {{{"MODE_OPUS_BITRATE", "128000"}},
         R"({"many_speaker":"0","mode_opus":false,"mode_opus_bitrate":"128000","mode_opus_sampling_rate":"48000"})"},
        {{{"MODE_OPUS_BITRATE", "128001"}},
         R"({"many_speaker":"0","mode_opus":false,"mode_opus_bitrate":"32000","mode_opus_sampling_rate":"48000"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh manager per case keeps each row's configuration from carrying into the next one.
        LoginManager fresh({}, [this](QuorixInterface*) { return &bridge; });
        web.setConfig(c.config);
        ASSERT_EQ(fresh.analizeParameter(LinkFields(web.address()), false), 0);
        ASSERT_EQ(fresh.getConfigData(), 0);
        fresh.setLoginParameters();
        EXPECT_EQ(fresh.getSupportFuncJson(), c.json);
    }
}

// No configuration is loaded here, yet the sampling rate reads 16000 instead of 48000. It comes
// from the recording feature set, and the other values stay at their defaults.
TEST_F(LoginConfig, SupportedFunctionsTakeTheAudioManagersRate) {
    FeatureCalls calls;
    LoginManager withAudio(RecordingFeatures(calls), [this](QuorixInterface*) { return &bridge; });
    EXPECT_EQ(withAudio.getSupportFuncJson(),
              R"({"many_speaker":"0","mode_opus":false,"mode_opus_bitrate":"32000","mode_opus_sampling_rate":"16000"})");
}

// Saved type 3 lists the manual host and port from the saved settings, with the port as a string.
// Type 0 lists the system proxy from http_proxy, with the port as a number. Type 0 without a
// system proxy, and type 2, yield no list at all.
TEST_F(LoginConfig, ProxyLists) {
    struct Case {
        const char* what;
        int savedType;
        std::map<const char*, QByteArray> env;
        std::optional<QString> json;
    };
    const Case cases[] = {
        {"manual proxy", 3, {{"http_proxy", "http://system.example:8080"}},
         QString(R"([{"proxyHost":"manual.example","proxyPort":"3128"}])")},
        {"system proxy", 0, {{"http_proxy", "http://system.example:8080"}},
         QString(R"([{"proxyHost":"system.example","proxyPort":8080}])")},
        {"system without proxies", 0, {}, std::nullopt},
        {"other saved type, no system proxy", 2, {}, std::nullopt},
    };
    // One load serves every row; only the saved type and the environment change per case.
    ASSERT_EQ(load({}), 0);
    DataSaveManager save;
    save.saveProxyHost("manual.example");
    save.saveProxyPort(3128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets exactly the given proxy variables for the duration of the row.
        ProxyEnvironment env(c.env);
        save.saveProxyConnectType(c.savedType);
        EXPECT_EQ(manager.proxyListJson(), c.json);
    }
}

// Each MODE_USER_ORDER entry is split at commas into a percent-decoded id and name. Extra fields
// are ignored, and an entry without a comma yields nobody. With roomlist_reservenum 3, the regular
// user reads slots 00000 and 00001, giving only u0. The one-time user also reads 00002, giving u0
// and u2.
TEST_F(LoginConfig, ScheduleUsersFromTheConfiguration) {
    struct Case {
        const char* what;
        const char* userId;
        const char* reserveNum;
        std::vector<std::string> expected;  // "id|name"
    };
    const std::vector<std::pair<std::string, std::string>> orders = {
        {"MODE_USER_ORDER_00000", "u0,Name%20Zero,extra"},
        {"MODE_USER_ORDER_00001", "no-comma"},
        {"MODE_USER_ORDER_00002", "u2,%E5%90%8D"},
    };
    const Case cases[] = {
        {"regular user: n-1 slots", "user", "3", {"u0|Name Zero"}},
        {"one-time user: n slots", "/once", "3", {"u0|Name Zero", "u2|\u540d"}},
        {"no count", "user", "", {}},
        {"zero", "user", "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto config = orders;
        // With an empty count, OPTION_STR is left out entirely, so the "no count" row has no
        // reservenum key.
        if (*c.reserveNum) config.push_back({"OPTION_STR", std::string(R"({"roomlist_reservenum":")") + c.reserveNum + "\"}"});
        ASSERT_EQ(load(config, c.userId), 0);
        const auto list = manager.getScheduleUserArray();
        std::vector<std::string> got;
        // The list is optional. The final check requires it to be empty exactly when no user is
        // expected.
        if (list)
            for (const auto& s : *list) {
                // Every entry built from the configuration carries the scheduled client number and
                // the scheduler flag.
                EXPECT_EQ(s->clientNo(), CLIENT_NO_SCHEDULED);
                EXPECT_TRUE(s->isScheduler());
                got.push_back((s->userId() + "|" + s->userName()).toStdString());
            }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(list.has_value(), !c.expected.empty());
    }
}

}  // namespace
}  // namespace login_test
