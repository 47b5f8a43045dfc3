// A loopback room for the tests of the scripted participant: a media relay,
// a conference server that names it, the arguments that log a client into it
// and the participant program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"

struct ScriptedRoom {
    ScriptedRoom() {
        quorix::test::ConfServerScript script;
        for (int i = 0; i < 5; ++i) script.relays[i] = {relay.addr(), relay.port(i)};
        conf = std::make_unique<quorix::test::ConfServerFixture>(script);
    }
    std::vector<std::string> args(const char* user, const char* name) const {
        return {"port=" + std::to_string(conf->port()),
                std::string("user=") + user,
                std::string("name=") + name,
                "top=7",
                "room=8",
                "option={\"roomlist_max\":\"8\"}"};
    }
    static std::string participant() {
        return std::string(QUORIX_TEST_BINARY_DIR) + "/tools/demo-room/quorix_demo_participant";
    }

    quorix::test::RelayFixture relay;
    std::unique_ptr<quorix::test::ConfServerFixture> conf;
};
