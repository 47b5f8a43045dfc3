/*
 * Implements the dispatch queues: worker queues run a loop over shared ready and time-ordered
 * delayed tasks on one or more threads, and the main queue forwards every call to a replaceable
 * MainDispatcher, Qt's event loop by default or a ManualDispatcher in tests. Worker threads mark
 * themselves in a thread-local, so sync detects its own thread and runs inline. ManualDispatcher
 * keeps a clock that only advance moves.
 */
#include "platform/Dispatch.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Worker queues: one shared state, served by one thread (serial) or several
// (global). The state outlives the queue object while its threads run, so a
// queue may drop its last reference from inside one of its own tasks.

struct WorkerState {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<DispatchQueue::Task> ready;
    // Due time to task; a multimap keeps tasks with equal due times, in insertion order.
    std::multimap<Clock::time_point, DispatchQueue::Task> delayed;
    // Set by the destructor; threads then finish what is ready and exit.
    bool stopping = false;
};

// Which worker state the calling thread serves; isCurrent compares against it.
thread_local const WorkerState* tCurrentWorker = nullptr;

void workerLoop(const std::shared_ptr<WorkerState>& state) {
    tCurrentWorker = state.get();
    std::unique_lock lock(state->mutex);
    for (;;) {
        auto now = Clock::now();
        // Due delayed tasks go to the back of ready, so they run after tasks already queued.
        while (!state->delayed.empty() && state->delayed.begin()->first <= now) {
            state->ready.push_back(std::move(state->delayed.begin()->second));
            state->delayed.erase(state->delayed.begin());
        }
        if (!state->ready.empty()) {
            DispatchQueue::Task task = std::move(state->ready.front());
            state->ready.pop_front();
            // The lock is released while the task runs so other threads can queue work, and so the
            // task can queue onto this same queue.
            lock.unlock();
            task();
            task = nullptr;  // release captures outside the lock
            lock.lock();
            continue;
        }
        if (state->stopping) {
            break;
        }
        if (state->delayed.empty()) {
            // With delayed tasks the wait ends at the earliest due time; any notify also wakes the
            // loop to recheck.
            state->wake.wait(lock);
        } else {
            state->wake.wait_until(lock, state->delayed.begin()->first);
        }
    }
    tCurrentWorker = nullptr;
}

class WorkerQueue final : public DispatchQueue {
public:
    WorkerQueue(std::string label, int threadCount)
        : DispatchQueue(std::move(label)), state_(std::make_shared<WorkerState>()) {
        for (int i = 0; i < threadCount; ++i) {
            // Threads hold the shared state by value, so it outlives the queue object.
            threads_.emplace_back([state = state_, name = this->label()] {
                pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
                workerLoop(state);
            });
        }
    }

    ~WorkerQueue() override {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            state_->delayed.clear();
        }
        state_->wake.notify_all();
        for (auto& thread : threads_) {
            // Joining the thread running this destructor would deadlock; it is detached and leaves
            // its loop once the task returns.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();  // released from one of its own tasks
            } else {
                thread.join();
            }
        }
    }

    void async(Task task) override {
        // The task may release the last reference to this queue as soon as it
        // is queued; only the shared state is touched after that.
        const auto state = state_;
        {
            std::lock_guard lock(state->mutex);
            state->ready.push_back(std::move(task));
        }
        state->wake.notify_one();
    }

    void sync(Task task) override {
        if (isCurrent()) {
            task();
            return;
        }
        std::promise<void> done;
        auto finished = done.get_future();
        // The lambda captures locals by reference; the wait below keeps them alive until the task
        // has run.
        async([&] {
            task();
            done.set_value();
        });
        finished.wait();
    }

    void after(std::chrono::milliseconds delay, Task task) override {
        const auto state = state_;
        {
            std::lock_guard lock(state->mutex);
            state->delayed.emplace(Clock::now() + delay, std::move(task));
        }
        // All threads are woken so whichever is waiting can recompute its wait against the new
        // earliest due time.
        state->wake.notify_all();
    }

    bool isCurrent() const override { return tCurrentWorker == state_.get(); }

private:
    std::shared_ptr<WorkerState> state_;
    std::vector<std::thread> threads_;
};

// ---------------------------------------------------------------------------
// The Qt event loop as the main queue's dispatcher.

bool isProcessMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

class QtMainDispatcher final : public MainDispatcher {
public:
    bool post(DispatchQueue::Task task) override {
        QCoreApplication* app = QCoreApplication::instance();
        // Without a QCoreApplication there is no event loop to post to, and post reports false.
        if (app == nullptr) {
            qWarning("main queue: no application object; task dropped");
            return false;
        }
        // A queued invocation on the application object runs the functor on the thread that owns
        // it, the main thread.
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
        return true;
    }

    void postAfter(std::chrono::milliseconds delay, DispatchQueue::Task task) override {
        // The timer is started on the main thread so it belongs to that event loop; from another
        // thread the start is itself posted, so the delay counts from when that posted step runs.
        auto start = [delay, task = std::move(task)]() mutable {
            QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
        };
        if (isMainThread()) {
            start();
        } else {
            post(std::move(start));
        }
    }

    bool isMainThread() const override {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            // Before an application object exists, the main thread is taken to be the thread whose
            // id equals the process id.
            return isProcessMainThread();
        }
        return QThread::currentThread() == app->thread();
    }

    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

QtMainDispatcher& qtDispatcher() {
    static QtMainDispatcher dispatcher;
    return dispatcher;
}

std::atomic<MainDispatcher*> gMainDispatcher{nullptr};

}  // namespace

// ---------------------------------------------------------------------------

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label) {
    return std::make_shared<WorkerQueue>(std::move(label), 1);
}

DispatchQueue& DispatchQueue::global() {
    // Never destroyed: tasks may still be running when static objects go away.
    static auto* queue = new WorkerQueue("global_queue", std::max(2u, std::thread::hardware_concurrency()));
    return *queue;
}

MainQueue::MainQueue() : DispatchQueue("main_queue") {}

MainQueue& mainQueue() {
    static MainQueue queue;
    return queue;
}

MainDispatcher& MainQueue::dispatcher() const {
    MainDispatcher* dispatcher = gMainDispatcher.load();
    // A null replacement falls back to the Qt dispatcher, which is how setDispatcher(nullptr)
    // restores it.
    return dispatcher != nullptr ? *dispatcher : qtDispatcher();
}

namespace {
std::atomic<uint64_t> gDispatcherEpoch{0};
}  // namespace

MainDispatcher* MainQueue::setDispatcher(MainDispatcher* dispatcher) {
    ++gDispatcherEpoch;
    return gMainDispatcher.exchange(dispatcher);
}

uint64_t MainQueue::dispatcherEpoch() const {
    return gDispatcherEpoch.load();
}

// The result of post is ignored: without an application object the task is dropped.
void MainQueue::async(Task task) { dispatcher().post(std::move(task)); }

void MainQueue::sync(Task task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    const bool queued = dispatcher().post([&] {
        task();
        done.set_value();
    });
    if (!queued) {
        task();  // no event loop to wait for: waiting would never end
        return;
    }
    finished.wait();
}

bool MainQueue::sync(Task task, const std::atomic<bool>* cancel) {
    // No flag, or already on the main thread, falls back to the plain sync, which always runs the
    // task.
    if (cancel == nullptr || isCurrent()) {
        sync(std::move(task));
        return true;
    }
    // Already cancelled: nothing is posted and the task does not run.
    if (cancel->load()) return false;
    // The posted step may outlive this call (it is given up on): it owns what it uses.
    enum : int { Pending, Running, Done, Abandoned };
    // State moves Pending to Running to Done inside the step, or Pending to Abandoned in the
    // waiter; the mutex lets only one of those first moves happen.
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        int state = Pending;
        Task task;
    };
    auto shared = std::make_shared<Shared>();
    shared->task = std::move(task);
    const bool queued = dispatcher().post([shared] {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->state != Pending) return;
            shared->state = Running;
        }
        shared->task();
        shared->task = nullptr;
        std::lock_guard lock(shared->mutex);
        shared->state = Done;
        shared->finished.notify_all();
    });
    if (!queued) {
        shared->task();
        return true;
    }
    std::unique_lock lock(shared->mutex);
    for (;;) {
        if (shared->state == Done) return true;
        // A step that has begun is short and is waited for; one that has not is given up.
        if (shared->state == Pending && cancel->load()) {
            shared->state = Abandoned;
            return false;
        }
        // The 20 ms timeout polls the cancel flag, which nothing notifies; a Done notify ends the
        // wait earlier.
        shared->finished.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void MainQueue::after(std::chrono::milliseconds delay, Task task) {
    dispatcher().postAfter(delay, std::move(task));
}

bool MainQueue::isCurrent() const { return dispatcher().isMainThread(); }

std::chrono::milliseconds MainQueue::now() const { return dispatcher().now(); }

void MainQueue::async(const QObject* context, Task task) {
    // QPointer becomes null when the context object is destroyed, so the check on the main thread
    // skips the task.
    async([guard = QPointer<const QObject>(context), task = std::move(task)] {
        if (guard) {
            task();
        }
    });
}

void MainQueue::after(std::chrono::milliseconds delay, const QObject* context, Task task) {
    after(delay, [guard = QPointer<const QObject>(context), task = std::move(task)] {
        if (guard) {
            task();
        }
    });
}

// ---------------------------------------------------------------------------

struct ManualDispatcher::State {
    mutable std::mutex mutex;
    std::condition_variable posted;
    std::deque<DispatchQueue::Task> ready;
    std::multimap<std::chrono::milliseconds, DispatchQueue::Task> delayed;
    std::chrono::milliseconds now{0};
    std::thread::id mainThread = std::this_thread::get_id();
};

ManualDispatcher::ManualDispatcher() : state_(std::make_unique<State>()) {}

ManualDispatcher::~ManualDispatcher() = default;

bool ManualDispatcher::post(DispatchQueue::Task task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->ready.push_back(std::move(task));
    }
    state_->posted.notify_all();
    return true;
}

void ManualDispatcher::postAfter(std::chrono::milliseconds delay, DispatchQueue::Task task) {
    std::lock_guard lock(state_->mutex);
    // The due time is on the manual clock; no real time passes until advance moves it.
    state_->delayed.emplace(state_->now + delay, std::move(task));
}

bool ManualDispatcher::isMainThread() const { return std::this_thread::get_id() == state_->mainThread; }

std::chrono::milliseconds ManualDispatcher::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

// Each task is taken under the lock and run outside it, so tasks may post more; those run in the
// same call.
int ManualDispatcher::runPending() {
    int count = 0;
    for (;;) {
        DispatchQueue::Task task;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->ready.empty()) {
                return count;
            }
            task = std::move(state_->ready.front());
            state_->ready.pop_front();
        }
        task();
        ++count;
    }
}

// Ready tasks run first, then delayed tasks due by the target in due order, the clock set to each
// due time first. Example: now 0, tasks at 5 and 20, advance(10) runs the first at now 5 and ends
// at now 10.
int ManualDispatcher::advance(std::chrono::milliseconds delta) {
    int count = runPending();
    std::chrono::milliseconds target;
    {
        std::lock_guard lock(state_->mutex);
        // The target is fixed up front, so delayed tasks queued during the advance run only if due
        // by it.
        target = state_->now + delta;
    }
    for (;;) {
        DispatchQueue::Task task;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->delayed.empty() || state_->delayed.begin()->first > target) {
                state_->now = target;
                break;
            }
            state_->now = state_->delayed.begin()->first;
            task = std::move(state_->delayed.begin()->second);
            state_->delayed.erase(state_->delayed.begin());
        }
        task();
        ++count;
        count += runPending();
    }
    return count;
}

int ManualDispatcher::waitAndRunPending(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(state_->mutex);
        // Waits only for ready tasks; delayed ones do not end the wait early.
        state_->posted.wait_for(lock, timeout, [this] { return !state_->ready.empty(); });
    }
    return runPending();
}

std::size_t ManualDispatcher::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->ready.size() + state_->delayed.size();
}
