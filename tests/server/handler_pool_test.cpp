// The handler queue's two bounds, with the pool's one thread held busy: a task past the queue's
// length is refused, and so is one behind a task that has already waited longer than the time
// bound, or one that waited that long before it came; a task still waiting past the bound when
// the thread is free is handed over expired (to be refused, not run); without a time bound, age
// refuses nothing. Sleeps only make a task
// older than a bound; no outcome depends on how fast anything runs.
#include "server/handler_pool.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ducktrail::server::testing {
namespace {

using std::chrono::milliseconds;

// A one-thread pool whose thread runs a task that waits for release(); what the later tasks
// were told is logged in the order they ran.
class HeldPool {
 public:
  HeldPool(std::size_t queue, milliseconds bound) : pool_(1, queue, bound) {
    std::promise<void> started;
    std::future<void> running = started.get_future();
    pool_.try_submit([this, &started](bool) {
      started.set_value();
      release_signal_.wait();
    });
    running.wait();
  }
  ~HeldPool() {
    release();
    pool_.shutdown();
  }

  bool submit(const std::string& name, milliseconds waited_before = milliseconds(0)) {
    return pool_.try_submit(
        [this, name](bool expired) {
          std::lock_guard lock(mutex_);
          log_.push_back(name + (expired ? " expired" : " ran"));
        },
        waited_before);
  }
  void release() {
    if (!released_once_) released_.set_value();
    released_once_ = true;
  }
  // After release(): the log once every task queued so far has been taken.
  std::vector<std::string> log_when_drained() {
    pool_.shutdown();
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  HandlerPool pool_;
  std::promise<void> released_;
  std::shared_future<void> release_signal_ = released_.get_future().share();
  bool released_once_ = false;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST(HandlerPool, QueueBoundedInLengthAndInTime) {
  const milliseconds none{0}, long_bound{std::chrono::hours(1)}, short_bound{5};
  struct Case {
    const char* what;
    std::size_t queue;
    milliseconds bound;
    bool second_admitted;  // after the first has waited 20 ms
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"queue full, no time bound", 1, none, false, {"first ran"}},
      {"queue full, long time bound", 1, long_bound, false, {"first ran"}},
      {"room, no time bound: age refuses nothing", 4, none, true, {"first ran", "second ran"}},
      {"room, first younger than the bound", 4, long_bound, true, {"first ran", "second ran"}},
      {"room, first older than the bound", 4, short_bound, false, {"first expired"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldPool pool(c.queue, c.bound);
    ASSERT_TRUE(pool.submit("first"));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(pool.submit("second"), c.second_admitted);
    pool.release();
    EXPECT_EQ(pool.log_when_drained(), c.log);
  }
}

TEST(HandlerPool, TimeATaskWaitedBeforeItCameCountsAgainstTheBound) {
  HeldPool pool(4, milliseconds(50));
  EXPECT_FALSE(pool.submit("came too late", milliseconds(60))) << "refused although the queue is empty";
  ASSERT_TRUE(pool.submit("came in time", milliseconds(40)));
  std::this_thread::sleep_for(milliseconds(20));  // 60 ms in all
  pool.release();
  EXPECT_EQ(pool.log_when_drained(), std::vector<std::string>{"came in time expired"});
}

TEST(HandlerPool, AStaleQueueTakesWorkAgainOnceDrained) {
  HeldPool pool(4, milliseconds(5));
  ASSERT_TRUE(pool.submit("first"));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_FALSE(pool.submit("second"));
  pool.release();
  // The expired task leaves an empty queue, which refuses nothing for age.
  bool admitted = false;
  for (int attempt = 0; attempt < 1000 && !admitted; ++attempt) {
    admitted = pool.submit("third");
    if (!admitted) std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_TRUE(admitted);
  const auto log = pool.log_when_drained();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "first expired");
  EXPECT_EQ(log[1].rfind("third", 0), 0u) << log[1];
}

}  // namespace
}  // namespace ducktrail::server::testing
