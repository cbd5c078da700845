// The device digest (SHA-256 of the id under a fixed label), random keys, and the write's record.
#include "platform/backend/outbox_entry.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <random>

#include "platform/backend/backend_wire.h"

namespace platform {

namespace {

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
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  return hex(digest, std::min(16u, length));
}

std::string new_idempotency_key() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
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
