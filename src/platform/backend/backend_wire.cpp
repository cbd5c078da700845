// Coding requests as JSON fields and placing them by the call's route; reading the backend's
// JSON answers into result types, strictly: a missing or mistyped field throws WireError with
// the field's path.
#include "platform/backend/backend_wire.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace platform::wire {

namespace {

using nlohmann::json;

// The base of the strict readers below. `where` is the path of the object itself, so a missing
// field of the third item reads "answer.items[2].item_id is missing". The reference points into
// the parsed answer and is good only while that answer lives.
const json& member(const json& object, const char* name, const std::string& where) {
  if (!object.is_object()) throw WireError(where + " is not an object");
  auto found = object.find(name);
  if (found == object.end()) throw WireError(where + "." + name + " is missing");
  return *found;
}

std::string text(const json& object, const char* name, const std::string& where) {
  const json& value = member(object, name, where);
  if (!value.is_string()) throw WireError(where + "." + name + " is not a string");
  return value.get<std::string>();
}

// Reads through 64 bits so that a value such as 3000000000 fails the range check instead of being
// cut down to a wrong balance. A number written as 5.0 parses as a float and is refused too.
int32_t int32(const json& object, const char* name, const std::string& where) {
  const json& value = member(object, name, where);
  if (!value.is_number_integer()) throw WireError(where + "." + name + " is not an integer");
  const auto wide = value.get<int64_t>();
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
    throw WireError(where + "." + name + " does not fit 32 bits");
  }
  return static_cast<int32_t>(wide);
}

bool boolean(const json& object, const char* name, const std::string& where) {
  const json& value = member(object, name, where);
  if (!value.is_boolean()) throw WireError(where + "." + name + " is not a boolean");
  return value.get<bool>();
}

// An optional text field: absent or null means none.
std::optional<std::string> optional_text(const json& object, const char* name, const std::string& where) {
  // find() on a value that is not an object gives end(), which would read as "none". Both parsers
  // that use this read the required account_id first, so such a value has already thrown by then.
  auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw WireError(where + "." + name + " is not a string");
  return found->get<std::string>();
}

const json& array(const json& object, const char* name, const std::string& where) {
  const json& value = member(object, name, where);
  if (!value.is_array()) throw WireError(where + "." + name + " is not an array");
  return value;
}

// Shared by the inventory and the purchase answers. The index goes into the path, so an error
// names the very item that is malformed; an empty list gives an empty vector.
std::vector<InventoryItem> items(const json& list, const std::string& where) {
  std::vector<InventoryItem> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    // Braced initialisers are evaluated left to right, so when several fields are bad the error
    // names the first of them in this order.
    out.push_back({text(list[i], "item_id", at), text(list[i], "instance_id", at),
                   text(list[i], "catalog_version", at)});
  }
  return out;
}

// The text a field stands for in a path or query: a string as it is, anything else as JSON.
std::string field_text(const json& value) {
  // dump() would put quotes around a string, which must not end up in a URL; the number 20 becomes
  // plain 20 either way.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

// ---- Requests ----

json encode(const NoArguments&) { return json::object(); }

// The keys in these overloads serve twice: they are the fields of a POST body and the names that a
// row's route refers to. Renaming one means changing the route that uses it, or request_line
// throws.
json encode(const DeviceLogin& request) {
  return {{"device_id", request.device_id}, {"create_account", request.create_account}};
}

json encode(const CurrencyChange& request) {
  return {{"currency", request.currency}, {"amount", request.amount}};
}

json encode(const ItemPurchase& request) {
  return {{"catalog_version", request.catalog_version},
          {"item_id", request.item_id},
          {"price", request.price},
          {"currency", request.currency}};
}

json encode(const StatisticNames& request) { return {{"names", request.names}}; }

json encode(const StatisticUpdates& request) {
  // Started as an explicit array so that a request without updates is sent as [] and not as null.
  json list = json::array();
  for (const auto& update : request.updates) list.push_back({{"name", update.name}, {"value", update.value}});
  return {{"updates", list}};
}

json encode(const LeaderboardPage& request) {
  return {{"statistic", request.statistic}, {"start", request.start}, {"max", request.max}};
}

json encode(const DisplayNameChange& request) { return {{"display_name", request.display_name}}; }

// The shortcut avoids coding the request for a plain route. A route with only a query still goes
// through request_line, which leaves the query out of the reported route.
std::string report_route(const AnyCall& call) {
  const std::string route(call.row->route);
  if (route.find_first_of("{?") == std::string::npos) return "/" + route;  // nothing to fill in
  return request_line(*call.row, arguments(call)).route;
}

json arguments(const AnyCall& call) {
  json fields;
  // with_call_of hands the lambda a value of the row's call type; just its type matters, to pick
  // the request type and with it the encode overload. A row outside the table leaves `fields`
  // null, hence the check after it.
  const bool found = with_call_of(*call.row, [&](auto type) {
    using Call = decltype(type);
    fields = encode(call.request_of<Call>());
  });
  if (!found)
    throw std::logic_error(std::string("backend call ") + call.row->name + " is not in the call table");
  return fields;
}

// Fills in a row's route. With the route "leaderboard/{statistic}?start&max" and the fields "top
// ten", 0 and 20, the path becomes "/leaderboard/top%20ten?start=0&max=20" and the reported route
// "/leaderboard/top ten". Both start with "/" because the rows' routes are written without it.
RequestLine request_line(const CallRow& row, const json& arguments) {
  std::vector<std::string> placed;
  // Looks a field up and notes its name in `placed`, which is how the body below knows what to
  // leave out. The returned reference points into `arguments`.
  auto field = [&](const std::string& name) -> const json& {
    const auto value = arguments.find(name);
    if (value == arguments.end()) {
      throw std::logic_error(std::string("backend call ") + row.name + ": its route names \"" + name +
                             "\", which its request does not have");
    }
    placed.push_back(name);
    return *value;
  };
  const std::string route(row.route);
  // Without a "?" find gives npos, which min turns into the route's length: the path is then the
  // whole route and the query loop does not run.
  const size_t query_start = std::min(route.find('?'), route.size());
  const std::string path = route.substr(0, query_start);
  RequestLine line{"/", "/", ""};
  // The path, each "{field}" filled in: percent-encoded on the wire, as it is in reports.
  size_t at = 0;
  // `at` is the end of what has been copied so far. Each round copies the literal text up to the
  // brace, then the value, and moves `at` past the closing brace; the rest of the path follows
  // after the loop.
  for (size_t open = path.find('{'); open != std::string::npos; open = path.find('{', at)) {
    const size_t close = path.find('}', open);
    const std::string value = field_text(field(path.substr(open + 1, close - open - 1)));
    line.path += path.substr(at, open - at) + encode_path_segment(value);
    line.route += path.substr(at, open - at) + value;
    at = close + 1;
  }
  line.path += path.substr(at);
  line.route += path.substr(at);
  // The query: "name=value" for each listed field, in the row's order.
  for (size_t start = query_start; start < route.size();) {
    // `start` stands on the separator itself, "?" for the first field and "&" for later ones, so
    // searching from start + 1 finds the next one and route[start] copies the right character into
    // the path.
    const size_t end = std::min(route.find('&', start + 1), route.size());
    const std::string name = route.substr(start + 1, end - start - 1);
    line.path += route[start] + name + "=" + encode_path_segment(field_text(field(name)));
    start = end;
  }
  // A POST without arguments still carries the body {}. A GET leaves the body empty, so fields its
  // route does not name are not sent.
  if (row.method == Method::post && placed.empty()) {
    line.body = arguments.dump();
  } else if (row.method == Method::post) {
    // Copied because the caller's arguments must stay whole. If the route took "currency" from
    // {"currency", "amount"}, just "amount" remains in the body.
    json body = arguments;
    for (const std::string& name : placed) body.erase(name);
    line.body = body.dump();
  }
  return line;
}

// ---- Answers ----

LoginAnswer parse_login(const json& answer) {
  LoginAnswer out;
  out.result.account_id = text(answer, "account_id", "answer");
  out.result.newly_created = boolean(answer, "newly_created", "answer");
  out.session_ticket = text(answer, "session_ticket", "answer");
  // The browser client takes an empty ticket to mean that there is no session, so a login answered
  // with one has to count as malformed.
  if (out.session_ticket.empty()) throw WireError("answer.session_ticket is empty");
  return out;
}

Inventory parse_inventory(const json& answer) {
  Inventory out;
  out.items = items(array(answer, "items", "answer"), "answer.items");
  const json& balances = member(answer, "balances", "answer");
  if (!balances.is_object()) throw WireError("answer.balances is not an object");
  for (const auto& [code, value] : balances.items()) {
    // Read again by its key instead of from `value`, so that the balance gets the same type and
    // range checks and an error path such as "answer.balances.CO".
    out.balances[code] = int32(balances, code.c_str(), "answer.balances");
  }
  return out;
}

CurrencyResult parse_currency(const json& answer) {
  return {text(answer, "currency", "answer"), int32(answer, "balance", "answer")};
}

std::vector<InventoryItem> parse_purchase(const json& answer) {
  return items(array(answer, "items", "answer"), "answer.items");
}

std::vector<StatisticValue> parse_statistics(const json& answer) {
  const json& list = array(answer, "statistics", "answer");
  std::vector<StatisticValue> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = "answer.statistics[" + std::to_string(i) + "]";
    out.push_back({text(list[i], "name", at), int32(list[i], "value", at)});
  }
  return out;
}

Empty parse_empty(const json& answer) {
  // Fields in the object are ignored, so the backend may add some, but a list or a bare value is
  // still refused.
  if (!answer.is_object()) throw WireError("answer is not an object");
  return {};
}

std::vector<LeaderboardEntry> parse_leaderboard(const json& answer) {
  const json& list = array(answer, "entries", "answer");
  std::vector<LeaderboardEntry> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = "answer.entries[" + std::to_string(i) + "]";
    out.push_back({text(list[i], "account_id", at), optional_text(list[i], "display_name", at),
                   int32(list[i], "position", at), int32(list[i], "value", at)});
  }
  return out;
}

Profile parse_profile(const json& answer) {
  return {text(answer, "account_id", "answer"), optional_text(answer, "display_name", "answer")};
}

std::string parse_display_name(const json& answer) { return text(answer, "display_name", "answer"); }

// The first parameter of these overloads carries no data; its type selects the parser. This one
// drops the session ticket, so code that opens a session has to use parse_login itself.
LoginResult parse_answer(LoginWithDevice, const json& answer) { return parse_login(answer).result; }
Inventory parse_answer(GetInventory, const json& answer) { return parse_inventory(answer); }
CurrencyResult parse_answer(AddCurrency, const json& answer) { return parse_currency(answer); }
CurrencyResult parse_answer(SubtractCurrency, const json& answer) { return parse_currency(answer); }
std::vector<InventoryItem> parse_answer(PurchaseItem, const json& answer) { return parse_purchase(answer); }
std::vector<StatisticValue> parse_answer(GetStatistics, const json& answer) {
  return parse_statistics(answer);
}
Empty parse_answer(UpdateStatistics, const json& answer) { return parse_empty(answer); }
std::vector<LeaderboardEntry> parse_answer(GetLeaderboard, const json& answer) {
  return parse_leaderboard(answer);
}
Profile parse_answer(GetProfile, const json& answer) { return parse_profile(answer); }
std::string parse_answer(UpdateDisplayName, const json& answer) { return parse_display_name(answer); }

// The std::any holds exactly the type the chosen overload returns, so whoever unpacks it must ask
// for that type. A WireError from the parser passes through to the caller.
std::any parse_answer(const CallRow& row, const json& answer) {
  std::any value;
  const bool found = with_call_of(row, [&](auto call) { value = parse_answer(call, answer); });
  if (!found) throw std::logic_error(std::string("backend call ") + row.name + " is not in the call table");
  return value;
}

bool parse_error(const std::string& body, std::string& code, std::string& message) {
  // Parsed without exceptions, since an error body may be anything, such as a proxy's HTML page.
  // The code is required, a missing message becomes "", and both outputs stay untouched when the
  // result is false.
  const json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return false;
  auto error = parsed.find("error");
  if (error == parsed.end() || !error->is_object()) return false;
  auto found_code = error->find("code");
  if (found_code == error->end() || !found_code->is_string()) return false;
  code = found_code->get<std::string>();
  auto found_message = error->find("message");
  message =
      found_message != error->end() && found_message->is_string() ? found_message->get<std::string>() : "";
  return true;
}

std::string encode_path_segment(const std::string& text) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up print as two digits: "é" in UTF-8 becomes "%C3%A9". A "/"
  // inside a value becomes "%2F" and cannot start a new path segment.
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      // Room for "%", two hex digits and the terminating zero.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace platform::wire
