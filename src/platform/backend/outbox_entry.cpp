// The device digest (SHA-256 of the id under a fixed label), random keys, and the write's record.
#include "platform/backend/outbox_entry.h"

#include "platform/backend/backend_wire.h"
#include "platform/backend/digest.h"

namespace platform {

namespace {

// Prepares a write for the outbox and derives its identifiers as lowercase hex, two digits a byte
// (0x3f gives "3f"). queued_write codes the request first, builds the route from that coded form,
// and draws a fresh key for each call.
std::string hex(const unsigned char* bytes, size_t count) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

}  // namespace

std::string device_digest(const std::string& device_id) {
  const std::string text = "ducktrail outbox device:" + device_id;
  const auto digest = sha256_digest(text);
  // Half of the 32-byte digest is kept, which gives 32 digits. A changed label or length would no
  // longer match the device of writes already journaled.
  return hex(digest.data(), 16);
}

std::string new_idempotency_key() {
  unsigned char bytes[16];
  fill_random_bytes(bytes, sizeof bytes);
  return hex(bytes, sizeof bytes);
}

QueuedWrite queued_write(AnyCall made) {
  QueuedWrite write;
  write.row = made.row;
  write.record.call = made.row->name;
  write.record.request = wire::arguments(made);
  write.route = wire::request_line(*made.row, write.record.request).route;
  write.record.idempotency_key = new_idempotency_key();
  write.succeed = std::move(made.succeed);
  write.fail = std::move(made.fail);
  return write;
}

}  // namespace platform
