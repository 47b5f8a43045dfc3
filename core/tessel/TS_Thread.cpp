/*
 * A thin pthread layer for the core's threads. It keeps one shared attribute object that carries
 * the stack size, creates threads with the wake-up signal blocked, joins threads after optionally
 * signalling them, and offers an idle wait that only that signal cuts short. CThread runs Run on
 * its own thread and stops it by clearing a flag, signalling and joining.
 */
#include "tessel/TS_Thread.h"

#include <poll.h>
#include <signal.h>

namespace {
pthread_attr_t gPthreadAttr;
bool gPthreadAttrReady = false;

// The handler does nothing. Installing it stops the signal from ending the process, and without
// SA_RESTART it makes blocking calls return EINTR.
void InstallWakeupHandler() {
    struct sigaction sa {};
    sa.sa_handler = _SignalHandlerThread;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(TS_WAKEUP_SIGNAL, &sa, nullptr);
}
}  // namespace

bool ThreadInit() {
    if (gPthreadAttrReady) return true;
    gPthreadAttrReady = pthread_attr_init(&gPthreadAttr) == 0;
    return gPthreadAttrReady;
}

bool ThreadTerm() {
    if (!gPthreadAttrReady) return false;
    gPthreadAttrReady = false;
    return pthread_attr_destroy(&gPthreadAttr) == 0;
}

bool SetStackSize(size_t bytes) {
    return gPthreadAttrReady && pthread_attr_setstacksize(&gPthreadAttr, bytes) == 0;
}

size_t GetStackSize() {
    size_t bytes = 0;
    if (!gPthreadAttrReady || pthread_attr_getstacksize(&gPthreadAttr, &bytes) != 0) return 0;
    return bytes;
}

void _SignalHandlerThread(int) {}

TS_THREAD CreateThread(void* (*fn)(void*), void* arg) {
    // The new thread inherits the creator's signal mask: create it with the
    // wake-up signal blocked, then restore the creator's mask.
    sigset_t wake, previous;
    sigemptyset(&wake);
    sigaddset(&wake, TS_WAKEUP_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &wake, &previous);
    pthread_t thread;
    const int rc = pthread_create(&thread, gPthreadAttrReady ? &gPthreadAttr : nullptr, fn, arg);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (rc != 0) return TS_THREAD_NONE;
    InstallWakeupHandler();
    return thread;
}

bool JoinThread(TS_THREAD thread, bool wake) {
    if (thread == TS_THREAD_NONE) return false;
    if (wake) pthread_kill(thread, TS_WAKEUP_SIGNAL);
    return pthread_join(thread, nullptr) == 0;
}

// ppoll swaps in the thread's mask minus the wake-up signal only for the wait, so a signal left
// pending from earlier ends it at once. Example: ms 1500 becomes 1 s plus 500000000 ns.
void WaitForWakeup(unsigned int ms) {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    sigdelset(&mask, TS_WAKEUP_SIGNAL);
    const timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    ppoll(nullptr, 0, &timeout, &mask);
}

TS_THREAD GetThreadId() {
    return pthread_self();
}

CThread::CThread() : m_bContinue(false), m_hThread(TS_THREAD_NONE) {}

CThread::~CThread() {
    CThread::Stop();
}

// Fails while a handle exists. The flag is set before creation, so Run sees it from its first
// check.
bool CThread::Start() {
    if (m_hThread != TS_THREAD_NONE) return false;
    m_bContinue.store(true, std::memory_order_release);
    m_hThread = CreateThread(_Thread, this);
    if (m_hThread == TS_THREAD_NONE) {
        m_bContinue.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

// The signal is sent only when this call cleared the flag. If StopContinue ran first, the thread
// must be woken some other way.
void CThread::Stop() {
    if (m_hThread == TS_THREAD_NONE) return;
    const bool wasRunning = m_bContinue.exchange(false, std::memory_order_acq_rel);
    JoinThread(m_hThread, wasRunning);
    m_hThread = TS_THREAD_NONE;
}

void* CThread::_Thread(void* object) {
    static_cast<CThread*>(object)->Thread();
    return nullptr;
}

void CThread::Thread() {
    Run();
}
