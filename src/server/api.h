// The HTTP API of one title: routing, authentication, idempotency, request logs and metrics,
// and the handlers of each route (accounts_routes.cpp, wallet_routes.cpp,
// statistics_routes.cpp). Every handler checks the whole request before it calls storage to
// change anything.
#pragma once

#include <spdlog/logger.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/account_id_codec.h"
#include "server/http_message.h"
#include "server/http_server.h"
#include "server/login_limits.h"
#include "server/metrics.h"
#include "server/storage.h"
#include "server/title_config.h"

namespace ducktrail::server {

class RequestBody;

struct ApiSettings {
  std::string secret;  // keys the device-id hashes
  std::chrono::milliseconds session_lifetime{std::chrono::hours(24)};
  LoginLimitSettings login_limits;
};

class Api final : public HttpService {
 public:
  Api(const TitleConfig& config, Storage& storage, Metrics& metrics, ApiSettings settings,
      std::shared_ptr<spdlog::logger> logger);

  // HttpService: routes the request, answers it, and writes its log line and metrics.
  bool answers_at_once(const HttpRequest& request) const override;  // /healthz and /metrics
  void handle(const HttpRequest& request, HttpResponse& response) override;
  void refused(const HttpRequest& request, const HttpResponse& response) override;

  // What a handler gets: the request (with the client's address), the answer to fill, and what
  // routing found.
  struct Call {
    const HttpRequest& request;
    HttpResponse& response;
    std::string argument;   // the {statistic} of the leaderboard route
    AccountId account = 0;  // set by authenticate()
  };

 private:
  using Handler = void (Api::*)(Call&);
  struct Route {
    const char* method;
    const char* path;  // after /v1/{title}/; a trailing '*' takes one path segment as argument
    const char* name;  // label in logs and metrics
    Handler handler;
  };

  // What the request log line says about a request besides its method and status.
  struct Trace {
    const char* route = "-";
    AccountId account = 0;
  };
  void dispatch(const HttpRequest& request, HttpResponse& response, Trace& trace);
  void run(const Route& route, Call& call, Trace& trace);
  void log_answer(const HttpRequest& request, const HttpResponse& response, const Trace& trace);

  // ---- Shared steps ----
  void authenticate(Call& call);
  // The Idempotency-Key of a mutating call, or false when it has none; throws for a bad key.
  bool idempotency_key(const Call& call, const char* route, const RequestBody& body,
                       IdempotencyKey& key) const;
  // Runs a command and answers with its rendered result, or the stored answer of a repeat.
  void apply_and_answer(Call& call, const Command& command, const IdempotencyKey* key,
                        const AnswerRenderer& render);

  // Answers 429 with Retry-After when a login limit refused the request.
  static void refuse_if_throttled(Call& call, const std::optional<LoginLimits::Throttled>& throttled,
                                  const char* what);

  // ---- Handlers ----
  void login_device(Call& call);
  void read_profile(Call& call);
  void change_display_name(Call& call);
  void read_inventory(Call& call);
  void add_currency(Call& call);
  void subtract_currency(Call& call);
  void change_currency(Call& call, const char* route, bool add);
  void purchase(Call& call);
  void read_statistics(Call& call);
  void update_statistics(Call& call);
  void read_leaderboard(Call& call);

  static const std::vector<Route>& routes();

  const TitleConfig& config_;
  Storage& storage_;
  Metrics& metrics_;
  ApiSettings settings_;
  AccountIdCodec account_ids_;
  LoginLimits login_limits_;
  std::shared_ptr<spdlog::logger> logger_;
};

// ---- Wire helpers shared by the handlers ----

// Ids that travel as 16 upper-case hex digits as they are (item instances, sessions); account
// ids go through AccountIdCodec instead.
std::string hex_id_text(std::int64_t id);
bool parse_hex_id(std::string_view text, std::int64_t& id);  // positive ids only
// A ticket is the session id (16 hex digits) followed by its secret (64 hex digits, 256 bits).
std::string session_ticket_text(SessionId id, const std::string& secret);
bool parse_session_ticket(std::string_view ticket, SessionId& id, std::string_view& secret);
void send_json(HttpResponse& response, int status, const std::string& body);
StoredAnswer refusal_answer(const CommandResult& result);

}  // namespace ducktrail::server
