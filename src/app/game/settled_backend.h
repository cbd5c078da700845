// A backend client that forwards to another whose answers land in a private inbox queue. Before
// each frame the app hands the answers that have arrived on to the frame's task queue (so they
// still run at frame step 2). Headless runs first wait until every request in flight has its
// answer in the inbox: a backend answer then always arrives in the frame after its request, so
// replays and bots see the same frames on every run, however fast the machine or the backend.
// A wait has a limit: when it passes, or as soon as the client says the backend is away (its
// login or oldest write failed and waits for another try: the writes wait in the outbox), the
// requests still unanswered are late; one warning names them, frames go on without waiting for
// them again, and a late answer that arrives after all is named by a warning of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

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
  // request sent so far that is not late yet has answered. Returns the number of answers handed on.
  size_t hand_on_answers(std::chrono::milliseconds wait_limit = std::chrono::milliseconds{0});
  // Requests without their answer handed on yet, late ones included.
  size_t in_flight() const { return waiting_.size(); }
  size_t late() const { return waiting_.size() - awaited_; }

  const std::string& title_id() const override { return inner_.title_id(); }
  void set_title_id(std::string title_id) override { inner_.set_title_id(std::move(title_id)); }
  // Counts the call in flight and sends it on with callbacks that re-post the caller's to the
  // frame's task queue when the inbox is handed on.
  void send(platform::AnyCall call) override;
  platform::PendingWrites pending_writes() const override { return inner_.pending_writes(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    std::string request;  // "add_currency (/currency/add)"
    Clock::time_point sent;
    bool late = false;
  };
  void answered(uint64_t id);
  // `waited`: the wait limit that passed; none when the backend was found away.
  void declare_late(std::optional<std::chrono::milliseconds> waited);

  platform::BackendClient& inner_;
  engine::MainThreadQueue& inbox_;
  engine::MainThreadQueue& frame_tasks_;
  std::map<uint64_t, Waiting> waiting_;  // by the order they were sent
  size_t awaited_ = 0;                   // those not late
  uint64_t next_id_ = 0;
};

}  // namespace app
