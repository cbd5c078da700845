// The page's own storage (localStorage): small texts by key that outlive a reload and belong to
// one browser profile. Reads and writes are synchronous, so a value set is kept once the call
// returns.
#pragma once

#include <optional>
#include <string>

#include "engine/core/result.h"

namespace platform {

// The text stored under `key`; nullopt when none is (or the storage cannot be read).
std::optional<std::string> browser_storage_get(const std::string& key);
// Stores `value` under `key`; the error says why the browser refused (no storage, quota).
engine::Result<> browser_storage_set(const std::string& key, const std::string& value);
engine::Result<> browser_storage_remove(const std::string& key);

}  // namespace platform
