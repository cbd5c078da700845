// Linux futexes on the completion's own word, with no spinning first: writes wait for a disk
// sync, milliseconds, so a waiter goes straight to sleep, and a waker that finds no sleeper
// makes no system call at all. Elsewhere a mutex and a condition variable do the same job.
#include "server/thread_completion.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ducktrail::server {

#if defined(__linux__)

namespace {

void futex_wait(std::atomic<std::uint32_t>* word, std::uint32_t expected) {
  // Returns at once when the word no longer holds `expected`; spurious returns are looped on.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr,
          0);
}

void futex_wake_one(std::atomic<std::uint32_t>* word) {
  // The address may already belong to a returned waiter's stack: a wake there is harmless, as
  // every futex waiter loops on its own condition.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

void ThreadCompletion::wait() {
  std::uint32_t state = pending;
  if (state_.compare_exchange_strong(state, sleeping, std::memory_order_acquire)) state = sleeping;
  while (state != done) {
    futex_wait(&state_, sleeping);
    state = state_.load(std::memory_order_acquire);
  }
}

void ThreadCompletion::signal() {
  // Take the address first: once the state is `done` the object may be gone.
  std::atomic<std::uint32_t>* word = &state_;
  if (word->exchange(done, std::memory_order_release) == sleeping) futex_wake_one(word);
}

#else

void ThreadCompletion::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return state_.load(std::memory_order_relaxed) == done; });
}

void ThreadCompletion::signal() {
  // Under the lock, so the waiter cannot return (and destroy this) before the notify is over.
  std::lock_guard lock(mutex_);
  state_.store(done, std::memory_order_relaxed);
  changed_.notify_one();
}

#endif

}  // namespace ducktrail::server
