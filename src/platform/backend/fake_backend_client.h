// An in-memory BackendClient for the game's unit tests. It records every request (its kind and
// its arguments, shaped like the wire body) in the order made, and answers nothing on its own:
// the test answers each request later, in any order, with a value or a BackendError, or never.
// An answer is posted to the main-thread queue, so the callback runs at the next frame's step 2,
// exactly as with the HTTP client.
//
//   platform::FakeBackendClient backend(scene.tasks());
//   scene.services().set<platform::BackendClient>(&backend);
//   scene.run_headless_frames(1);                                 // the game sends its login
//   backend.succeed(backend.last("login/device").index, platform::LoginResult{"A1", true});
//   scene.run_headless_frames(1);                                 // the success callback runs
//   EXPECT_EQ(backend.last("currency/add").arguments["amount"], 7);
#pragma once

#include <any>
#include <atomic>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/backend_client.h"

namespace platform {

// Each request is recorded by its call's row of the table (backend_calls.h), so every call of the
// table is faked the same way:
//   kind       the route up to its first parameter: "login/device", "currency/add", "leaderboard"
//   arguments  the request's JSON fields as backend_wire codes them: the body of a POST, e.g.
//              {"currency", "amount"}; {"statistic", "start", "max"} for the leaderboard
struct FakeRequest {
  size_t index = 0;  // position in requests(), the number to answer it by
  std::string kind;
  nlohmann::json arguments = nlohmann::json::object();
  bool answered = false;
  const CallRow* row = nullptr;  // the call's row, e.g. &AddCurrency::row
};

class FakeBackendClient : public BackendClient {
 public:
  explicit FakeBackendClient(engine::MainThreadQueue& tasks) : tasks_(tasks) {}

  // ---- BackendClient ----
  const std::string& title_id() const override { return title_id_; }
  void set_title_id(std::string title_id) override { title_id_ = std::move(title_id); }
  // Records the call; nothing is answered until the test says so.
  void send(AnyCall call) override;
  // The writes not answered yet; `retrying` as set by set_retrying().
  PendingWrites pending_writes() const override;
  // What pending_writes() says of the oldest write, as the HTTP client says it while the backend
  // is away.
  void set_retrying(bool retrying) { retrying_ = retrying; }

  // ---- Inspecting what was sent ----
  // Every request made so far, answered or not, in the order made.
  const std::vector<FakeRequest>& requests() const { return requests_; }
  // The kinds of all requests in order, e.g. {"login/device", "statistics/get", ...}.
  std::vector<std::string> kinds() const;
  size_t count(const std::string& kind) const;
  // The latest request of this kind; throws std::out_of_range when there is none.
  const FakeRequest& last(const std::string& kind) const;
  // Indices of the requests not answered yet, of one kind or (empty kind) of every kind.
  std::vector<size_t> pending(const std::string& kind = "") const;

  // ---- Answering ----
  // Each request is answered at most once; answering one twice, an index that does not exist,
  // or a value of another type than its call's Answer (backend_calls.h) throws std::logic_error
  // naming the request and its call (a test bug).
  template <class T>
  void succeed(size_t index, T value) {
    FakeRequest& request = take(index);
    const AnyCall& call = calls_[index];
    if (call.answer_type != typeid(T)) {
      throw std::logic_error("fake backend: request " + std::to_string(index) + " (" + request.kind + ", " +
                             call.row->name + ") does not answer with this value type");
    }
    mark_answered(request);
    tasks_.post([succeed = call.succeed, answer = std::any(std::move(value))] { succeed(answer); });
  }
  void succeed(size_t index, const char* text) { succeed(index, std::string(text)); }
  // For requests without a result value (statistics/update).
  void succeed(size_t index) { succeed(index, Empty{}); }
  // An empty route is filled with the request's route ("/" + kind).
  void fail(size_t index, BackendError error);
  // Shorthand: an answer with HTTP status 400 and this code and message.
  void fail(size_t index, const std::string& code, const std::string& message);
  // Fails the request as a transport failure would: status 0, code "network_error".
  void fail_network(size_t index, const std::string& what = "connection refused");

 private:
  FakeRequest& take(size_t index);
  void mark_answered(FakeRequest& request);

  engine::MainThreadQueue& tasks_;
  std::string title_id_;
  std::vector<FakeRequest> requests_;
  std::vector<AnyCall> calls_;  // each request's call with its callbacks, by index
  // pending_writes() may be asked on another thread than the one answering (the app's settled
  // client asks while a test's thread answers), so what it reads is kept apart.
  std::atomic<size_t> unanswered_writes_{0};
  std::atomic<bool> retrying_{false};
};

}  // namespace platform
