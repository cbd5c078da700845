// Swap-and-run drain: the lock is held only to swap the list, never while a task runs.
#include "engine/core/main_thread_queue.h"

namespace engine {

void MainThreadQueue::post(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  pending_.store(tasks_.size(), std::memory_order_release);
}

size_t MainThreadQueue::drain() {
  if (pending_.load(std::memory_order_acquire) == 0) return 0;
  {
    std::lock_guard lock(mutex_);
    running_.swap(tasks_);
    pending_.store(0, std::memory_order_release);
  }
  const size_t count = running_.size();
  for (auto& task : running_) task();
  running_.clear();
  return count;
}

}  // namespace engine
