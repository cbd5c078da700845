// A one-shot "done" signal for exactly one waiting thread: the waiter sleeps in the kernel until
// it is signalled, and only that thread is woken. The writer's callers wait on one each, so a
// finished batch wakes the threads whose writes it holds and no others.
#pragma once

#include <atomic>
#include <cstdint>
#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace ducktrail::server {

class ThreadCompletion {
 public:
  ThreadCompletion() = default;
  ThreadCompletion(const ThreadCompletion&) = delete;
  ThreadCompletion& operator=(const ThreadCompletion&) = delete;

  // Returns once signal() was called; at most one thread may wait.
  void wait();
  // Marks it done and wakes the waiter if it sleeps. The waiter may return and destroy this
  // object as soon as the state changes, so nothing here touches the object after that.
  void signal();

 private:
  static constexpr std::uint32_t pending = 0, sleeping = 1, done = 2;
  std::atomic<std::uint32_t> state_{pending};
#if !defined(__linux__)
  std::mutex mutex_;
  std::condition_variable changed_;
#endif
};

}  // namespace ducktrail::server
