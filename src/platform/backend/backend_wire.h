// The JSON coding of the backend calls: each request as the fields of its wire body, each call's
// request line as its table row places those fields (path, query, body), and the answers read
// into the client's result types. Each parser checks the whole answer and throws WireError naming
// the first field that is missing or of the wrong type, so a malformed answer becomes one clear
// error instead of a half-filled result.
#pragma once

#include <any>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/any_call.h"
#include "platform/backend/backend_calls.h"

namespace platform::wire {

class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LoginAnswer {
  LoginResult result;
  std::string session_ticket;
};

// ---- Requests ----

// Each request as JSON fields (a new call's request type gets its overload here).
nlohmann::json encode(const NoArguments& request);
nlohmann::json encode(const DeviceLogin& request);
nlohmann::json encode(const CurrencyChange& request);
nlohmann::json encode(const ItemPurchase& request);
nlohmann::json encode(const StatisticNames& request);
nlohmann::json encode(const StatisticUpdates& request);
nlohmann::json encode(const LeaderboardPage& request);
nlohmann::json encode(const DisplayNameChange& request);

// The request of any call as its JSON fields.
nlohmann::json arguments(const AnyCall& call);

// A call as sent. The fields its route names go into the path and the query; a POST carries the
// others as its body.
struct RequestLine {
  std::string path;   // after /v1/{title}: "/leaderboard/top%20ten?start=0&max=20"
  std::string route;  // how reports name it, the path without the query, not encoded: "/leaderboard/top ten"
  std::string body;   // JSON text of a POST; empty for a GET
};
// Throws std::logic_error when the route names a field the arguments lack (a table mistake).
RequestLine request_line(const CallRow& row, const nlohmann::json& arguments);
// The route that reports of `call` name, as in its request line (coding the request only when
// the route has fields to fill in).
std::string report_route(const AnyCall& call);

// ---- Answers ----

LoginAnswer parse_login(const nlohmann::json& answer);
Inventory parse_inventory(const nlohmann::json& answer);
CurrencyResult parse_currency(const nlohmann::json& answer);
std::vector<InventoryItem> parse_purchase(const nlohmann::json& answer);
std::vector<StatisticValue> parse_statistics(const nlohmann::json& answer);
Empty parse_empty(const nlohmann::json& answer);
std::vector<LeaderboardEntry> parse_leaderboard(const nlohmann::json& answer);
Profile parse_profile(const nlohmann::json& answer);
std::string parse_display_name(const nlohmann::json& answer);

// Each call's answer, by its parser above (a new call gets its overload here).
LoginResult parse_answer(LoginWithDevice, const nlohmann::json& answer);
Inventory parse_answer(GetInventory, const nlohmann::json& answer);
CurrencyResult parse_answer(AddCurrency, const nlohmann::json& answer);
CurrencyResult parse_answer(SubtractCurrency, const nlohmann::json& answer);
std::vector<InventoryItem> parse_answer(PurchaseItem, const nlohmann::json& answer);
std::vector<StatisticValue> parse_answer(GetStatistics, const nlohmann::json& answer);
Empty parse_answer(UpdateStatistics, const nlohmann::json& answer);
std::vector<LeaderboardEntry> parse_answer(GetLeaderboard, const nlohmann::json& answer);
Profile parse_answer(GetProfile, const nlohmann::json& answer);
std::string parse_answer(UpdateDisplayName, const nlohmann::json& answer);

// The answer of the call with this row, as a std::any holding its Call::Answer.
std::any parse_answer(const CallRow& row, const nlohmann::json& answer);

// The code and message of an error answer {"error": {"code", "message"}}; false when the body
// is not of that shape.
bool parse_error(const std::string& body, std::string& code, std::string& message);

// Percent-encodes one path segment (a title id or statistic name) for a URL.
std::string encode_path_segment(const std::string& text);

}  // namespace platform::wire
