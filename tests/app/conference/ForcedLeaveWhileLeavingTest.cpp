// A forced leave (or a push-out by a second login of the same user) that
// arrives while the user leaves: the conference window on the real login and
// core in a loopback room. The conference server's message and the user's
// Leave meet at slightly different moments in each round; every round ends
// with one logout, the core ended once, and the window's quit done once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/session/LoopbackRoomSupport.h"
#include "conference/StartViewController.h"
#include "fixtures/app/FeatureStandIns.h"
#include "control/ConfMessages.h"
#include "platform/Window.h"

namespace login_test {
namespace {

// Aborts the program when the rounds stop moving: a hang is a failure
// with a stack, not a time-out of the whole area.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds bound)
        : thread_([this, bound] {
              int seen = -1;
              auto since = std::chrono::steady_clock::now();
              while (!done_.load()) {
                  std::this_thread::sleep_for(100ms);
                  const int now = progress.load();
                  if (now != seen) {
                      seen = now;
                      since = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - since > bound) {
                      std::fprintf(stderr, "round %d has not ended in %lld s: hung\n", now,
                                   static_cast<long long>(bound.count()));
                      std::abort();
                  }
              }
          }) {}
    ~Watchdog() {
        done_.store(true);
        thread_.join();
    }
    std::atomic<int> progress{0};

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class ForcedLeaveWhileLeaving : public LoopbackRoomTest {};

TEST_F(ForcedLeaveWhileLeaving, EveryRoundEndsWithOneLogoutAndOneQuit) {
    configureRoom("chair");
    constexpr int kRounds = 200;
    Watchdog watchdog(60s);
    for (int round = 0; round < kRounds; ++round) {
        int quits = 0;
        StartViewController::Services s;
        s.runModalAlert = [](const QString&) { return AlertFirstButtonReturn; };  // the exit alert's OK
        s.terminate = [&] { ++quits; };
        s.windows = std::make_unique<quorix::test::StandInFeatureWindows>();
        s.osVersion = [] { return QStringLiteral("11.2.0"); };
        auto controller = std::make_unique<StartViewController>(std::move(s));
        controller->viewDidLoad();
        LoginManager& login = *controller->loginManager();
        login.launch(QuorixUtils::ParseOpenUrlParameter(LaunchLink(LinkFields(web.address(), "user-1"))), false);
        ASSERT_TRUE(runUntil([&] { return login.status() == LOGIN_STATUS_LOGGED_IN; }, 40s)) << "round " << round;
        ASSERT_TRUE(conf.waitEntered("user-1", 20000)) << "round " << round;
        dispatcher->runPending();  // the conference view is built

        // The server's message, then the user's Leave a little later each round.
        if (round % 2 == 0) {
            std::vector<uint8_t> body(CONF_FORCE_LEAVE_SIZE, 0);
            std::memcpy(body.data(), "boss", 4);
            std::memcpy(body.data() + 48, "Boss", 4);
            ASSERT_TRUE(conf.sendTo("user-1", CONF_RECV_FORCE_LEAVE_REP, body)) << "round " << round;
        } else {
            ASSERT_TRUE(conf.sendTo("user-1", CONF_RECV_PUSH_OUT, {})) << "round " << round;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(150 * (round % 8)));
        controller->leaveConfRoom();
        // The forced leave's own steps (its logout, the alert whose OK leaves again) end too.
        login.waitForLoginQueue();
        dispatcher->runPending();
        EXPECT_EQ(login.status(), LOGIN_STATUS_IDLE) << "round " << round;
        EXPECT_EQ(quits, 1) << "round " << round;
        controller.reset();
        dispatcher->runPending();
        ASSERT_TRUE(conf.waitIdle(20000)) << "the room still holds the user after round " << round;
        ++watchdog.progress;
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace login_test
