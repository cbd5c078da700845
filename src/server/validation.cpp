// A small strict UTF-8 decoder; lengths count code units as UTF-16 would, so a character outside
// the Basic Multilingual Plane (most emoji) counts as two.
#include "server/validation.h"

#include <cstdint>

namespace ducktrail::server {
namespace {

bool printable_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Decodes the code point at `text[index]`, advancing `index`; false on invalid UTF-8.
bool decode(std::string_view text, std::size_t& index, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(index);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    ++index;
    return true;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, minimum = 0x80, code_point = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, minimum = 0x800, code_point = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return false;
  }
  if (index + length > text.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(index + i) & 0xc0) != 0x80) return false;
    code_point = (code_point << 6) | (byte(index + i) & 0x3f);
  }
  if (code_point < minimum || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff))
    return false;
  index += length;
  return true;
}

}  // namespace

bool is_valid_device_id(std::string_view device_id) {
  return device_id.size() >= 8 && device_id.size() <= 128 && printable_ascii(device_id);
}

std::optional<std::size_t> utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t index = 0;
  std::uint32_t code_point = 0;
  while (index < utf8.size()) {
    if (!decode(utf8, index, code_point)) return std::nullopt;
    units += code_point >= 0x10000 ? 2 : 1;
  }
  return units;
}

bool is_valid_idempotency_key(std::string_view key) {
  return !key.empty() && key.size() <= 255 && printable_ascii(key);
}

}  // namespace ducktrail::server
