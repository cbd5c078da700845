// Length of a typed display name as the name rule counts it: in UTF-16 code units, so a
// character outside the Basic Multilingual Plane (most emoji) counts twice. The text arrives
// as UTF-8 from the input field; a malformed byte counts as one unit, like the replacement
// character it would be shown as.
#pragma once

#include <cstddef>
#include <string_view>

namespace game {

size_t utf16_length(std::string_view utf8);

}  // namespace game
