// Reads the identifier kept in the page's storage, or makes and keeps a new one.
#include "platform/device/browser_device_id.h"

#include <unistd.h>

#include <random>

#include "platform/browser/browser_storage.h"
#include "platform/platform_log.h"

namespace platform {

namespace {

bool well_formed(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string random_id() {
  unsigned char bytes[16];
  if (getentropy(bytes, sizeof bytes) != 0) {
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
  }
  static const char* digits = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : bytes) {
    id.push_back(digits[byte >> 4]);
    id.push_back(digits[byte & 15]);
  }
  return id;
}

}  // namespace

std::string BrowserDeviceId::device_id() {
  if (!override_id_.empty()) return override_id_;
  if (cached_) return *cached_;
  auto kept = browser_storage_get(kStorageKey);
  if (kept && well_formed(*kept)) {
    cached_ = *kept;
    return *cached_;
  }
  cached_ = random_id();
  if (auto stored = browser_storage_set(kStorageKey, *cached_); !stored) {
    // Still one player for this page's life; the next start is a new one.
    platform_log().warn("device: {}; this player lasts until the page is closed", stored.error().message);
  }
  return *cached_;
}

}  // namespace platform
