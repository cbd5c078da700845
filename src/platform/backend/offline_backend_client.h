// A backend client that refuses every request: what the game talks to when there is no backend
// to reach (none installed, or the embedded one could not start; code "no_backend"), or when the
// backend's address cannot be used (code "network_error" with the reason, as the HTTP client
// would report it). Each refusal names the call's route, as the HTTP client does, and arrives
// through the given task queue like a real answer, so the game takes its ordinary failure paths
// (nothing is sent, nothing crashes).
#pragma once

#include <string>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/backend_client.h"

namespace platform {

class OfflineBackendClient : public BackendClient {
 public:
  explicit OfflineBackendClient(engine::MainThreadQueue& tasks)
      : OfflineBackendClient(tasks, "no_backend", "the game runs without a backend client") {}
  OfflineBackendClient(engine::MainThreadQueue& tasks, std::string code, std::string message)
      : tasks_(tasks), code_(std::move(code)), message_(std::move(message)) {}

  const std::string& title_id() const override { return title_id_; }
  void set_title_id(std::string title_id) override { title_id_ = std::move(title_id); }
  void send(AnyCall call) override;
  // Every write is refused at once: none is ever held.
  PendingWrites pending_writes() const override { return {}; }

 private:
  engine::MainThreadQueue& tasks_;
  const std::string code_;
  const std::string message_;
  std::string title_id_;
};

}  // namespace platform
