// Three conference windows as separate processes (quorix_list_client: the
// running program's window controller and list window, one core each), users
// a, b and c ("User A", ...), in one room of the loopback conference server
// and relay, A its chair.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../session/LoginTestSupport.h"
#include "fixtures/ClientProcess.h"
#include "fixtures/ConfServerFixture.h"
#include "fixtures/RelayFixture.h"

namespace login_test {

struct ListClientRoom {
    quorix::test::RelayFixture relay;
    std::unique_ptr<quorix::test::ConfServerFixture> conf;
    RoomWebService web;
    QTemporaryDir homes;
    std::map<std::string, std::unique_ptr<quorix::test::ClientProcess>> clients;

    // Starts the room, with `extra` added to its configuration, and the three
    // clients; fails when the relay does not listen or a client does not log in.
    ::testing::AssertionResult start(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        if (!relay.listening()) return ::testing::AssertionFailure() << "the relay does not listen";
        if (!homes.isValid()) return ::testing::AssertionFailure() << "no folder for the homes";
        quorix::test::ConfServerScript script;
        for (int i = 0; i < 5; ++i) script.relays[i] = {relay.addr(), relay.port(i)};
        script.owner = "a";
        conf = std::make_unique<quorix::test::ConfServerFixture>(script);
        std::vector<std::pair<std::string, std::string>> config = {
            {"SERVERIP", "127.0.0.1:" + std::to_string(conf->port())},
            {"CATEGORY", "0"},
            {"OWNER", "a"},
            {"USERLISTMODE", "Y"},
            {"MAXPARTICIPANT", "8"},
            {"OPTION_STR", R"({"roomlist_max":"8"})"}};
        config.insert(config.end(), extra.begin(), extra.end());
        web.setConfig(config);
        for (const char* id : {"a", "b", "c"}) {
            const QString name = QString("User ") + QString(id).toUpper();
            const QString link =
                LaunchLink({"Quorix", id, "secret", name, "7", "8", web.address(), "", "", "", "key=tok123"});
            const QString home = homes.path() + "/" + id;
            QDir().mkpath(home);
            clients[id] = std::make_unique<quorix::test::ClientProcess>(
                quorix::test::FixtureProgram("quorix_list_client"),
                std::vector<std::string>{"link=" + link.toStdString(), "home=" + home.toStdString()});
            if (!clients[id]->sawLine("LOGIN", 60000))
                return ::testing::AssertionFailure() << id << " did not log in";
        }
        return ::testing::AssertionSuccess();
    }

    // The rows of a client's last "LIST" line: id -> marked as the chair.
    static std::map<std::string, bool> lastList(const quorix::test::ClientProcess& p) {
        std::map<std::string, bool> rows;
        const std::vector<std::string> lines = p.lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->rfind("LIST ", 0) != 0) continue;
            const std::string rest = it->substr(5);
            size_t start = 0;
            while (start <= rest.size()) {
                const size_t end = std::min(rest.find(',', start), rest.size());
                std::string id = rest.substr(start, end - start);
                const bool marked = !id.empty() && id.back() == '*';
                if (marked) id.pop_back();
                if (!id.empty()) rows[id] = marked;
                start = end + 1;
            }
            break;
        }
        return rows;
    }
};

}  // namespace login_test
