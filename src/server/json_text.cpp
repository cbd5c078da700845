// JSON string escaping as RFC 8259 requires: '"', '\' and U+0000 to U+001F.
#include "server/json_text.h"

#include <charconv>

namespace ducktrail::server {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the >= 0x20 test.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the unescaped run before this character: for a"b, i is 1, so "a" goes out, then the
    // escape, and plain_from becomes 2.
    out.append(text, plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(text, plain_from, text.size() - plain_from);
  out.push_back('"');
}

void append_json_number(std::string& out, std::int64_t value) {
  // The longest int64, its minimum, takes 20 characters, so to_chars cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace ducktrail::server
