/*
 * Tests LaunchAppManager's list of running applications, which keeps one entry per bundle and
 * refuses entries with no pid, bundle or name. One test feeds a fake workspace and calls the
 * launch and terminate handlers directly; the other starts real X programs on a test desktop. Both
 * check which instance is listed, the order of entries, update notifications and bringing an
 * application to the front.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "X11Desktop.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/LaunchAppManager.h"
#include "platform/NotificationCenter.h"
#include "platform/X11Connection.h"
#include "platform/X11Workspace.h"

namespace {

// The name defaults to "Name", so an entry has no name only when a test passes "" on purpose.
ApplicationInfo app(std::int64_t pid, const char* bundle, const char* name = "Name") {
    ApplicationInfo a;
    a.processId = pid;
    a.bundleId = QString::fromLatin1(bundle);
    a.name = QString::fromLatin1(name);
    return a;
}

// The running list is read through a pointer, so the test can change it after the manager is
// built; observers are ignored, so events come only from direct calls.
class FakeWorkspace : public Workspace {
public:
    explicit FakeWorkspace(std::vector<ApplicationInfo>* running, std::vector<std::int64_t>* activated)
        : running_(running), activated_(activated) {}
    std::vector<ApplicationInfo> runningApplications() override { return *running_; }
    void setObservers(Observer, Observer) override {}
    bool activate(std::int64_t pid) override {
        activated_->push_back(pid);
        return true;
    }

private:
    std::vector<ApplicationInfo>* running_;
    std::vector<std::int64_t>* activated_;
};

std::vector<std::int64_t> pids(const std::vector<ApplicationInfo>& list) {
    std::vector<std::int64_t> out;
    for (const ApplicationInfo& a : list) out.push_back(a.processId);
    return out;
}

TEST(LaunchAppManagerTest, OneEntryPerApplicationAndIncompleteEntriesAreRefused) {
    // Pids 10 and 11 share XClock and only 10 is listed; 12 has no bundle, 0 is no pid and 13 has
    // no name, so the list is {10, 14}.
    std::vector<ApplicationInfo> running = {app(10, "XClock"), app(11, "XClock"),     app(12, ""),
                                            app(0, "Zero"),    app(13, "NoName", ""), app(14, "XEyes")};
    std::vector<std::int64_t> activated;
    LaunchAppManager manager(std::make_unique<FakeWorkspace>(&running, &activated));
    EXPECT_EQ(pids(manager.launchAppList()), (std::vector<std::int64_t>{10, 14}));

    int updates = 0;
    int owner = 0;
    manager.setUpdateNotification(&owner, [&] { ++updates; });
    manager.appDidLaunch(app(20, "Editor"));
    // A second Editor instance changes nothing, so no further update is sent.
    manager.appDidLaunch(app(21, "Editor"));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(pids(manager.launchAppList()), (std::vector<std::int64_t>{10, 14, 20}));

    // The listed instance ends while another one runs: the other takes its place.
    running = {app(11, "XClock"), app(14, "XEyes"), app(20, "Editor")};
    // 10 ends while 11 still runs: 11 is added at the end, not in 10's old place, giving {14, 20,
    // 11}.
    manager.appDidTerminate(app(10, "XClock"));
    EXPECT_EQ(pids(manager.launchAppList()), (std::vector<std::int64_t>{14, 20, 11}));
    // An unlisted second instance that ends leaves the list alone.
    manager.appDidTerminate(app(21, "Editor"));
    EXPECT_EQ(pids(manager.launchAppList()), (std::vector<std::int64_t>{14, 20, 11}));
    EXPECT_TRUE(manager.isAppRunnning(11));
    EXPECT_FALSE(manager.isAppRunnning(10));
    // Three updates in all across the launch and the two terminations.
    EXPECT_EQ(updates, 3);
    // Removed before `owner`, a local, goes out of scope.
    manager.removeUpdateNotification(&owner);

    manager.bringAppToTheFore(14);
    manager.bringAppToTheFore(99);
    // Pid 99 is not listed, so only 14 reaches the workspace's activate.
    EXPECT_EQ(activated, std::vector<std::int64_t>{14});
}

// The 90 s default leaves time for real X programs to start and end.
bool launchAppManagerSpinUntil(const std::function<bool()>& done, int ms = 90000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

int countNamed(const std::vector<ApplicationInfo>& list, const QString& bundle) {
    return int(std::count_if(list.begin(), list.end(),
                             [&](const ApplicationInfo& a) { return a.bundleId == bundle; }));
}

TEST(LaunchAppManagerX11Test, StartingAndEndingProgramsUpdatesTheListAndBringToFrontRaises) {
    ensureQtApplication();
    x11test::Desktop desktop("1024x768x24");
    ASSERT_TRUE(desktop.ready());
    LaunchAppManager manager(std::make_unique<X11Workspace>(desktop.displayName()));
    EXPECT_TRUE(manager.launchAppList().empty());

    x11test::Program& clock = desktop.start({"xclock", "-geometry", "150x150+10+10"});
    ASSERT_TRUE(
        launchAppManagerSpinUntil([&] { return countNamed(manager.launchAppList(), "XClock") == 1; }));
    EXPECT_EQ(manager.launchAppList()[0].processId, clock.pid());
    EXPECT_EQ(manager.launchAppList()[0].name, "XClock");
    x11test::Program& secondClock = desktop.start({"xclock", "-geometry", "150x150+200+10"});
    x11test::Program& eyes = desktop.start({"xeyes", "-geometry", "150x150+400+10"});
    ASSERT_TRUE(launchAppManagerSpinUntil([&] { return countNamed(manager.launchAppList(), "XEyes") == 1; }));
    // The second clock's window is there too, but not listed twice.
    ASSERT_TRUE(x11test::waitFor([&] { return desktop.stacking().size() == 3; }));
    // Lets the manager handle the events from the third window before the list is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(countNamed(manager.launchAppList(), "XClock"), 1);
    EXPECT_EQ(manager.launchAppList().size(), 2u);
    EXPECT_TRUE(manager.isAppRunnning(eyes.pid())) << "xeyes is found through the server's client record";

    // Bringing the first clock to the front puts its window on top.
    X11Connection x(desktop.displayName());
    // The last window in the stacking is the top one; 0 when no window exists.
    auto topPid = [&] {
        const auto s = desktop.stacking();
        return s.empty() ? std::int64_t(0) : x.windowPid(s.back());
    };
    // The clock must not already be on top, or the raise check would prove nothing.
    ASSERT_NE(topPid(), clock.pid());
    manager.bringAppToTheFore(clock.pid());
    EXPECT_TRUE(x11test::waitFor([&] { return topPid() == clock.pid(); }));
    manager.bringAppToTheFore(eyes.pid());
    EXPECT_TRUE(x11test::waitFor([&] { return topPid() == eyes.pid(); }));

    eyes.stop();
    EXPECT_TRUE(launchAppManagerSpinUntil([&] { return countNamed(manager.launchAppList(), "XEyes") == 0; }));
    clock.stop();
    EXPECT_TRUE(launchAppManagerSpinUntil([&] {
        const auto list = manager.launchAppList();
        return list.size() == 1 && list[0].processId == secondClock.pid();
    })) << "the second clock takes the first one's place";
    secondClock.stop();
    EXPECT_TRUE(launchAppManagerSpinUntil([&] { return manager.launchAppList().empty(); }));
}

}  // namespace
