// A plain fixed-size thread pool with a FIFO queue.
#include "server/worker_pool.h"

namespace ducktrail::server {

WorkerPool::WorkerPool(std::size_t threads, Metrics& metrics) : metrics_(metrics) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> task) {
  // Counted before the task is visible to a worker, so its closing can't be counted ahead of its
  // opening.
  metrics_.connection_opened();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without holding mutex_, which the workers need to drain the queue; holding it here
  // would deadlock.
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // An empty queue after the wait means stopping_ is set; while tasks remain, a stopping pool
      // keeps running them.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    metrics_.connection_closed();
  }
}

}  // namespace ducktrail::server
