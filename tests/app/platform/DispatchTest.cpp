/*
 * Tests the dispatch queues: the main queue, whose tasks run on the Qt main thread; the manual
 * dispatcher, whose tasks run only when the test asks; serial queues, which run one task at a time
 * on a thread of their own; and the global queue. Other threads post the tasks, and the test
 * thread then spins the Qt event loop or drives the manual dispatcher until they run. Each test
 * checks which thread ran a task, in what order, whether sync calls block or run inline, and
 * whether delays are kept.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/app/AppTestSupport.h"
#include "platform/Dispatch.h"

using namespace std::chrono_literals;

namespace {

// Spins the Qt event loop until `done` or the time-out.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    // `done` is checked before any events are processed, so a condition that already holds returns
    // true at once.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        // Each pass processes events for at most 10 ms, so the deadline is checked again at least
        // that often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class MainQueueTest : public ::testing::Test {
protected:
    // Main-queue tasks run only while the test spins the Qt event loop, so a Qt application must
    // exist first.
    void SetUp() override { ensureQtApplication(); }
};

}  // namespace

TEST_F(MainQueueTest, TasksFromOtherThreadsRunOnTheMainThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    const auto mainThread = std::this_thread::get_id();
    std::thread poster([&] {
        EXPECT_FALSE(mainQueue().isCurrent());
        for (int i = 0; i < 5; ++i) {
            mainQueue().async([&, i] {
                // Once any task runs off the main thread this stays false.
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                order.push_back(i);
            });
        }
    });
    // All five tasks are posted before any event is processed, so the order check shows that tasks
    // queued together run first in, first out.
    poster.join();
    EXPECT_TRUE(mainQueue().isCurrent());
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(MainQueueTest, SyncRunsInlineOnTheMainThreadAndWaitsElsewhere) {
    bool ranInline = false;
    // On the main thread sync runs the task before it returns, with no event processing.
    mainQueue().sync([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    const auto mainThread = std::this_thread::get_id();
    // This thread blocks inside sync until the main thread runs the task, so the test thread must
    // spin the event loop before it joins, or both would wait for ever.
    std::thread caller([&] {
        mainQueue().sync([&] { ranOnMain = std::this_thread::get_id() == mainThread; });
        returned = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return returned.load(); }));
    caller.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(MainQueueTest, AfterWaitsForItsDelayAlsoWhenPostedFromAnotherThread) {
    QElapsedTimer timer;
    timer.start();
    std::atomic<qint64> firedAt{-1};
    // The posting thread has ended long before the delay runs out, so the delay must hold without
    // that thread.
    std::thread([&] { mainQueue().after(60ms, [&] { firedAt = timer.elapsed(); }); }).join();
    ASSERT_TRUE(processEventsUntil([&] { return firedAt >= 0; }));
    // This accepts a firing up to 5 ms before the 60 ms delay as a tolerance.
    EXPECT_GE(firedAt.load(), 55);
}

TEST_F(MainQueueTest, TaskWithDestroyedContextIsSkipped) {
    // With the manual dispatcher in place, tasks run only when the test calls advance.
    ScopedManualDispatcher manual;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    mainQueue().async(context.get(), [&] { ++runs; });
    mainQueue().after(10ms, context.get(), [&] { ++runs; });
    auto living = std::make_unique<QObject>();
    mainQueue().async(living.get(), [&] { runs += 10; });
    // Both tasks tied to `context`, the immediate one and the delayed one, must be skipped: if
    // either ran, runs would be 11 or 12 instead of 10.
    context.reset();
    manual->advance(20ms);
    EXPECT_EQ(runs, 10);
}

TEST(ManualDispatcherTest, RunsTasksOnlyWhenAskedAndDelayedOnesInDueOrder) {
    ScopedManualDispatcher manual;
    std::vector<std::string> log;
    mainQueue().after(30ms, [&] { log.push_back("30"); });
    mainQueue().after(10ms, [&] {
        log.push_back("10");
        mainQueue().async([&] { log.push_back("posted by 10"); });
    });
    mainQueue().async([&] { log.push_back("now"); });
    EXPECT_TRUE(log.empty());
    // Pending counts delayed tasks too: two delayed plus one immediate give 3.
    EXPECT_EQ(manual->pendingCount(), 3u);

    // advance returns how many tasks it ran; 9 ms reaches only the immediate task.
    EXPECT_EQ(manual->advance(9ms), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"now"}));
    // The clock is now at 10 ms, so the 10 ms task runs, and the task it posts runs within the
    // same call.
    manual->advance(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"now", "10", "posted by 10"}));
    // 100 ms reaches past the 30 ms task, which leaves nothing pending.
    manual->advance(100ms);
    EXPECT_EQ(log.back(), "30");
    EXPECT_EQ(manual->pendingCount(), 0u);
}

TEST(ManualDispatcherTest, SyncFromAnotherThreadWaitsForTheTestToRunIt) {
    ScopedManualDispatcher manual;
    std::atomic<bool> returned{false};
    int value = 0;
    std::thread caller([&] {
        mainQueue().sync([&] { value = 42; });
        returned = true;
    });
    // A result of 0 means nothing arrived within the wait, so the loop tries again until the sync
    // task has run.
    while (manual->waitAndRunPending(5000ms) == 0) {
    }
    caller.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(value, 42);
}

// A worker's wait for the main thread that may be given up (the program
// quits): a step that has not begun by then never runs, and the worker goes
// on at once; a step that has begun writes its result into the worker's
// frame, so the worker waits for it even though it was told to give up.
TEST(ManualDispatcherTest, AGivenUpWaitDropsOnlyAStepThatHasNotBegun) {
    ScopedManualDispatcher manual;
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "the step has begun" : "the step has not begun");
        std::atomic<bool> cancel{false};
        std::atomic<bool> stepRan{false};
        // The worker passes back what sync returned and what its result variable held.
        std::promise<std::pair<bool, int>> answer;
        std::future<std::pair<bool, int>> answered = answer.get_future();
        std::thread worker([&] {
            int result = 0;  // lives in the worker's frame
            const bool ran = mainQueue().sync(
                [&] {
                    if (begun) {
                        // Given up while the step runs: the worker must still wait.
                        cancel = true;
                        // The worker must not answer while its step runs: the 300 ms wait has to
                        // time out.
                        EXPECT_EQ(answered.wait_for(300ms), std::future_status::timeout)
                            << "the worker went on while its step ran";
                    }
                    result = 7;
                    stepRan = true;
                },
                &cancel);
            answer.set_value({ran, result});
        });
        const auto posted = [&] {
            // Polls for up to 1000 × 10 ms = 10 s until the worker's sync has posted its step;
            // exactly one step must then be pending.
            for (int i = 0; i < 1000 && manual->pendingCount() == 0; ++i) std::this_thread::sleep_for(10ms);
            return manual->pendingCount() == 1;
        };
        ASSERT_TRUE(posted());
        if (begun) {
            // Runs the step on the test thread; the step itself sets cancel while it runs.
            EXPECT_EQ(manual->runPending(), 1);
        } else {
            // Gives up before the step is run, so sync must return false with result still 0.
            cancel = true;
        }
        ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
        const auto [ran, result] = answered.get();
        worker.join();
        EXPECT_EQ(ran, begun);
        EXPECT_EQ(result, begun ? 7 : 0);
        // A step given up stays undone when the main thread comes to it.
        manual->runPending();
        EXPECT_EQ(stepRan.load(), begun);
    }
}

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrderOnItsOwnThread) {
    // Four posters put 50 tasks each, 200 in all, from four threads; `inside` counts how many
    // tasks are running at once.
    auto queue = DispatchQueue::createSerial("test_serial");
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onCallerThread{false};
    const auto caller = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                queue->async([&, t, i] {
                    // fetch_add returns the previous count, so a value other than 0 means another
                    // task was running at the same time.
                    overlapped = overlapped || inside.fetch_add(1) != 0;
                    onCallerThread = onCallerThread || std::this_thread::get_id() == caller;
                    order.push_back(t * 1000 + i);
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    // The posters have been joined, so all 200 tasks are queued ahead of this empty sync; its
    // return means they have all run.
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onCallerThread);
    ASSERT_EQ(order.size(), 200u);
    // Each poster's tasks keep their order.
    std::vector<int> last(4, -1);
    for (int entry : order) {
        EXPECT_GT(entry % 1000, last[entry / 1000]);
        last[entry / 1000] = entry % 1000;
    }
}

TEST(SerialQueueTest, SyncFromItsOwnTaskRunsInlineInsteadOfDeadlocking) {
    auto queue = DispatchQueue::createSerial("test_reentrant");
    std::vector<int> order;
    queue->sync([&] {
        EXPECT_TRUE(queue->isCurrent());
        order.push_back(1);
        // A nested sync on the queue's own thread runs inline: 2 comes between 1 and 3.
        queue->sync([&] { order.push_back(2); });
        order.push_back(3);
    });
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueueTest, DelayedTaskRunsAfterLaterImmediateOnes) {
    auto queue = DispatchQueue::createSerial("test_after");
    std::promise<void> done;
    std::vector<int> order;
    queue->after(40ms, [&] {
        order.push_back(2);
        done.set_value();
    });
    // Posted after the delayed task but run before it, because the delayed task waits 40 ms.
    queue->async([&] { order.push_back(1); });
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SerialQueueTest, ADelayedTaskAloneOnAnIdleQueueRunsOnTime) {
    // Nothing else is queued: only the delayed task's own wake-up makes the
    // idle worker look at its deadline.
    auto queue = DispatchQueue::createSerial("test_idle_after");
    // The empty sync returns only after the worker has run it, so the worker is started and idle.
    queue->sync([] {});  // the worker has started and has nothing to do
    QElapsedTimer timer;
    timer.start();
    std::promise<qint64> ranAt;
    queue->after(50ms, [&] { ranAt.set_value(timer.elapsed()); });
    auto future = ranAt.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready) << "the delayed task never ran";
    EXPECT_GE(future.get(), 50);
}

TEST(SerialQueueTest, ReleasingTheQueueRunsWhatIsQueuedAndMayHappenInsideATask) {
    std::atomic<int> runs{0};
    {
        auto queue = DispatchQueue::createSerial("test_release");
        queue->async([] { std::this_thread::sleep_for(20ms); });
        for (int i = 0; i < 10; ++i) {
            // The first task sleeps 20 ms, so these ten are still queued when the scope ends; all
            // ten must have run when the queue is released.
            queue->async([&] { ++runs; });
        }
    }
    EXPECT_EQ(runs.load(), 10);

    std::promise<void> released;
    auto queue = DispatchQueue::createSerial("test_self_release");
    // The raw pointer is taken before the queue is moved into the task, which then holds the last
    // reference.
    auto* raw = queue.get();
    raw->async([queue = std::move(queue), &released]() mutable {
        queue.reset();  // the last reference goes away on the queue's own thread
        released.set_value();
    });
    EXPECT_EQ(released.get_future().wait_for(5s), std::future_status::ready);
}

TEST(GlobalQueueTest, RunsTasksConcurrently) {
    // Two tasks that each wait for the other only finish when they run at the same time.
    std::latch both(2);
    std::promise<void> first, second;
    DispatchQueue::global().async([&] {
        both.arrive_and_wait();
        first.set_value();
    });
    DispatchQueue::global().async([&] {
        both.arrive_and_wait();
        second.set_value();
    });
    // If the tasks could not run together, both waits would time out after 5 s.
    EXPECT_EQ(first.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(second.get_future().wait_for(5s), std::future_status::ready);
}
