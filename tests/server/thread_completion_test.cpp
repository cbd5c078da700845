// The writer's callers each wait on a completion: a waiter returns only after its own signal,
// never on another's, and a signal given before the wait is not lost.
#include "server/thread_completion.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ducktrail::server::testing {
namespace {

TEST(ThreadCompletion, SignalBeforeTheWaitIsKept) {
  ThreadCompletion completion;
  completion.signal();
  completion.wait();  // returns at once; a lost signal would hang the test here
}

TEST(ThreadCompletion, EachWaiterWakesOnlyForItsOwnSignal) {
  constexpr int waiters = 32;
  std::array<ThreadCompletion, waiters> completions;
  std::array<std::atomic<bool>, waiters> signalled{};
  std::array<std::atomic<bool>, waiters> returned{};
  std::vector<std::thread> threads;
  std::atomic<int> woken_early{0};
  for (int i = 0; i < waiters; ++i) {
    threads.emplace_back([&, i] {
      completions[i].wait();
      if (!signalled[i].load()) woken_early.fetch_add(1);
      returned[i].store(true);
    });
  }
  // Let them reach the kernel wait, then signal in reverse order, checking that nobody whose
  // turn has not come returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = waiters - 1; i >= 0; --i) {
    for (int j = 0; j < i; ++j) EXPECT_FALSE(returned[j].load()) << "waiter " << j << " returned unsignalled";
    signalled[i].store(true);
    completions[i].signal();
    while (!returned[i].load()) std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(woken_early.load(), 0);
}

}  // namespace
}  // namespace ducktrail::server::testing
