// The permission manager: the room configuration's table, participant
// events, the announcement to the chair on the main queue's clock, received
// commands (the chair's refusals, changes of the local grants, words that are
// wrong), applied changes, and a room of a chair and four participants whose
// managers exchange commands through receive threads of their own.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "fixtures/app/AppTestSupport.h"
#include "permission/PermissionManager.h"
#include "permission/PermissionNotificator.h"
#include "platform/Dispatch.h"
#include "services/LogFileManager.h"

namespace {

using namespace std::chrono_literals;

// Every participant in these tests is built here with user type S0 and a display name derived from
// its id, so only the id varies between entries.
UserInfoRef permissionUser(const QString& id) {
    return std::make_shared<UserInfo>(id, "Name " + id, USER_TYPE_S0);
}

// Values are stored as Latin-1 QStrings, matching how the room configuration arrives; a key given
// twice keeps the later value because QVariantMap::insert replaces.
QVariantMap Config(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QVariantMap config;
    for (const auto& [key, value] : entries) config.insert(key, QString::fromLatin1(value));
    return config;
}

// The baseline turns on the feature and all three shareable types in category 0; entries in `more`
// are inserted afterwards and so override any of these keys, e.g. AllOn({{"DOCSHAREMODE", "N"}})
// yields enable word 6 instead of 7.
QVariantMap AllOn(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
    QVariantMap config = Config({{"MODE_USER_PERMISSION", "Y"},
                                 {"DOCSHAREMODE", "Y"},
                                 {"ASMODE", "Y"},
                                 {"MODE_REMOTESTG", "Y"},
                                 {"CATEGORY", "0"}});
    for (const auto& [key, value] : more) config.insert(key, QString::fromLatin1(value));
    return config;
}

// One outgoing permission command as the delegate was asked to send it; the defaulted equality
// lets whole vectors be compared with EXPECT_EQ, and operator<< prints them on failure.
struct Command {
    std::string to;
    int command, code, funcFlgs, permitFlgs;
    bool operator==(const Command&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Command& c) {
    return os << c.to << " " << c.command << " " << c.code << " " << c.funcFlgs << " " << c.permitFlgs;
}

// Serves as both the delegate and the view interface so one object records outgoing commands,
// local grant changes and view notices; each recorder locks mu because one test drives the manager
// from a second thread.
struct RecordingDelegate : PermissionManagerDelegate, PermissionManagerViewInterface {
    void sendPermissionCmd(const QString& to, int command, int code, int f, int p) override {
        std::lock_guard lock(mu);
        sent.push_back({to.toStdString(), command, code, f, p});
    }
    void onChangeMyPermission(const std::map<int, bool>& p) override {
        std::lock_guard lock(mu);
        myChanges.push_back(p);
    }
    void onPermissionChange(const QString& sender, const std::map<int, bool>& items) override {
        std::lock_guard lock(mu);
        viewChanges.push_back({sender.toStdString(), items});
    }
    // Returns a copy taken under the lock so the polling loop in the delay test reads a consistent
    // vector while the manager may be appending.
    std::vector<Command> commands() {
        std::lock_guard lock(mu);
        return sent;
    }
    std::mutex mu;
    std::vector<Command> sent;
    std::vector<std::map<int, bool>> myChanges;
    std::vector<std::pair<std::string, std::map<int, bool>>> viewChanges;
};

class PermissionManagerTest : public testing::Test {
protected:
    // The log file is recreated for every test so log() sees only lines written by this test's
    // manager; delegate and view are attached before any test body runs.
    PermissionManagerTest() {
        LogFileManager::resetForTesting();
        LogFileManager::createLogFile();
        manager.setDelegate(&delegate);
        manager.setViewInterface(&delegate);
    }
    ~PermissionManagerTest() override {
        // The delegate pointer is cleared before members are destroyed in reverse order, manager
        // first, then delegate, then dispatcher and home.
        manager.setDelegate(nullptr);
        LogFileManager::resetForTesting();
    }
    // An unreadable log yields an empty string, so a contains() check fails cleanly instead of
    // throwing.
    QString log() const {
        QFile file(LogFileManager::getLogFilePath("log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Logs in as "me" with `config` and adds u1..uN.
    void enter(const QVariantMap& config, int others = 0) {
        manager.setParameters(permissionUser("me"), config);
        for (int i = 1; i <= others; ++i) manager.addUser(permissionUser(QString("u%1").arg(i)));
        // Work that setParameters or addUser queued on the main queue, such as list notifications,
        // runs here so a test sees it right after enter().
        dispatcher->runPending();
    }
    // Returns a value snapshot, or default Values for an unknown id, so assertions need no null
    // checks even after a participant has left.
    PermissionData::Values entry(const QString& id) {
        const PermissionDataRef e = manager.permissionInfo().getPermissionData(id);
        return e ? e->snapshot() : PermissionData::Values{};
    }

    TemporaryHome home;
    // Declared before manager, so the manual dispatcher outlives anything the manager still has
    // queued on it when the fixture is torn down.
    ScopedManualDispatcher dispatcher;
    RecordingDelegate delegate;
    PermissionManager manager;
};

}  // namespace

TEST_F(PermissionManagerTest, TheRoomConfigurationDecidesTheLocalEntryAndTheMaxima) {
    struct Case {
        const char* what;
        QVariantMap config;
        bool support;
        int enable, permit;
        int maxDs, maxAs, maxRs;
    };
    // Enable word bits are document sharing 1, application sharing 2, remote settings 4; e.g. a
    // remote settings maximum of 0 removes 4 from 7, giving 3, while a maximum of -5 falls back to
    // 3 and only -1 means no limit.
    const Case cases[] = {
        {"all on", AllOn(), true, 7, 0, -1, -1, 3},
        {"feature off", AllOn({{"MODE_USER_PERMISSION", "N"}}), false, 7, 0, -1, -1, 3},
        {"document sharing maximum 0", AllOn({{"MODE_USER_PERMISSION_DS_MAX", "0"}}), true, 6, 0, 0, -1, 3},
        {"remote settings -5 is 3", AllOn({{"MODE_USER_PERMISSION_REMOTESTG_MAX", "-5"}}), true, 7, 0, -1, -1,
         3},
        {"remote settings -1 is no limit", AllOn({{"MODE_USER_PERMISSION_REMOTESTG_MAX", "-1"}}), true, 7, 0,
         -1, -1, -1},
        {"remote settings 0", AllOn({{"MODE_USER_PERMISSION_REMOTESTG_MAX", "0"}}), true, 3, 0, -1, -1, 0},
        {"negative sharing maxima are no limit",
         AllOn({{"MODE_USER_PERMISSION_DS_MAX", "-7"}, {"MODE_USER_PERMISSION_AS_MAX", "2"}}), true, 7, 0, -1,
         2, 3},
        {"seminar room", AllOn({{"CATEGORY", "1"}}), true, 4, 0, -1, -1, 3},
        {"webinar", AllOn({{"CATEGORY", "1"}, {"MODE_WEBINAR", "Y"}}), false, 4, 0, -1, -1, 3},
        {"webinar flag outside a seminar room", AllOn({{"MODE_WEBINAR", "Y"}}), true, 7, 0, -1, -1, 3},
        {"many-meeting room without its sharing flag", AllOn({{"CATEGORY", "2"}}), true, 5, 0, -1, -1, 3},
        {"many-meeting room with it", AllOn({{"CATEGORY", "2"}, {"MODE_MANY_MTG_AS", "Y"}}), true, 7, 0, -1,
         -1, 3},
        {"default grants",
         AllOn({{"MODE_USER_PERMISSION_DS_DEFAULT_ON", "Y"}, {"MODE_USER_PERMISSION_AS_DEFAULT_ON", "Y"}}),
         true, 7, 3, -1, -1, 3},
        {"a default grant of a type that is off",
         AllOn({{"DOCSHAREMODE", "N"}, {"MODE_USER_PERMISSION_DS_DEFAULT_ON", "Y"}}), true, 6, 0, -1, -1, 3},
        {"flags are exactly Y", Config({{"MODE_USER_PERMISSION", "y"}, {"DOCSHAREMODE", "YES"}}), false, 0, 0,
         -1, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same manager is reused for every case; each setParameters call replaces the table,
        // so exactly one entry, the local one, remains.
        manager.setParameters(permissionUser("me"), c.config);
        const PermissionDataRef me = manager.permissionInfo().myInfo();
        ASSERT_NE(me, nullptr);
        ASSERT_EQ(manager.permissionInfo().permissionList().size(), 1u);
        EXPECT_EQ(me->isSupportFunc(), c.support);
        EXPECT_EQ(manager.isSupportFunc(), c.support);
        EXPECT_EQ(me->enableFlgs(), c.enable);
        EXPECT_EQ(me->permitFlgs(), c.permit);
        EXPECT_EQ(manager.permissionInfo().getPermissionMax(PERMISSION_TYPE_DS), c.maxDs);
        EXPECT_EQ(manager.permissionInfo().getPermissionMax(PERMISSION_TYPE_AS), c.maxAs);
        EXPECT_EQ(manager.permissionInfo().getPermissionMax(PERMISSION_TYPE_REMOTESTG), c.maxRs);
    }
}

TEST_F(PermissionManagerTest, ParticipantsFollowOnlyWhileTheFeatureIsOn) {
    struct Recorder : PermissionNotificatorDispatcherDelegate {
        void didChangePermissionList(const PermissionDataList& l) override { lists.push_back(l.size()); }
        void didChangePermissionData(const PermissionDataRef& d) override { data.push_back(d->userId()); }
        std::vector<size_t> lists;
        QStringList data;
    } recorder;
    // The recorder listens on the shared notificator, so it sees notices for the entries this
    // fixture's manager adds.
    PermissionNotificatorDispatcher notices(PermissionNotificator::sharedNotificator());
    notices.setDelegate(&recorder);

    // With the feature off, added participants get no entries, the announcement is refused and a
    // received command produces neither an answer nor a notice.
    enter(AllOn({{"MODE_USER_PERMISSION", "N"}}), 2);
    EXPECT_EQ(manager.permissionInfo().permissionList().size(), 1u);
    EXPECT_FALSE(manager.sendMyPermissionScheduled("chair", false));
    manager.recvPermissionCmd("u1", "me", 3, 1, 7, 7);
    dispatcher->runPending();
    EXPECT_TRUE(delegate.commands().empty());
    EXPECT_TRUE(recorder.data.isEmpty());

    // Re-entering with the feature on starts from a fresh table: me, u1, u2.
    enter(AllOn(), 2);
    EXPECT_EQ(recorder.data, (QStringList{"u1", "u2"}));
    // setUser adds s1 alongside the existing entries rather than replacing them: me, u1, u2, s1
    // makes 4, and deleting u1 leaves 3.
    manager.setUser({permissionUser("u2"), permissionUser("s1")});
    manager.deleteUser("u1");
    dispatcher->runPending();
    EXPECT_EQ(recorder.lists, (std::vector<size_t>{4, 3}));
    EXPECT_EQ(entry("s1").userId, "s1");

    // A reconnect keeps the local entry and the maxima; the end forgets all.
    manager.setParameters(permissionUser("me"), AllOn({{"MODE_USER_PERMISSION_REMOTESTG_MAX", "2"}}));
    // false models a reconnect and keeps the local entry and configured maxima; true models the
    // end of the conference and drops everything, including myInfo.
    manager.resetParameters(false);
    EXPECT_EQ(manager.permissionInfo().permissionList().size(), 1u);
    EXPECT_TRUE(manager.isSupportFunc());
    EXPECT_EQ(manager.permissionInfo().getPermissionMax(PERMISSION_TYPE_REMOTESTG), 2);
    manager.resetParameters(true);
    EXPECT_FALSE(manager.isSupportFunc());
    EXPECT_EQ(manager.myInfo(), nullptr);
}

TEST_F(PermissionManagerTest, TheDelayedAnnouncementFallsOnTenMillisecondStepsUpToThreeSeconds) {
    enter(AllOn({{"MODE_USER_PERMISSION_DS_DEFAULT_ON", "Y"}}));
    // Without the delay: on the next turn of the main queue, not before.
    ASSERT_TRUE(manager.sendMyPermissionScheduled("chair", false));
    EXPECT_TRUE(delegate.commands().empty());
    dispatcher->runPending();
    EXPECT_EQ(delegate.commands(), (std::vector<Command>{{"chair", 3, 2, 7, 1}}));

    std::set<int> delays;
    // Each round advances the manual clock in 10 ms steps until the command appears; 40 rounds
    // must produce more than 20 distinct delays, all between 10 and 3000 ms.
    for (int round = 0; round < 40; ++round) {
        // The recorder is cleared directly: at this point no other thread touches it.
        delegate.sent.clear();
        ASSERT_TRUE(manager.sendMyPermissionScheduled("chair", true));
        dispatcher->runPending();
        int elapsed = 0;
        while (delegate.commands().empty() && elapsed < 4000) {
            dispatcher->advance(10ms);
            elapsed += 10;
        }
        ASSERT_EQ(delegate.commands().size(), 1u);
        EXPECT_GE(elapsed, 10);
        EXPECT_LE(elapsed, 3000);
        delays.insert(elapsed);
    }
    EXPECT_GT(delays.size(), 20u) << "the delays spread the announcements";

    // The words are read when the announcement runs.
    delegate.sent.clear();
    // The grant is changed after scheduling but before the timer fires, and the sent permit is 5 =
    // 1 | 4, so the flags are read when the announcement runs, not when it is scheduled.
    ASSERT_TRUE(manager.sendMyPermissionScheduled("chair", true));
    manager.permissionInfo().changePermission("me", PERMISSION_TYPE_REMOTESTG, true);
    dispatcher->advance(3000ms);
    EXPECT_EQ(delegate.commands(), (std::vector<Command>{{"chair", 3, 2, 7, 5}}));
    EXPECT_TRUE(
        log().contains("[UserPermission]Send User Permission command to chair. (cmd:3, code:2) (7:5)"));

    // An announcement still waiting when the conference ends sends nothing.
    delegate.sent.clear();
    // Resetting for the end of the conference drops the pending announcement: advancing past the
    // longest delay records nothing.
    ASSERT_TRUE(manager.sendMyPermissionScheduled("chair", true));
    manager.resetParameters(true);
    dispatcher->advance(3000ms);
    EXPECT_TRUE(delegate.commands().empty());
}

TEST_F(PermissionManagerTest, TheChairRefusesGrantsBeyondTheMaximumAndAnswersWithTheStoredWord) {
    enter(AllOn(), 5);
    // The remote settings maximum defaults to 3 here, so three announcements of 4 fit and are
    // stored without an answer.
    for (int i = 1; i <= 3; ++i) manager.recvPermissionCmd(QString("u%1").arg(i), "me", 3, 2, 7, 4);
    EXPECT_TRUE(delegate.commands().empty()) << "stored as announced: nothing to answer";
    // u4 announces 5 = document sharing plus remote settings; only the over-limit bit 4 is
    // dropped, leaving 1, and u4 is told its stored word with code 1.
    manager.recvPermissionCmd("u4", "me", 3, 2, 7, 5);
    EXPECT_EQ(entry("u4").permitFlgs, 1);
    EXPECT_TRUE(entry("u4").isSupportFunc);
    EXPECT_EQ(delegate.commands(), (std::vector<Command>{{"u4", 3, 1, 7, 1}}));
    // A sender the chair does not know is told that it holds nothing.
    manager.recvPermissionCmd("stranger", "me", 3, 2, 7, 6);
    EXPECT_EQ(delegate.commands().back(), (Command{"stranger", 3, 1, 7, 0}));
    // A holder announcing again keeps its grant.
    delegate.sent.clear();
    // u2 already holds the grant, so announcing again does not count it twice and nothing needs
    // answering.
    manager.recvPermissionCmd("u2", "me", 3, 2, 7, 4);
    EXPECT_TRUE(delegate.commands().empty());
}

TEST_F(PermissionManagerTest, WrongWordsAndOtherCommandsAreIgnored) {
    enter(AllOn(), 1);
    const struct {
        int command, code, f, p;
    } ignored[] = {{3, 1, 7, -1}, {3, 2, -1, 4}, {1, 1, 7, 7}, {2, 1, 7, 7},
                   {1, 2, 7, 7},  {4, 1, 7, 7},  {3, 9, 7, 7}};
    for (const auto& c : ignored) manager.recvPermissionCmd("u1", "me", c.command, c.code, c.f, c.p);
    dispatcher->runPending();
    EXPECT_TRUE(delegate.commands().empty());
    EXPECT_TRUE(delegate.myChanges.empty());
    EXPECT_EQ(entry("me").permitFlgs, 0);
    EXPECT_EQ(entry("u1").permitFlgs, 0);
    EXPECT_FALSE(entry("u1").isSupportFunc);
    const QString text = log();
    EXPECT_TRUE(text.contains("[UserPermission]The received data is incorrect. (func:7, permit:-1)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("[UserPermission]The received data is incorrect. (func:-1, permit:4)"));
}

TEST_F(PermissionManagerTest, AChangeOfTheLocalGrantsTouchesOnlyEnabledTypes) {
    // With document sharing off the local enable word is 6, so any granted bit 1 is masked away.
    enter(AllOn({{"DOCSHAREMODE", "N"}}), 1);        // enable word 6
    // The chair's command sends funcFlgs 0; only the permit word is applied to the local entry,
    // and here it masks to nothing, so no notice is raised.
    manager.recvPermissionCmd("chair", "me", 3, 1, 7, 1);  // document sharing only: not enabled here
    EXPECT_EQ(entry("me").permitFlgs, 0);
    EXPECT_TRUE(delegate.myChanges.empty());
    EXPECT_TRUE(delegate.viewChanges.empty());

    // 7 masked by enable 6 gives 6; notices and the local change list carry type indices 1 and 2,
    // the types whose bits 2 and 4 changed.
    manager.recvPermissionCmd("chair", "me", 3, 1, 0, 7);
    EXPECT_EQ(entry("me").permitFlgs, 6);
    const std::map<int, bool> granted{{1, true}, {2, true}};
    ASSERT_EQ(delegate.viewChanges.size(), 1u);
    EXPECT_EQ(delegate.viewChanges[0].first, "chair");
    EXPECT_EQ(delegate.viewChanges[0].second, granted);
    EXPECT_EQ(delegate.myChanges, (std::vector<std::map<int, bool>>{granted}));
    EXPECT_TRUE(manager.getPermission(2));

    // Only what changed is told; the same word again tells nothing.
    manager.recvPermissionCmd("chair", "me", 3, 1, 0, 2);
    EXPECT_EQ(delegate.myChanges.back(), (std::map<int, bool>{{2, false}}));
    manager.recvPermissionCmd("chair", "me", 3, 1, 0, 2);
    EXPECT_EQ(delegate.myChanges.size(), 2u);
    EXPECT_TRUE(log().contains("[UserPermission]Change my permission. (2)"));
}

// The conference window lets go of the manager (a new login, the end of the
// conference) on the main thread while the receive thread applies changes.
TEST_F(PermissionManagerTest, TheViewIsLetGoSafelyWhileChangesArrive) {
    enter(AllOn(), 1);
    std::atomic<bool> done{false};
    // The receive thread alternates permit 7 and 0 while the main thread repeatedly detaches and
    // reattaches the view, exercising the view pointer under concurrent notification.
    std::thread receiver([&] {
        for (int i = 0; i < 2000; ++i) manager.recvPermissionCmd("chair", "me", 3, 1, 0, i % 2 == 0 ? 7 : 0);
        done = true;
    });
    while (!done) {
        manager.setViewInterface(nullptr);
        manager.setViewInterface(&delegate);
    }
    receiver.join();
    // Once the view is detached a change is still applied to the table (5) but reaches no view.
    manager.setViewInterface(nullptr);
    const auto told = [&] {
        std::lock_guard lock(delegate.mu);
        return delegate.viewChanges.size();
    };
    const size_t before = told();
    manager.recvPermissionCmd("chair", "me", 3, 1, 0, 5);
    EXPECT_EQ(told(), before) << "a view let go hears nothing more";
    EXPECT_EQ(entry("me").permitFlgs, 5) << "the change itself is applied";
}

// A command whose addressee had no client number on the relay reaches every
// client: only the one it names (or, unnamed, every one) takes it.
TEST_F(PermissionManagerTest, OnlyTheAddresseeOrAnUnnamedOneTakesACommand) {
    const struct {
        const char* to;
        bool taken;
    } cases[] = {{"u2", false}, {"me", true}, {"", true}, {"ME", false}, {"me ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        delegate.sent.clear();
        delegate.myChanges.clear();
        delegate.viewChanges.clear();
        // Each case re-enters, which resets the local permit to 0 and the entries to unsupported,
        // so cases do not leak into one another.
        enter(AllOn(), 2);  // enable word 7, nothing granted
        // A chair's grant of everything.
        manager.recvPermissionCmd("chair", c.to, 3, 1, 7, 7);
        // A participant's announcement, which only the chair stores and answers.
        manager.recvPermissionCmd("u1", c.to, 3, 2, 7, 4);
        dispatcher->runPending();
        EXPECT_EQ(entry("me").permitFlgs, c.taken ? 7 : 0);
        EXPECT_EQ(delegate.viewChanges.size(), c.taken ? 1u : 0u) << "the notice";
        EXPECT_EQ(delegate.myChanges.size(), c.taken ? 1u : 0u);
        EXPECT_EQ(entry("u1").permitFlgs, c.taken ? 4 : 0);
        EXPECT_EQ(entry("u1").isSupportFunc, c.taken);
        EXPECT_TRUE(delegate.commands().empty()) << "a stored announcement needs no answer";
    }
}

TEST_F(PermissionManagerTest, AppliedChangesSkipADepartedParticipantAndNeverSendTheOwnEntry) {
    enter(AllOn(), 3);
    PermissionInfo& table = manager.permissionInfo();
    const PermissionDataRef u1 = table.getPermissionData("u1");
    const PermissionDataRef u2 = table.getPermissionData("u2");
    const PermissionDataRef me = table.myInfo();
    // u1 gets enable 7 and application sharing, so its command is permit 2; u2 is deleted before
    // sending and is skipped, and the local entry is applied without a command.
    u1->setEnableFlgs(7);
    u1->setPermission(PERMISSION_TYPE_AS, true);
    u2->setPermission(PERMISSION_TYPE_DS, true);
    me->setPermission(PERMISSION_TYPE_REMOTESTG, true);
    manager.deleteUser("u2");
    EXPECT_TRUE(manager.sendChangePermissionWithList({u1, u2, me}));
    EXPECT_EQ(delegate.commands(), (std::vector<Command>{{"u1", 3, 1, 7, 2}}));
    // For the local entry every type is reported, with remote settings true, and no view notice is
    // raised because the change did not come from a received command.
    EXPECT_EQ(delegate.myChanges, (std::vector<std::map<int, bool>>{{{0, false}, {1, false}, {2, true}}}));
    EXPECT_TRUE(delegate.viewChanges.empty());
    EXPECT_FALSE(manager.sendChangePermission(u2));

    // An entry that is not the table's own carries its word to the table's entry.
    auto copy = std::make_shared<PermissionData>(permissionUser("u3"));
    copy->setPermitFlgs(4);
    EXPECT_TRUE(manager.sendChangePermission(copy));
    EXPECT_EQ(entry("u3").permitFlgs, 4);

    // With the feature turned off, sending changes is refused even for the local entry.
    manager.setParameters(permissionUser("me"), AllOn({{"MODE_USER_PERMISSION", "N"}}));
    EXPECT_FALSE(manager.sendChangePermissionWithList({table.myInfo()}));
}

// A room: the chair and four participants, each manager with a receive
// thread of its own that hands it the commands addressed to it, as a core
// does. Maximum 3 for remote settings; every participant asks for it.
namespace {

// A message bus on its own thread: members post commands, and the thread hands each one to every
// member whose id equals the addressee, so answers are delivered later on that thread rather than
// inside the sender's call.
class Room {
public:
    struct Member : PermissionManagerDelegate {
        Room* room = nullptr;
        QString id;
        PermissionManager manager;
        std::vector<Command> received;
        std::mutex mu;
        // A member's outgoing command only enqueues; delivery happens on the room thread.
        void sendPermissionCmd(const QString& to, int command, int code, int f, int p) override {
            room->post(id, to, command, code, f, p);
        }
    };
    // thread_ is the last member, so the mutex, condition variable, queue and flags are
    // constructed before run() starts using them.
    Room() : thread_([this] { run(); }) {}
    // Setting stop_ makes run() return at its next wake-up even if messages are still queued;
    // delegates are detached only after the thread has joined.
    ~Room() {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        for (auto& m : members) m->manager.setDelegate(nullptr);
    }
    Member& add(const QString& id, const QVariantMap& config) {
        auto m = std::make_unique<Member>();
        m->room = this;
        m->id = id;
        m->manager.setDelegate(m.get());
        m->manager.setParameters(permissionUser(id), config);
        members.push_back(std::move(m));
        return *members.back();
    }
    void post(const QString& from, const QString& to, int command, int code, int f, int p) {
        std::lock_guard lock(mu_);
        queue_.push_back({from, to, command, code, f, p});
        cv_.notify_all();
    }
    // Waits until the queue is empty and no delivery is in progress, which also covers answers a
    // handler posted while busy_ was set; after 10 s it returns regardless and leaves the
    // assertions to fail.
    void settle() {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, 10s, [&] { return queue_.empty() && !busy_; });
    }
    std::vector<std::unique_ptr<Member>> members;

private:
    struct Message {
        QString from, to;
        int command, code, f, p;
    };
    void run() {
        std::unique_lock lock(mu_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // stop_ is checked before the queue, so messages left at destruction are discarded.
            if (stop_) return;
            const Message m = queue_.front();
            queue_.pop_front();
            busy_ = true;
            // The lock is released during delivery because a handler's answer calls post, which
            // takes mu_; holding it would deadlock on the non-recursive mutex.
            lock.unlock();
            for (auto& member : members) {
                if (member->id != m.to) continue;
                {
                    std::lock_guard l(member->mu);
                    // Each delivered command is recorded under the member's own lock before the
                    // manager handles it, so received lists the commands in delivery order.
                    member->received.push_back({m.from.toStdString(), m.command, m.code, m.f, m.p});
                }
                member->manager.recvPermissionCmd(m.from, m.to, m.command, m.code, m.f, m.p);
            }
            lock.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Message> queue_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace

TEST_F(PermissionManagerTest, FourParticipantsAskAChairWithMaximumThree) {
    Room room;
    const QVariantMap config = AllOn({{"MODE_USER_PERMISSION_REMOTESTG_MAX", "3"}});
    // Every member uses the same configuration, so the chair enforces a remote settings maximum of
    // 3.
    Room::Member& chair = room.add("chair", config);
    std::vector<Room::Member*> others;
    for (int i = 1; i <= 4; ++i) {
        others.push_back(&room.add(QString("p%1").arg(i), config));
        // Only the chair's table learns of p1..p4; the participants know nothing of each other.
        chair.manager.addUser(permissionUser(QString("p%1").arg(i)));
    }
    // Each participant holds remote settings (as a chair of an earlier
    // session granted it) and announces it to the chair, one after another.
    for (Room::Member* p : others) {
        // The participant grants itself remote settings and announces permit word 4 to the chair.
        p->manager.permissionInfo().changePermission(p->id, PERMISSION_TYPE_REMOTESTG, true);
        ASSERT_TRUE(p->manager.sendMyPermissionScheduled("chair", false));
        // runPending lets the queued send post its command to the room, and settle waits until the
        // chair has stored it and any answer has been handled.
        dispatcher->runPending();
        room.settle();
    }
    const auto stored = [&](const QString& id) {
        return chair.manager.permissionInfo().getPermissionData(id)->permitFlgs();
    };
    EXPECT_EQ(stored("p1"), 4);
    EXPECT_EQ(stored("p2"), 4);
    EXPECT_EQ(stored("p3"), 4);
    // The fourth announcement exceeds the maximum, so the chair stores 0 and answers with code 1
    // and permit 0; p4 applies the answer and loses remote settings.
    EXPECT_EQ(stored("p4"), 0) << "the fourth is stored without remote settings";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(others[size_t(i)]->received.empty());
    EXPECT_EQ(others[3]->received, (std::vector<Command>{{"chair", 3, 1, 7, 0}}));
    EXPECT_FALSE(others[3]->manager.getPermission(PERMISSION_TYPE_REMOTESTG)) << "the answer took it back";
    EXPECT_TRUE(others[0]->manager.getPermission(PERMISSION_TYPE_REMOTESTG));

    // The chair withdraws p1's grant and gives it to p4.
    PermissionInfo& table = chair.manager.permissionInfo();
    // Withdrawing from p1 first keeps the holders at three, so granting p4 stays within the
    // maximum when both commands go out.
    table.changePermission("p1", PERMISSION_TYPE_REMOTESTG, false);
    table.changePermission("p4", PERMISSION_TYPE_REMOTESTG, true);
    EXPECT_TRUE(chair.manager.sendChangePermissionWithList(
        {table.getPermissionData("p1"), table.getPermissionData("p4")}));
    room.settle();
    EXPECT_FALSE(others[0]->manager.getPermission(PERMISSION_TYPE_REMOTESTG));
    EXPECT_TRUE(others[3]->manager.getPermission(PERMISSION_TYPE_REMOTESTG));
    dispatcher->runPending();
}
