// The in-memory backend client of the game's unit tests: records requests, answers on demand.
#include "platform/backend/fake_backend_client.h"

#include "platform/backend/backend_wire.h"

namespace platform {

// The index is the size of requests_ before the push, and calls_ grows by one in the same call, so
// an index finds a request and its callbacks alike.
void FakeBackendClient::send(AnyCall call) {
  const CallRow& row = *call.row;
  requests_.push_back(FakeRequest{requests_.size(), route_stem(row), wire::arguments(call), false, &row});
  // Moved last, once the arguments have been read from it; `row` refers to the table's row, not
  // into `call`, so it stays usable below.
  calls_.push_back(std::move(call));
  if (row.effect == Effect::write) ++unanswered_writes_;
}

PendingWrites FakeBackendClient::pending_writes() const {
  PendingWrites pending;
  pending.count = unanswered_writes_;
  // Tests the count already copied, not the atomic again, so an answer from another thread in
  // between cannot yield retrying with zero writes.
  pending.retrying = retrying_ && pending.count > 0;
  return pending;
}

// Call once per request, after take() has let it through: the counter is unsigned and a second
// decrement could wrap it.
void FakeBackendClient::mark_answered(FakeRequest& request) {
  request.answered = true;
  if (request.row->effect == Effect::write) --unanswered_writes_;
}

std::vector<std::string> FakeBackendClient::kinds() const {
  std::vector<std::string> out;
  out.reserve(requests_.size());
  for (const auto& request : requests_) out.push_back(request.kind);
  return out;
}

size_t FakeBackendClient::count(const std::string& kind) const {
  size_t n = 0;
  for (const auto& request : requests_) n += request.kind == kind ? 1 : 0;
  return n;
}

// Searches from the newest back. The reference points into requests_, so a later send() may
// invalidate it.
const FakeRequest& FakeBackendClient::last(const std::string& kind) const {
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->kind == kind) return *it;
  }
  throw std::out_of_range("fake backend: no \"" + kind + "\" request was made");
}

std::vector<size_t> FakeBackendClient::pending(const std::string& kind) const {
  std::vector<size_t> out;
  for (const auto& request : requests_) {
    if (!request.answered && (kind.empty() || request.kind == kind)) out.push_back(request.index);
  }
  return out;
}

// Only checks and changes nothing, so succeed() can still reject a wrong value type and leave the
// request open.
FakeRequest& FakeBackendClient::take(size_t index) {
  if (index >= requests_.size()) {
    throw std::logic_error("fake backend: there is no request " + std::to_string(index) + " (" +
                           std::to_string(requests_.size()) + " made)");
  }
  FakeRequest& request = requests_[index];
  if (request.answered) {
    throw std::logic_error("fake backend: request " + std::to_string(index) + " (" + request.kind +
                           ") was already answered");
  }
  return request;
}

void FakeBackendClient::fail(size_t index, BackendError error) {
  FakeRequest& request = take(index);
  if (error.route.empty()) error.route = "/" + request.kind;
  mark_answered(request);
  // The callback is copied into the task because calls_ may reallocate before the queue runs it.
  tasks_.post([fail = calls_[index].fail, error = std::move(error)] { fail(error); });
}

void FakeBackendClient::fail(size_t index, const std::string& code, const std::string& message) {
  // The empty route lets the overload above fill it in from the kind.
  fail(index, BackendError{"", 400, code, message});
}

void FakeBackendClient::fail_network(size_t index, const std::string& what) {
  // Status 0 with this code matches what the HTTP client's error_of() builds for a reply that
  // never came.
  fail(index, BackendError{"", 0, "network_error", what});
}

}  // namespace platform
