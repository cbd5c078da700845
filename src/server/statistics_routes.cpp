// Player statistics (read by name, update with the title's combining rule) and leaderboard
// pages. Every name is checked against the title config before storage is asked.
#include <charconv>
#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/api_error.h"
#include "server/json_text.h"
#include "server/request_body.h"

namespace ducktrail::server {
namespace {

// A decimal query parameter in [minimum, maximum], or `fallback` when absent.
std::int64_t query_integer(const HttpRequest& request, const char* name, std::int64_t fallback,
                           std::int64_t minimum, std::int64_t maximum) {
  // An absent parameter returns the fallback as it stands, without the range check, so each caller
  // must pass one that lies in its own range.
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  std::int64_t value = 0;
  // from_chars skips no leading space and takes no plus sign. It stops at the first character that
  // is no digit, so "20x" gives 20 with `end` short of the text's end, which the next test
  // refuses. A number too large for 64 bits comes back as an error, not a wrapped value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < minimum ||
      value > maximum) {
    throw ApiError(400, "invalid_parameter",
                   std::string(name) + " must be an integer from " + std::to_string(minimum) + " to " +
                       std::to_string(maximum),
                   {{"parameter", name}});
  }
  return value;
}

}  // namespace

// Checks every name first and then asks storage once. An empty "names" list passes the loop
// untouched and reaches storage as an empty vector, which asks for every statistic the account
// has. A named statistic the account has no value for is left out of the answer, not reported as
// 0.
void Api::read_statistics(Call& call) {
  authenticate(call);
  const RequestBody body(call.request.body);
  const auto& list = body.array("names");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Points the error at the exact element: a number in third place is reported as "names[2]".
    const std::string path = "names[" + std::to_string(i) + "]";
    if (!list[i].is_string()) {
      throw ApiError(400, "wrong_type", "field \"" + path + "\" must be a string",
                     {{"field", path}, {"expected", "a string"}});
    }
    const auto name = list[i].get<std::string>();
    if (!config_.statistics.count(name)) {
      throw ApiError(400, "unknown_statistic", "no statistic \"" + name + "\"", {{"name", name}});
    }
    names.push_back(name);
  }
  nlohmann::json values = nlohmann::json::array();
  for (const auto& value : storage_.read_statistics(call.account, names)) {
    values.push_back({{"name", value.name}, {"value", value.value}});
  }
  send_json(call.response, 200, nlohmann::json{{"statistics", values}}.dump());
}

// The whole list is checked before anything is applied, so one bad entry refuses the request with
// nothing written. Updates keep the order of the request, so two for one "sum" statistic, 2 and
// then 3, add 5.
void Api::update_statistics(Call& call) {
  authenticate(call);
  const RequestBody body(call.request.body);
  const auto& list = body.array("updates");
  StatisticsCommand command;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "updates[" + std::to_string(i) + "]";
    if (!list[i].is_object()) {
      throw ApiError(400, "wrong_type", "field \"" + path + "\" must be an object",
                     {{"field", path}, {"expected", "an object"}});
    }
    StatisticChange change;
    change.name = RequestBody::text_of(list[i], "name", path);
    change.value = RequestBody::int32_of(list[i], "value", path, "invalid_value");
    auto found = config_.statistics.find(change.name);
    if (found == config_.statistics.end()) {
      throw ApiError(400, "unknown_statistic", "no statistic \"" + change.name + "\"",
                     {{"name", change.name}});
    }
    // The rule comes from the title config, never from the request, so a client cannot turn a
    // "max" statistic into a "last" one.
    change.combine = found->second;
    command.updates.push_back(std::move(change));
  }
  IdempotencyKey key;
  // Without a key a null pointer is passed on, and the command then runs with no replay
  // protection.
  const bool keyed = idempotency_key(call, "statistics_update", body, key);
  // Turns the result into the answer kept with the key, so a repeat of the request gets the same
  // status and body.
  apply_and_answer(call, command, keyed ? &key : nullptr, [](const CommandResult& result) {
    if (result.refusal != Refusal::none) return refusal_answer(result);
    return StoredAnswer{200, "{}"};
  });
}

// The statistic is part of the path here, so an unknown one is 404, where the two routes above
// answer 400 for a name in the body.
void Api::read_leaderboard(Call& call) {
  authenticate(call);
  const std::string& statistic = call.argument;
  if (!config_.statistics.count(statistic)) {
    throw ApiError(404, "unknown_statistic", "no statistic \"" + statistic + "\"", {{"name", statistic}});
  }
  const std::int64_t start =
      query_integer(call.request, "start", 0, 0, std::numeric_limits<std::int32_t>::max());
  // The bound of 100 limits the page size and also makes the narrowing to int lossless.
  const auto max = static_cast<int>(query_integer(call.request, "max", 20, 1, 100));
  const auto rows = storage_.read_leaderboard_for(call.account, statistic, start, max);
  std::string body;
  // Only an estimate to save reallocations; longer rows still fit, as the string grows.
  body.reserve(32 + rows.size() * 96);
  body += "{\"entries\":[";
  // Counts on from `start`, so with start=40 the rows are numbered 40, 41 and so on. It also tells
  // the first row, which gets no comma before it. With no rows the answer is {"entries":[]}.
  std::int64_t position = start;
  for (const auto& row : rows) {
    if (position != start) body += ',';
    body += "{\"account_id\":\"";
    body += account_ids_.text(row.account_id);
    body += '"';
    // An account without a display name gets no such field, rather than null. The name is a
    // player's own text, so it needs JSON escaping.
    if (row.display_name) {
      body += ",\"display_name\":";
      append_json_string(body, *row.display_name);
    }
    body += ",\"position\":";
    append_json_number(body, position++);
    body += ",\"value\":";
    append_json_number(body, row.value);
    body += '}';
  }
  body += "]}";
  send_json(call.response, 200, body);
}

}  // namespace ducktrail::server
