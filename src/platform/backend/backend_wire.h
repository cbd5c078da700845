// The JSON shapes of the backend's answers, read into the client's result types. Each parser
// checks the whole answer and throws WireError naming the first field that is missing or of the
// wrong type, so a malformed answer becomes one clear error instead of a half-filled result.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/backend_client.h"

namespace platform::wire {

class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoginAnswer {
  LoginResult result;
  std::string session_ticket;
};

LoginAnswer parse_login(const nlohmann::json& answer);
Inventory parse_inventory(const nlohmann::json& answer);
CurrencyResult parse_currency(const nlohmann::json& answer);
std::vector<InventoryItem> parse_purchase(const nlohmann::json& answer);
std::vector<StatisticValue> parse_statistics(const nlohmann::json& answer);
Empty parse_empty(const nlohmann::json& answer);
std::vector<LeaderboardEntry> parse_leaderboard(const nlohmann::json& answer);
Profile parse_profile(const nlohmann::json& answer);
std::string parse_display_name(const nlohmann::json& answer);

// The code and message of an error answer {"error": {"code", "message"}}; false when the body
// is not of that shape.
bool parse_error(const std::string& body, std::string& code, std::string& message);

// Percent-encodes one path segment (a title id or statistic name) for a URL.
std::string encode_path_segment(const std::string& text);

}  // namespace platform::wire
