// Checks of client-supplied identifiers and names, kept apart from the handlers so that the
// rules are stated once: device ids and idempotency keys (display names: display_name_rules.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ducktrail::server {

// 8 to 128 printable ASCII characters (0x20 to 0x7E).
bool is_valid_device_id(std::string_view device_id);

// The number of UTF-16 code units of valid UTF-8 text, or nothing for invalid UTF-8 (overlong
// forms, surrogates, values above U+10FFFF, truncated sequences).
std::optional<std::size_t> utf16_length(std::string_view utf8);

// 1 to 255 printable ASCII characters.
bool is_valid_idempotency_key(std::string_view key);

}  // namespace ducktrail::server
