// Permissions between processes: the chair is this process's login (its
// permission manager the running program's), four participants are client
// processes in the loopback room, speaking in it. Remote settings
// may be held by 3; all four announce holding it: the fourth is stored
// without it and told so with a change command.
#include "../session/LoopbackRoomSupport.h"
#include "control/ConfProtocol.h"
#include "permission/PermissionManager.h"

namespace login_test {
namespace {

using namespace quorix::test;

class PermissionEndToEnd : public LoopbackRoomTest {
protected:
    RecordingDelegate delegate;
};

TEST_F(PermissionEndToEnd, FourParticipantsAnnounceToAChairWithMaximumThree) {
    ASSERT_TRUE(relay.listening());
    configureRoom("chair", {{"MODE_USER_PERMISSION", "Y"},
                            {"MODE_REMOTESTG", "Y"},
                            {"MODE_USER_PERMISSION_REMOTESTG_MAX", "3"}});

    LoginManagerFeatures features;
    features.permissionManager = &PermissionManager::make;
    LoginManager chair(std::move(features));
    ASSERT_TRUE(logIn(chair, delegate, "chair"));
    auto* permissions = dynamic_cast<PermissionManager*>(chair.permissionManager());
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(permissions->isSupportFunc());
    PermissionInfo& table = permissions->permissionInfo();

    std::vector<std::unique_ptr<ClientProcess>> clients;
    for (int i = 1; i <= 4; ++i) {
        clients.push_back(enterSpeaking("p" + std::to_string(i), "P" + std::to_string(i)));
        ASSERT_TRUE(clients.back()) << i;
    }
    ASSERT_TRUE(WaitUntil([&] { return table.permissionList().size() == 5; }));

    // One after another, each announces: functions 4, grants 4.
    for (int i = 1; i <= 4; ++i) {
        const QString id = QString("p%1").arg(i);
        clients[size_t(i - 1)]->send("perm chair 3 2 4 4");
        ASSERT_EQ(clients[size_t(i - 1)]->waitLine("SENT perm", 5000), "SENT perm 1");
        ASSERT_TRUE(WaitUntil([&] { return table.getPermissionData(id)->isSupportFunc(); })) << i;
    }
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(clients[size_t(i - 1)]->sawLine("EVENT Permission", 0)) << i;
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(table.getPermissionData(QString("p%1").arg(i))->permitFlgs(), 4) << i;
    EXPECT_EQ(table.getPermissionData("p4")->permitFlgs(), 0);
    EXPECT_EQ(table.getPermissionData("p4")->enableFlgs(), 4);
    EXPECT_EQ(clients[3]->waitLine("EVENT Permission", 10000), "EVENT Permission chair 3 1 4 0");

    // The chair's window applies a change: p1 loses it, p4 gets it.
    const size_t p4Lines = clients[3]->lines().size();
    table.changePermission("p1", PERMISSION_TYPE_REMOTESTG, false);
    table.changePermission("p4", PERMISSION_TYPE_REMOTESTG, true);
    EXPECT_TRUE(permissions->sendChangePermissionWithList(
        {table.getPermissionData("p1"), table.getPermissionData("p4")}));
    EXPECT_EQ(clients[0]->waitLine("EVENT Permission", 10000), "EVENT Permission chair 3 1 4 0");
    EXPECT_EQ(clients[3]->waitLine("EVENT Permission", 10000, p4Lines), "EVENT Permission chair 3 1 4 4");

    chair.logout(false);
    for (auto& c : clients) {
        c->send("quit");
        EXPECT_EQ(c->finish(), 0);
    }
    EXPECT_TRUE(relay.failures().empty());
    chair.setDelegate(nullptr);
}

// A chair's change for a participant without a client number on the relay
// goes to every client; this client's grants stay its own.
TEST_F(PermissionEndToEnd, AChangeForAnotherParticipantLeavesTheOwnGrants) {
    ASSERT_TRUE(relay.listening());
    configureRoom("chair", {{"MODE_USER_PERMISSION", "Y"}, {"MODE_REMOTESTG", "Y"}, {"ASMODE", "Y"}});

    LoginManagerFeatures features;
    features.permissionManager = &PermissionManager::make;
    LoginManager me(std::move(features));
    ASSERT_TRUE(logIn(me, delegate, "me"));
    auto* permissions = dynamic_cast<PermissionManager*>(me.permissionManager());
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(permissions->isSupportFunc());
    const PermissionDataRef mine = permissions->permissionInfo().myInfo();
    ASSERT_EQ(mine->enableFlgs(), 6);
    ASSERT_EQ(mine->permitFlgs(), 0);

    std::unique_ptr<ClientProcess> chair = enterSpeaking("chair", "Chair");
    ASSERT_TRUE(chair);
    PermissionInfo& table = permissions->permissionInfo();
    ASSERT_TRUE(WaitUntil([&] { return table.getPermissionData("chair") != nullptr; }, 60s));
    chair->send("perm me 3 1 7 2");
    ASSERT_TRUE(WaitUntil([&] { return mine->permitFlgs() == 2; }, 60s)) << "the grant addressed here";
    chair->send("perm ghost 3 1 7 6");
    ASSERT_EQ(chair->waitLine("SENT perm", 5000), "SENT perm 1");
    // The chair's own state, addressed here, arrives after the one before it.
    chair->send("perm me 3 2 6 0");
    ASSERT_TRUE(WaitUntil([&] {
        const PermissionDataRef c = table.getPermissionData("chair");
        return c && c->isSupportFunc();
    }, 60s));
    EXPECT_EQ(mine->permitFlgs(), 2) << "the grant for another participant was taken";

    me.logout(false);
    chair->send("quit");
    EXPECT_EQ(chair->finish(), 0);
    me.setDelegate(nullptr);
}

}  // namespace
}  // namespace login_test
