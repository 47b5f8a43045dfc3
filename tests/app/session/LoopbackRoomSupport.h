// A room on the loopback peers for end-to-end tests: a relay, a conference
// server pointing at it and the web service configured for it; this process
// logs in with a real LoginManager on a manually run main queue, and client
// processes enter as other participants.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LoginTestSupport.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"
#include "platform/Dispatch.h"
#include "services/QuorixUtils.h"

namespace login_test {

// Polls pred without running the main queue.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

inline quorix::test::ConfServerScript ScriptFor(const quorix::test::RelayFixture& relay) {
    quorix::test::ConfServerScript s;
    for (int i = 0; i < 5; ++i) s.relays[i] = {relay.addr(), relay.port(i)};
    return s;
}

class LoopbackRoomTest : public LoginTestBase {
protected:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    LoopbackRoomTest() : conf(ScriptFor(relay)) {}

    // A normal room of eight owned by `owner`, with the room's extra settings.
    void configureRoom(const std::string& owner, const Entries& extra = {}) {
        Entries entries = {{"SERVERIP", "127.0.0.1:" + std::to_string(conf.port())},
                           {"CATEGORY", "0"},
                           {"OWNER", owner},
                           {"MAXPARTICIPANT", "8"}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        entries.push_back({"OPTION_STR", R"({"roomlist_max":"8"})"});
        web.setConfig(entries);
    }

    // Launches `manager` by link as `userId`, runs the main queue until the
    // login has an outcome, and tells whether it is logged in.
    bool logIn(LoginManager& manager, RecordingDelegate& delegate, const QString& userId) {
        manager.setDelegate(&delegate);
        manager.launch(QuorixUtils::ParseOpenUrlParameter(LaunchLink(LinkFields(web.address(), userId))),
                       false);
        runUntil([&] { return delegate.outcomes() > 0; }, 40s);
        manager.waitForLoginQueue();
        return manager.status() == LOGIN_STATUS_LOGGED_IN;
    }

    // Runs the main queue until pred holds.
    template <typename Pred>
    bool runUntil(Pred pred, std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            dispatcher->waitAndRunPending(20ms);
        }
        return true;
    }

    // A client process logged in as `user` and speaking (which makes a
    // participant of a normal room known to the others); null, with the
    // failure recorded, when it did not get there.
    std::unique_ptr<quorix::test::ClientProcess> enterSpeaking(const std::string& user,
                                                               const std::string& name) {
        auto client = std::make_unique<quorix::test::ClientProcess>(
            quorix::test::FixtureProgram("quorix_test_client"),
            std::vector<std::string>{"port=" + std::to_string(conf.port()), "user=" + user, "name=" + name,
                                     "top=7", "room=8", "option={\"roomlist_max\":\"8\"}", "wait=2000"});
        const std::string login = client->waitLine("LOGIN", 20000);
        if (login != "LOGIN 0") {
            ADD_FAILURE() << user << ": " << login;
            return nullptr;
        }
        client->send("cmd startspeech");
        const std::string speech = client->waitLine("RESULT startspeech", 5000);
        if (speech != "RESULT startspeech 1") {
            ADD_FAILURE() << user << ": " << speech;
            return nullptr;
        }
        return client;
    }

    ScopedManualDispatcher dispatcher;
    RoomWebService web;
    quorix::test::RelayFixture relay;
    quorix::test::ConfServerFixture conf;
};

}  // namespace login_test
