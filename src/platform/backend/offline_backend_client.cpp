// Refusals delivered on the main thread, and the writes kept in the outbox for a later start.
#include "platform/backend/offline_backend_client.h"

#include "platform/backend/backend_wire.h"
#include "platform/backend/outbox_entry.h"
#include "platform/platform_log.h"

namespace platform {

// Answers a game that cannot reach a backend: refusals are posted to the task queue, while writes
// go to the outbox if one was opened. A login leaves its device digest behind, and later writes
// need it as their owner. keeping_writes builds the client before it opens the outbox, because the
// outbox is given the client as its transport.
engine::Result<std::unique_ptr<OfflineBackendClient>> OfflineBackendClient::keeping_writes(
    engine::MainThreadQueue& tasks, std::string code, std::string message, OutboxSettings outbox) {
  std::unique_ptr<OfflineBackendClient> client(
      new OfflineBackendClient(tasks, std::move(code), std::move(message)));
  auto opened = WriteOutbox::open(std::move(outbox), *client);
  if (!opened) return opened.error();
  client->outbox_ = std::move(*opened);
  return client;
}

// The outbox was given this object as its transport, so it is destroyed first, while the other
// members and the overrides still exist.
OfflineBackendClient::~OfflineBackendClient() { outbox_.reset(); }

void OfflineBackendClient::refuse(const AnyCall& call, std::string code, std::string message) {
  BackendError refusal{wire::report_route(call), 0, std::move(code), std::move(message)};
  tasks_.post([fail = call.fail, refusal = std::move(refusal)] { fail(refusal); });
}

void OfflineBackendClient::send(AnyCall call) {
  if (call.is<LoginWithDevice>()) device_ = device_digest(call.request_of<LoginWithDevice>().device_id);
  if (!outbox_ || call.row->effect != Effect::write) {
    refuse(call, code_, message_);
    return;
  }
  if (!device_) {
    refuse(call, "not_logged_in", "no login was made yet");
    return;
  }
  QueuedWrite write = queued_write(std::move(call));
  // The account stays empty because no login was answered; the device digest alone says whose
  // write this is.
  write.record.owner = WriteOwner{title_id_, "", *device_};
  platform_log().warn("backend: {} is kept for the next start that reaches a backend ({})", write.route,
                      message_);
  outbox_->add(std::move(write));
}

PendingWrites OfflineBackendClient::pending_writes() const {
  if (!outbox_) return {};
  PendingWrites pending = outbox_->pending();
  pending.retrying = pending.count > 0;  // the backend is away for as long as this game runs
  return pending;
}

void OfflineBackendClient::ended(const QueuedWrite& write, const BackendError& error) {
  tasks_.post([fail = write.fail, error] { fail(error); });
}

}  // namespace platform
