/*
 * Keeps a per-thread stack of cancel flags: each scope saves the innermost flag it replaces and
 * restores it when destroyed.
 */
#include "platform/CancelScope.h"

namespace {
thread_local const std::atomic<bool>* tCurrent = nullptr;
}  // namespace

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(tCurrent) { tCurrent = flag; }

CancelScope::~CancelScope() { tCurrent = previous_; }

const std::atomic<bool>* CancelScope::current() { return tCurrent; }

bool CancelScope::cancelled() { return tCurrent != nullptr && tCurrent->load(); }
