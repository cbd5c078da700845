// Device login, profile read and display-name change. The device id is hashed with the server
// secret at once and goes no further; a session ticket is 256 random bits, handed out once and
// stored only as its SHA-256 digest.
#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/api_error.h"
#include "server/crypto.h"
#include "server/display_name_rules.h"
#include "server/json_text.h"
#include "server/request_body.h"
#include "server/validation.h"
#include "server/wall_clock.h"

namespace ducktrail::server {

void Api::refuse_if_throttled(Call& call, const std::optional<LoginLimits::Throttled>& throttled,
                              const char* what) {
  if (!throttled) return;
  const std::string seconds = std::to_string(throttled->retry_after.count());
  call.response.set_header("Retry-After", seconds);
  throw ApiError(429, "rate_limited", std::string(what) + "; try again in " + seconds + " s",
                 {{"limit", throttled->limit}, {"retry_after_seconds", throttled->retry_after.count()}});
}

// Only a login that succeeds takes the writer (its session is a new row); a refused one, for
// its input, a limit or an unknown device, is answered from the request and a read.
void Api::login_device(Call& call) {
  const std::string& address = call.request.client_address;
  refuse_if_throttled(call, login_limits_.take_login_from(address), "too many logins from this address");
  const RequestBody body(call.request.body);
  const std::string device_id = body.text("device_id");
  const bool create_account = body.has("create_account") && body.boolean("create_account");
  if (!is_valid_device_id(device_id)) {
    throw ApiError(400, "invalid_device_id", "the device id must be 8 to 128 printable ASCII characters");
  }
  DeviceLogin login;
  login.device_hash = hmac_sha256(settings_.secret, device_id);
  refuse_if_throttled(call, login_limits_.take_login_of(login.device_hash), "too many logins of this device");
  const std::string secret = to_hex(random_bytes(32));
  login.secret_hash = sha256(secret);
  login.now_ms = now_ms();
  login.expires_at_ms = login.now_ms + settings_.session_lifetime.count();

  // A login that may make an account takes a new-account token first, so that the account is
  // found or made in one step, and hands the token back when the device had one. Without a
  // token, or without leave to make one, only a device that has an account logs in.
  std::optional<LoginResult> result;
  std::optional<LoginLimits::Throttled> no_new_account;
  if (create_account) no_new_account = login_limits_.take_account_from(address);
  if (create_account && !no_new_account) {
    login.create_account = true;
    result = storage_.login_device(login);
    if (!result->newly_created) login_limits_.give_back_account_of(address);
  } else {
    result = storage_.login_known_device(login);
  }
  if (!result && no_new_account) {
    refuse_if_throttled(call, no_new_account, "too many new accounts from this address");
  }
  if (!result || result->refusal == Refusal::account_not_found) {
    throw ApiError(404, "account_not_found", "no account for this device and create_account is false");
  }
  call.account = result->account_id;
  const std::string ticket = session_ticket_text(result->session_id, secret);
  std::string answer =
      "{\"account_id\":\"" + account_ids_.text(result->account_id) + "\",\"session_ticket\":\"" + ticket +
      "\",\"newly_created\":" + (result->newly_created ? "true" : "false") + ",\"session_expires_at_ms\":";
  append_json_number(answer, login.expires_at_ms);
  answer += '}';
  send_json(call.response, 200, answer);
}

void Api::read_profile(Call& call) {
  authenticate(call);
  AccountId account = call.account;
  if (call.request.has_param("account_id")) {
    // Another player's profile shows only what the leaderboard shows: the id and the name.
    if (!account_ids_.parse(call.request.get_param_value("account_id"), account)) {
      throw ApiError(400, "invalid_parameter", "account_id must be 16 hex digits",
                     {{"parameter", "account_id"}});
    }
  }
  const auto profile = storage_.read_profile(account);
  if (!profile) throw ApiError(404, "account_not_found", "no such account");
  nlohmann::json answer{{"account_id", account_ids_.text(profile->account_id)}};
  if (profile->display_name) answer["display_name"] = *profile->display_name;
  send_json(call.response, 200, answer.dump());
}

void Api::change_display_name(Call& call) {
  authenticate(call);
  const RequestBody body(call.request.body);
  const DisplayNameCheck check = check_display_name(body.text("display_name"));
  if (!check.accepted()) throw ApiError(400, "invalid_display_name", check.problem);
  IdempotencyKey key;
  const bool keyed = idempotency_key(call, "display_name", body, key);
  const DisplayNameCommand command{check.name.text, check.name.fold};
  apply_and_answer(call, command, keyed ? &key : nullptr, [](const CommandResult& result) {
    if (result.refusal != Refusal::none) return refusal_answer(result);
    return StoredAnswer{200, nlohmann::json{{"display_name", result.display_name}}.dump()};
  });
}

}  // namespace ducktrail::server
