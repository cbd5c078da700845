// The HTTP server's worker threads. cpp-httplib hands each accepted connection to this queue as
// one task that serves the connection until it closes, so the pool size bounds the number of
// connections served at once. Counts open connections (queued or being served) for /metrics.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/metrics.h"

namespace ducktrail::server {

class WorkerPool final : public httplib::TaskQueue {
 public:
  WorkerPool(std::size_t threads, Metrics& metrics);
  ~WorkerPool() override;

  void enqueue(std::function<void()> task) override;
  void shutdown() override;  // runs the tasks already queued, then joins the threads

 private:
  void work();

  Metrics& metrics_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ducktrail::server
