// Writing JSON answers by hand on the hot routes (leaderboard, inventory, wallet, login), where
// building a tree of nlohmann values for a few fields costs more than the query behind them.
// Only strings need care: quotes, backslashes and control characters are escaped; the text is
// already valid UTF-8 (names are checked when stored, ids come from the title config).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ducktrail::server {

// Appends `text` as a JSON string literal, quotes included.
void append_json_string(std::string& out, std::string_view text);
void append_json_number(std::string& out, std::int64_t value);

}  // namespace ducktrail::server
