// A backend client that forwards to another whose answers land in a private inbox queue. Before
// each frame the app hands the answers that have arrived on to the frame's task queue (so they
// still run at frame step 2). Headless runs first wait until every request in flight has its
// answer in the inbox: a backend answer then always arrives in the frame after its request, so
// replays and bots see the same frames on every run, however fast the machine or the backend.
#pragma once

#include <chrono>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/backend_client.h"

namespace app {

class SettledBackendClient : public platform::BackendClient {
 public:
  // `inner` posts its callbacks to `inbox`; they are handed on to `frame_tasks`.
  SettledBackendClient(platform::BackendClient& inner, engine::MainThreadQueue& inbox,
                       engine::MainThreadQueue& frame_tasks)
      : inner_(inner), inbox_(inbox), frame_tasks_(frame_tasks) {}

  // Main thread, between frames. With a wait limit, first waits (at most that long) until every
  // request sent so far has answered. Returns the number of answers handed on.
  size_t hand_on_answers(std::chrono::milliseconds wait_limit = std::chrono::milliseconds{0});
  size_t in_flight() const { return in_flight_; }

  const std::string& title_id() const override { return inner_.title_id(); }
  void set_title_id(std::string title_id) override { inner_.set_title_id(std::move(title_id)); }
  // Counts the call in flight and sends it on with callbacks that re-post the caller's to the
  // frame's task queue when the inbox is handed on.
  void send(platform::AnyCall call) override;

 private:
  platform::BackendClient& inner_;
  engine::MainThreadQueue& inbox_;
  engine::MainThreadQueue& frame_tasks_;
  size_t in_flight_ = 0;
};

}  // namespace app
