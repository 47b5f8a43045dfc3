// A room for the demo room's scripted participants on their own: the
// loopback conference server with its media relay, the arguments that log a
// participant (quorix_demo_participant) or a core client (quorix_test_client)
// into it, and the participant program's path.
#pragma once

#include <string>
#include <vector>

#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"

namespace quorix::test {

struct ScriptedParticipantRoom {
    explicit ScriptedParticipantRoom(RelayScript relayScript = {}) : relay(relayScript) {}

    RelayFixture relay;
    ConfServerFixture conf{withRelays(relay)};

    // The login arguments of `user` named `name`, then `more`.
    std::vector<std::string> args(const char* user, const char* name, std::vector<std::string> more = {}) const {
        std::vector<std::string> all{"port=" + std::to_string(conf.port()),
                                     std::string("user=") + user,
                                     std::string("name=") + name,
                                     "top=7",
                                     "room=8",
                                     "option={\"roomlist_max\":\"8\"}"};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    static std::string participantProgram() {
        return std::string(QUORIX_TEST_BINARY_DIR) + "/tools/demo-room/quorix_demo_participant";
    }

private:
    static ConfServerScript withRelays(const RelayFixture& relay) {
        ConfServerScript script;
        for (int i = 0; i < 5; ++i) script.relays[i] = {relay.addr(), relay.port(i)};
        return script;
    }
};

}  // namespace quorix::test
