// Tasks posted from any thread to run on the main thread, in the order they were posted, at
// step 2 of the next frame. The backend client's and the ad network's callbacks arrive here.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
 public:
  using Task = std::function<void()>;

  // Thread-safe.
  void post(Task task);
  // Main thread only: runs the tasks posted before this call, in order. Tasks they post run
  // at the next drain. Returns how many ran.
  size_t drain();
  size_t pending() const { return pending_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::vector<Task> tasks_;
  std::vector<Task> running_;
  std::atomic<size_t> pending_{0};
};

}  // namespace engine
