// A backend client for a game that has no backend to reach in this process (the embedded one
// could not start: its database is damaged or refuses the device secret, the disk is full). The
// login and every read are refused at once with the given code and message, naming the call's
// route as the HTTP client does, through the given task queue like a real answer, so the game
// takes its ordinary failure paths.
//
// Writes are what the player earned, so keeping_writes() queues them in the outbox's journal in
// the data folder, for the device of the login (no account is known without a backend): the
// next start of the game that reaches a backend sends them, first, once that device logs in.
// Their callbacks do not run in this process (no answer can come); pending_writes() counts them
// as retrying, so the game shows its saving marker. Made with the plain constructors (tests of
// the game's failure paths) the client refuses writes too.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/main_thread_queue.h"
#include "engine/core/result.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/write_outbox.h"

namespace platform {

class OfflineBackendClient : public BackendClient, private WriteTransport {
 public:
  explicit OfflineBackendClient(engine::MainThreadQueue& tasks)
      : OfflineBackendClient(tasks, "no_backend", "the game runs without a backend client") {}
  OfflineBackendClient(engine::MainThreadQueue& tasks, std::string code, std::string message)
      : tasks_(tasks), code_(std::move(code)), message_(std::move(message)) {}
  // A client that keeps the writes in the journal of `outbox`, or why that journal cannot be used.
  static engine::Result<std::unique_ptr<OfflineBackendClient>> keeping_writes(engine::MainThreadQueue& tasks,
                                                                              std::string code,
                                                                              std::string message,
                                                                              OutboxSettings outbox);
  ~OfflineBackendClient() override;

  const std::string& title_id() const override { return title_id_; }
  void set_title_id(std::string title_id) override { title_id_ = std::move(title_id); }
  void send(AnyCall call) override;
  PendingWrites pending_writes() const override;

 private:
  void refuse(const AnyCall& call, std::string code, std::string message);

  // WriteTransport: no session ever opens, so nothing is tried.
  Attempt attempt(const QueuedWrite&) override { return Attempt{0, "", message_, std::nullopt}; }
  bool renew_session() override { return false; }
  void answered(const QueuedWrite&, const Attempt&) override {}
  void ended(const QueuedWrite& write, const BackendError& error) override;
  void cut() override {}

  engine::MainThreadQueue& tasks_;
  const std::string code_;
  const std::string message_;
  std::string title_id_;
  std::optional<std::string> device_;  // the digest of the last login's device id
  std::unique_ptr<WriteOutbox> outbox_;
};

}  // namespace platform
