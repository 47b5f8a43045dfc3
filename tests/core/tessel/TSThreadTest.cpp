/*
 * Tests CThread starting, stopping and restarting, the wake-up signal Stop uses, CEvent counting
 * and timeouts, the deadline arithmetic, the stack size setting and CMutex. PipeWaiter blocks in
 * ppoll with TS_WAKEUP_SIGNAL unblocked only during the wait and counts interrupted waits, so a
 * test can tell whether Stop woke it by signal. IdleWaiter follows GatedWorker's loop: a flag
 * test, an optional gate, then WaitForWakeup, so a stop can be made to land either during the wait
 * or just before it. The ThreadProbe helpers read /proc to confirm the worker is blocked in ppoll
 * or that the signal is pending before a test goes on.
 */
#include "tessel/TS_Thread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "tessel/TS_Event.h"
#include "tessel/TS_Mutex.h"
#include "ThreadProbe.h"

namespace {

// A worker that blocks in a readiness wait on a pipe with the wake-up signal
// unblocked only during the wait, counting the waits the signal interrupted.
class PipeWaiter : public CThread {
public:
    // m_fds[0] is polled by the worker, and m_fds[1] is written by Poke.
    PipeWaiter() { EXPECT_EQ(0, pipe(m_fds)); }
    ~PipeWaiter() override {
        // Stop runs before the descriptors are closed, so the worker cannot still be polling a
        // closed pipe.
        Stop();
        close(m_fds[0]);
        close(m_fds[1]);
    }
    // One byte makes the worker's ppoll return without any signal.
    void Poke() { ASSERT_EQ(1, write(m_fds[1], "x", 1)); }

    CEvent started;
    std::atomic<int> interrupted{0};
    std::atomic<int> runs{0};
    // The kernel thread id, set by Run, used for the /proc lookups in ThreadProbe.
    std::atomic<int> tid{0};

protected:
    void Run() override {
        tid = static_cast<int>(gettid());
        runs++;
        started.Notify();
        sigset_t mask;
        // Takes the thread's current mask, in which the wake-up signal is blocked, and removes
        // that signal, so ppoll unblocks it only for the length of the wait and the signal cannot
        // slip in between the flag test and the wait.
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        sigdelset(&mask, TS_WAKEUP_SIGNAL);
        while (IsContinue()) {
            pollfd p{m_fds[0], POLLIN, 0};
            const int rc = ppoll(&p, 1, nullptr, &mask);
            // Each signal that cut a wait short counts once; a readable byte is drained so the
            // next ppoll blocks again.
            if (rc < 0 && errno == EINTR) interrupted++;
            if (rc > 0) {
                char c;
                (void)!read(m_fds[0], &c, 1);
            }
        }
    }

private:
    int m_fds[2];
};

TEST(CThreadTest, StartRefusesASecondThreadAndStopWithoutThreadDoesNothing) {
    PipeWaiter worker;
    // Stop on a never-started thread returns and leaves IsContinue false.
    worker.Stop();  // never started
    EXPECT_FALSE(worker.IsContinue());
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.IsContinue());
    // A second Start while the first thread runs is refused, and Run executes exactly once.
    EXPECT_FALSE(worker.Start());
    ASSERT_TRUE(worker.started.Wait(5000));
    worker.Stop();
    EXPECT_FALSE(worker.IsContinue());
    EXPECT_EQ(1, worker.runs.load());
}

TEST(CThreadTest, StopWakesTheBlockedThreadBySignalUnlessAlreadyToldToStop) {
    const struct {
        bool stopContinueFirst;
        int expectedInterrupts;
    } cases[] = {{false, 1}, {true, 0}};
    // Without StopContinue, Stop must interrupt the blocked ppoll with its signal, which gives one
    // EINTR; after StopContinue and a Poke the loop exits by itself and Stop must send no signal,
    // which gives none. Reading the count right after Stop relies on Stop having waited for the
    // thread to end.
    for (const auto& c : cases) {
        PipeWaiter worker;
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.started.Wait(5000));
        // Stopping before the worker is actually inside ppoll would not test the wake-up.
        ASSERT_TRUE(WaitUntil([&] { return InPoll(worker.tid); }));  // blocked in its wait
        if (c.stopContinueFirst) {
            worker.StopContinue();
            worker.Poke();  // the owner's own wake-up instead of the signal
        }
        worker.Stop();
        EXPECT_EQ(c.expectedInterrupts, worker.interrupted.load()) << c.stopContinueFirst;
    }
}

TEST(CThreadTest, AStoppedThreadCanBeStartedAgainAndTheDestructorJoins) {
    {
        PipeWaiter worker;
        // The same object is started and stopped three times, so Run must have executed three
        // times.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(worker.Start());
            ASSERT_TRUE(worker.started.Wait(5000));
            worker.Stop();
        }
        EXPECT_EQ(3, worker.runs.load());
        // Left running on purpose: leaving the scope calls ~PipeWaiter, whose Stop ends the
        // thread.
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.started.Wait(5000));
    }  // destroyed while running: stopped and joined
}

// The shape of a stream thread whose connection failed: nothing to wait on
// but its stop, so it waits for the wake-up a little at a time.
class IdleWaiter : public GatedWorker {
public:
    // Stops the thread before the GatedWorker members it uses are destroyed.
    ~IdleWaiter() override { Stop(); }

protected:
    void Run() override {
        while (IsContinue()) {
            PassFlagTest();
            // A minute-long wait, so a stop that failed to wake it would show as a long hang.
            WaitForWakeup(60000);
        }
    }
};

TEST(CThreadTest, StopEndsAnIdleWaitWithoutWaitingItOut) {
    // Stopped while idle, or between the flag test and the idle wait (the
    // wake-up is then pending when the wait begins).
    for (const bool beforeTheWait : {false, true}) {
        IdleWaiter worker;
        CEvent gate;
        // With the gate set, the loop is held after its flag test, so Stop's wake-up arrives
        // before WaitForWakeup starts.
        if (beforeTheWait) worker.gate = &gate;
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.flagTested.Wait(5000));
        ASSERT_TRUE(WaitUntil([&] { return worker.tid.load() != 0; }));
        auto stopped = std::async(std::launch::async, [&] { worker.Stop(); });
        if (beforeTheWait) {
            // While the loop is held the signal is blocked, so it must show as pending for that
            // thread; only then is the gate opened.
            EXPECT_TRUE(WaitUntil([&] { return WakeupPending(worker.tid); })) << "the wake-up was not held back";
            gate.Notify();
        }
        // The idle wait is a minute long: a stop that waited it out would take that.
        EXPECT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(30)))
            << (beforeTheWait ? "the wake-up sent before the wait was lost" : "the idle wait was not woken");
        // The async stop must have finished before the worker is destroyed at the end of the
        // iteration.
        stopped.wait();
    }
}

TEST(CThreadTest, AnIdleWaitEndsAfterItsTimeWithoutAWakeup) {
    const auto start = Clock::now();
    // On the test's own thread with no wake-up sent, the wait must last at least its 30 ms.
    WaitForWakeup(30);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

TEST(CThreadTest, ThreadsStartWithTheWakeupSignalBlocked) {
    std::atomic<int> blocked{-1};
    // The thread reports through sigismember whether the wake-up signal is in its starting mask; 1
    // means it starts blocked.
    TS_THREAD t = CreateThread(
        [](void* arg) -> void* {
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            static_cast<std::atomic<int>*>(arg)->store(sigismember(&mask, TS_WAKEUP_SIGNAL));
            return nullptr;
        },
        &blocked);
    ASSERT_NE(TS_THREAD_NONE, t);
    ASSERT_TRUE(JoinThread(t, false));
    EXPECT_EQ(1, blocked.load());
    // The creator's own mask is untouched.
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_EQ(0, sigismember(&mine, TS_WAKEUP_SIGNAL));
    // Joining TS_THREAD_NONE fails instead of waiting.
    EXPECT_FALSE(JoinThread(TS_THREAD_NONE, false));
}

TEST(CThreadTest, StackSizeOfTheSharedAttributes) {
    ASSERT_TRUE(ThreadInit());
    // The size of the shared attributes before any change, restored at the end so threads created
    // later are unaffected.
    const size_t original = GetStackSize();
    EXPECT_GT(original, 0u);
    ASSERT_TRUE(SetStackSize(1 << 20));
    EXPECT_EQ(static_cast<size_t>(1 << 20), GetStackSize());
    // One byte is below the minimum, so SetStackSize refuses it.
    EXPECT_FALSE(SetStackSize(1));  // below the platform minimum
    ASSERT_TRUE(SetStackSize(original));
}

TEST(CEventTest, NotificationsAreCounted) {
    CEvent event;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(event.Notify());
    // Three notifications allow exactly three zero-timeout waits; the fourth fails, and the 500 ms
    // bound shows Wait(0) does not block.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(event.Wait(0)) << i;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(0));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
}

TEST(CEventTest, WaitBlocksUntilNotifiedOrTimedOut) {
    CEvent event;
    auto begin = std::chrono::steady_clock::now();
    // Nobody notifies, so the wait must run at least its 100 ms before returning false.
    EXPECT_FALSE(event.Wait(100));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(100));

    struct Notifier : CThread {
        CEvent* target;
        void Run() override {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            target->Notify();
        }
    } notifier;
    notifier.target = &event;
    begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(notifier.Start());
    // An unlimited wait returns only when the notifier, after sleeping 100 ms, calls Notify; the
    // 90 ms bound leaves slack for timing.
    EXPECT_TRUE(event.Wait(-1));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(90));
    notifier.Stop();
}

TEST(CEventTest, UninitialisedOrTerminatedEventRefusesAtOnce) {
    CEvent event;
    // The constructor already initialised the event, so a second Init returns false.
    EXPECT_FALSE(event.Init());  // the constructor did it
    event.Term();
    event.Term();
    // After Term, Notify and both waits fail at once instead of blocking.
    EXPECT_FALSE(event.Notify());
    EXPECT_FALSE(event.Wait(-1));
    EXPECT_FALSE(event.Wait(5000));
    // Init after Term makes the event usable again.
    EXPECT_TRUE(event.Init());
    EXPECT_TRUE(event.Notify());
    EXPECT_TRUE(event.Wait(0));
}

TEST(CEventTest, DeadlineCarriesMillisecondsIntoSeconds) {
    const struct {
        time_t sec;
        long nsec;
        int ms;
        time_t wantSec;
        long wantNsec;
    } cases[] = {
        {100, 999999000, 1500, 102, 499999000}, {100, 0, 0, 100, 0},
        {100, 500000000, 500, 101, 0},          {100, 1000, 999, 100, 999001000},
        {100, 999999999, 1, 101, 999999},       {100, 0, 2000000000, 2000100, 0},
    };
    for (const auto& c : cases) {
        const timespec d = TS_DeadlineAfter(timespec{c.sec, c.nsec}, c.ms);
        EXPECT_EQ(c.wantSec, d.tv_sec) << c.ms;
        EXPECT_EQ(c.wantNsec, d.tv_nsec) << c.ms;
    }
}

TEST(CMutexTest, SerialisesThreads) {
    CMutex mutex;
    long counter = 0;
    struct Adder : CThread {
        CMutex* mutex;
        long* counter;
        void Run() override {
            // Four threads each add 10000 under the lock; 40000 after every Stop shows no
            // increment was lost.
            for (int i = 0; i < 10000; ++i) {
                CMutexLock lock(*mutex);
                ++*counter;
            }
        }
    } adders[4];
    for (auto& a : adders) {
        a.mutex = &mutex;
        a.counter = &counter;
        ASSERT_TRUE(a.Start());
    }
    for (auto& a : adders) a.Stop();
    EXPECT_EQ(40000, counter);
    // After the threads are done, Lock and Unlock still succeed on the same mutex.
    EXPECT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.Unlock());
}

}  // namespace
