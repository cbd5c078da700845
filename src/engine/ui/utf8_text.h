// UTF-8 helpers for editable text: cleaning typed or pasted input, removing the last character
// and counting UTF-16 code units (the unit of input-field limits).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

// Valid UTF-8 without control characters (C0, DEL, C1) and without invalid sequences
// (bad bytes, overlong forms, surrogates, values past U+10FFFF), which are dropped.
std::string clean_single_line(std::string_view text);

// Byte offset at which the last code point of valid UTF-8 starts (0 for empty text).
size_t last_code_point_start(std::string_view text);

// UTF-16 code units of valid UTF-8: code points above U+FFFF count two.
size_t utf16_length(std::string_view text);

// The longest prefix of valid UTF-8 made of whole code points that fits in `units` UTF-16 code units.
std::string_view prefix_within_utf16(std::string_view text, size_t units);

}  // namespace engine::utf8
