#pragma once

// A flag that long work on a worker thread reads to give up early: while a
// scope is alive on a thread, blocking calls made on that thread (web
// requests, waits for the main queue) end as soon as its flag is set.

#include <atomic>

class CancelScope {
public:
    explicit CancelScope(const std::atomic<bool>* flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

    // The flag of the innermost scope on the calling thread, or none.
    static const std::atomic<bool>* current();
    // True when the calling thread's work was cancelled.
    static bool cancelled();

private:
    const std::atomic<bool>* previous_;
};
