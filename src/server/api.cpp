// Routing and the steps every route shares. Request log lines and metrics are written once per
// answer, on the thread that answered, with the route name and account that routing and the
// handler found. Never logged: device ids, tickets, the secret, request bodies.
#include "server/api.h"

#include <cinttypes>
#include <cstdio>

#include "server/account_id_codec.h"
#include "server/api_error.h"
#include "server/crypto.h"
#include "server/request_body.h"
#include "server/validation.h"
#include "server/wall_clock.h"

namespace ducktrail::server {
namespace {

// Matches `rest` (the path after /v1/{title}/) against a route path, taking the argument of a
// trailing '*': one non-empty segment without '/'.
bool path_matches(const char* pattern, const std::string& rest, std::string& argument) {
  const std::string text(pattern);
  if (!text.empty() && text.back() == '*') {
    const std::string prefix = text.substr(0, text.size() - 1);
    if (rest.size() <= prefix.size() || rest.compare(0, prefix.size(), prefix) != 0) return false;
    argument = rest.substr(prefix.size());
    return argument.find('/') == std::string::npos;
  }
  return rest == text;
}

}  // namespace

// ---- Wire helpers ----

std::string hex_id_text(std::int64_t id) {
  // Sixteen digits and the terminating NUL. 255 becomes 00000000000000FF; the fixed width is what
  // lets parse_session_ticket cut a ticket at position 16.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIX64, static_cast<std::uint64_t>(id));
  return text;
}

bool parse_hex_id(std::string_view text, std::int64_t& account) {
  std::uint64_t value = 0;
  if (!parse_hex64(text, value)) return false;
  account = static_cast<AccountId>(value);
  // A value with the top bit set turns negative in the signed type, so FFFFFFFFFFFFFFFF becomes -1
  // and is refused, as is zero. `account` is overwritten even then, so callers must go by the
  // return value.
  return account > 0;
}

std::string session_ticket_text(SessionId id, const std::string& secret) { return hex_id_text(id) + secret; }

// `secret` becomes a view into the caller's ticket text and must not outlive it. It stays in hex:
// from_hex only checks the digits and its decoded bytes are dropped, while authenticate() hashes
// the text itself, so the case of the letters matters.
bool parse_session_ticket(std::string_view ticket, SessionId& id, std::string_view& secret) {
  if (ticket.size() != 16 + 64 || !parse_hex_id(ticket.substr(0, 16), id)) return false;
  secret = ticket.substr(16);
  std::string bytes;
  return from_hex(secret, bytes);
}

void send_json(HttpResponse& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/json");
}

StoredAnswer refusal_answer(const CommandResult& result) {
  switch (result.refusal) {
    case Refusal::insufficient_funds:
      return {409, error_body("insufficient_funds", "the balance of " + result.refused_name + " is too low",
                              {{"currency", result.refused_name}})};
    case Refusal::balance_overflow:
      return {409, error_body("balance_overflow", "the balance of " + result.refused_name + " would overflow",
                              {{"currency", result.refused_name}})};
    case Refusal::statistic_overflow:
      return {409,
              error_body("statistic_overflow", "the statistic " + result.refused_name + " would overflow",
                         {{"name", result.refused_name}})};
    case Refusal::account_not_found:
      return {404, error_body("account_not_found", "no such account")};
    case Refusal::display_name_taken:
      return {409, error_body("display_name_taken",
                              "the display name " + result.refused_name +
                                  " is taken: another player has it, or one that "
                                  "differs from it only in case",
                              {{"display_name", result.refused_name}})};
    // A command that was not refused has no refusal to render, so it leaves the switch for the 500
    // below.
    case Refusal::none:
      break;
  }
  return {500, error_body("internal_error", "unexpected result")};
}

// ---- Routing ----

Api::Api(const TitleConfig& config, Storage& storage, Metrics& metrics, ApiSettings settings,
         std::shared_ptr<spdlog::logger> logger)
    : config_(config),
      storage_(storage),
      metrics_(metrics),
      settings_(std::move(settings)),
      account_ids_(settings_.secret),
      login_limits_(settings_.login_limits),
      logger_(std::move(logger)) {}

// Built once, on the first call, even when several threads arrive together. dispatch() walks the
// list in order and takes the first entry whose path and method both fit; run() then calls that
// entry's member pointer on this object.
const std::vector<Api::Route>& Api::routes() {
  static const std::vector<Route> list = {
      {"POST", "login/device", "login_device", &Api::login_device},
      {"GET", "inventory", "inventory", &Api::read_inventory},
      {"POST", "currency/add", "currency_add", &Api::add_currency},
      {"POST", "currency/subtract", "currency_subtract", &Api::subtract_currency},
      {"POST", "purchase", "purchase", &Api::purchase},
      {"POST", "statistics/get", "statistics_get", &Api::read_statistics},
      {"POST", "statistics/update", "statistics_update", &Api::update_statistics},
      {"GET", "leaderboard/*", "leaderboard", &Api::read_leaderboard},
      {"GET", "profile", "profile", &Api::read_profile},
      {"POST", "profile/display-name", "display_name", &Api::change_display_name},
  };
  return list;
}

// Decides by path alone, so a POST to /metrics is also true here and gets its 405 from dispatch().
// The two paths must stay the same as those dispatch() tests first.
bool Api::answers_at_once(const HttpRequest& request) const {
  return request.path == "/healthz" || request.path == "/metrics";
}

// The last net. run() already answers standard exceptions thrown by handlers, so this one is for
// routing, the health and metrics branch, and throws of other types. The trace lives outside the
// try so that a route already found still reaches the error line, the log line and the metrics.
void Api::handle(const HttpRequest& request, HttpResponse& response) {
  Trace trace;
  try {
    dispatch(request, response, trace);
  } catch (const std::exception& exception) {
    logger_->error("unhandled exception in {}: {}", trace.route, exception.what());
    // A fresh response drops headers and content set before the throw, so nothing half-written
    // goes out with the 500.
    response = HttpResponse{};
    send_json(response, 500, error_body("internal_error", "the server failed to answer"));
  } catch (...) {
    logger_->error("unhandled exception in {}", trace.route);
    response = HttpResponse{};
    send_json(response, 500, error_body("internal_error", "the server failed to answer"));
  }
  log_answer(request, response, trace);
}

// No routing took place for such a request, so the default trace records it under route "-" and
// account "-".
void Api::refused(const HttpRequest& request, const HttpResponse& response) {
  log_answer(request, response, Trace{});
}

void Api::log_answer(const HttpRequest& request, const HttpResponse& response, const Trace& trace) {
  const auto now = std::chrono::steady_clock::now();
  // A request without a receive time (a default time point) counts as taking 0 seconds;
  // subtracting the default would give the clock's whole reading instead.
  const auto started =
      request.received_at == std::chrono::steady_clock::time_point{} ? now : request.received_at;
  const double seconds = std::chrono::duration<double>(now - started).count();
  metrics_.record(trace.route, response.status, seconds);
  // Metrics are recorded above whatever the log level; this check only spares encoding the account
  // id for a line that would be dropped.
  if (logger_->should_log(spdlog::level::info)) {
    logger_->info("{} {} {} {:.3f}ms account={}", request.method, trace.route, response.status,
                  seconds * 1000.0, trace.account ? account_ids_.text(trace.account) : std::string("-"));
  }
}

void Api::dispatch(const HttpRequest& request, HttpResponse& response, Trace& trace) {
  const std::string& path = request.path;
  if (path == "/healthz" || path == "/metrics") {
    trace.route = path == "/healthz" ? "healthz" : "metrics";
    if (request.method != "GET") {
      response.set_header("Allow", "GET");
      send_json(response, 405, error_body("method_not_allowed", "use GET"));
    } else if (path == "/healthz") {
      // A load balancer takes an instance whose database is gone out of its rotation.
      if (storage_.reachable()) {
        send_json(response, 200, R"({"status":"ok"})");
      } else {
        send_json(response, 503, R"({"status":"unavailable","database":"unreachable"})");
      }
    } else {
      response.status = 200;
      response.set_content(metrics_.render(), "text/plain; version=0.0.4");
    }
    return;
  }

  static const std::string prefix = "/v1/";
  // For /v1/duck/inventory the search starts at 4 and finds 8, giving title "duck" and rest
  // "inventory". A path shorter than the prefix finds nothing and gets the 404 before any substr.
  const auto title_end = path.find('/', prefix.size());
  if (path.compare(0, prefix.size(), prefix) != 0 || title_end == std::string::npos) {
    send_json(response, 404, error_body("unknown_route", "no such route", {{"path", path}}));
    return;
  }
  const std::string title = path.substr(prefix.size(), title_end - prefix.size());
  const std::string rest = path.substr(title_end + 1);

  const Route* found = nullptr;
  std::string allowed;
  std::string argument;
  for (const auto& route : routes()) {
    std::string candidate_argument;
    if (!path_matches(route.path, rest, candidate_argument)) continue;
    if (request.method == route.method) {
      found = &route;
      argument = candidate_argument;
      break;
    }
    // The path fits but the method does not, so keep looking: a later entry may serve the same
    // path. Two such entries would give "GET, POST". After the loop, a non-empty list is what
    // tells a 405 from a 404.
    allowed += allowed.empty() ? route.method : std::string(", ") + route.method;
  }
  if (!found) {
    if (!allowed.empty()) {
      response.set_header("Allow", allowed);
      send_json(response, 405, error_body("method_not_allowed", "use " + allowed, {{"allowed", allowed}}));
    } else {
      send_json(response, 404, error_body("unknown_route", "no such route", {{"path", path}}));
    }
    return;
  }
  // Set before the title check, so a request for another title is still logged and counted under
  // the route it matched.
  trace.route = found->name;
  if (title != config_.title_id) {
    send_json(response, 404,
              error_body("unknown_title", "this server does not serve that title", {{"title", title}}));
    return;
  }
  Call call{request, response, argument};
  run(*found, call, trace);
}

// The order of the catches matters: ApiError derives from std::runtime_error, so an earlier
// std::exception clause would turn refusals into 500s. Headers a handler set before throwing are
// kept here, unlike in handle(). The text of unexpected failures goes to the log, while the client
// gets a fixed message.
void Api::run(const Route& route, Call& call, Trace& trace) {
  try {
    (this->*route.handler)(call);
  } catch (const ApiError& error) {
    if (error.status() == 401) call.response.set_header("WWW-Authenticate", "Bearer");
    send_json(call.response, error.status(), error_body(error));
  } catch (const StorageFailure& failure) {
    logger_->error("storage failure in {}: {}", route.name, failure.what());
    send_json(call.response, 503,
              error_body("storage_unavailable", "the request could not be stored; try again"));
  } catch (const std::exception& exception) {
    logger_->error("failure in {}: {}", route.name, exception.what());
    send_json(call.response, 500, error_body("internal_error", "the server failed to answer"));
  }
  trace.account = call.account;  // once authenticated, the line names the account whatever happened
}

// ---- Shared steps ----

void Api::authenticate(Call& call) {
  const std::string header = call.request.get_header_value("Authorization");
  if (header.empty())
    throw ApiError(401, "missing_ticket", "this call needs a session ticket (Authorization: Bearer)");
  static const std::string scheme = "Bearer ";
  SessionId id = 0;
  std::string_view secret;
  // `secret` will point into `header`, which must stay alive until the hash below is taken. A
  // header shorter than the scheme compares unequal, and the || then skips the substr that could
  // throw.
  if (header.compare(0, scheme.size(), scheme) != 0 ||
      !parse_session_ticket(std::string_view(header).substr(scheme.size()), id, secret)) {
    throw ApiError(401, "invalid_ticket", "the session ticket is not valid");
  }
  // The lookup takes the hash of the secret, not the secret. Malformed and unknown tickets get the
  // same answer; only a ticket whose session was found can be reported as expired.
  const auto session = storage_.find_session(id, sha256(secret));
  if (!session) throw ApiError(401, "invalid_ticket", "the session ticket is not valid");
  if (session->expires_at_ms <= now_ms())
    throw ApiError(401, "expired_ticket", "the session ticket has expired; log in again");
  // Set last, so a failed check leaves the account at 0 and the log line shows "-".
  call.account = session->account_id;
}

bool Api::idempotency_key(const Call& call, const char* route, const RequestBody& body,
                          IdempotencyKey& key) const {
  // Presence is asked separately from the value, so a header that is there but empty is still
  // validated rather than taken as absent. Without the header `key` is left untouched.
  if (!call.request.has_header("Idempotency-Key")) return false;
  key.key = call.request.get_header_value("Idempotency-Key");
  if (!is_valid_idempotency_key(key.key)) {
    throw ApiError(400, "invalid_idempotency_key",
                   "Idempotency-Key must be 1 to 255 printable ASCII characters");
  }
  key.route = route;
  key.request_digest = sha256(body.json().dump());  // keys sorted: the same JSON gives the same digest
  return true;
}

void Api::apply_and_answer(Call& call, const Command& command, const IdempotencyKey* key,
                           const AnswerRenderer& render) {
  // The renderer is handed to storage and also run below on a fresh result, so it should depend on
  // the result alone; otherwise two renderings of one result could differ.
  const Applied applied = storage_.apply(call.account, command, key, render);
  switch (applied.kind) {
    case Applied::Kind::replayed:
      call.response.set_header("Idempotent-Replayed", "true");
      // A replay sends the status and body that came back from storage and does not call the
      // renderer here.
      send_json(call.response, applied.answer.status, applied.answer.body);
      return;
    case Applied::Kind::key_reused:
      throw ApiError(422, "idempotency_key_reused", "this Idempotency-Key was used with a different request");
    case Applied::Kind::fresh: {
      const StoredAnswer answer = render(applied.result);
      send_json(call.response, answer.status, answer.body);
      return;
    }
  }
}

}  // namespace ducktrail::server
