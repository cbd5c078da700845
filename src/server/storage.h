// The one storage interface of the backend. The HTTP layer checks every request against the
// title config first, then calls exactly one method here; each mutating call is a single
// transaction of its own (all or nothing) and returns only once it is durable. Implementations:
// SQLite (sqlite_storage.h) and PostgreSQL (pg_storage.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "server/title_config.h"

namespace ducktrail::server {

using AccountId = std::int64_t;  // positive, counting up; shown on the wire through AccountIdCodec

// A storage failure the request cannot recover from (disk full, corruption, closed storage).
class StorageFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// State-dependent reasons a write is refused; a refused write changes nothing.
enum class Refusal {
  none,
  account_not_found,
  insufficient_funds,
  balance_overflow,
  statistic_overflow,
  display_name_taken,
};

struct Item {
  std::string item_id;
  std::int64_t instance_id = 0;
  std::string catalog_version;
};

struct Inventory {
  std::vector<Item> items;                                     // in the order they were acquired
  std::vector<std::pair<std::string, std::int64_t>> balances;  // stored rows only
};

struct StatisticValue {
  std::string name;
  std::int32_t value = 0;
};

struct LeaderboardRow {
  AccountId account_id = 0;
  std::optional<std::string> display_name;
  std::int32_t value = 0;
};

struct Profile {
  AccountId account_id = 0;
  std::optional<std::string> display_name;
};

struct Session {
  AccountId account_id = 0;
  std::int64_t expires_at_ms = 0;
};

using SessionId = std::int64_t;  // positive; the first part of a ticket, the rest is its secret

// ---- Writes ----

struct DeviceLogin {
  std::string device_hash;  // keyed hash of the device id; the id itself never reaches storage
  AccountId account = 0;    // the device's account when find_device_account() found it, else 0
  bool create_account = false;
  std::string secret_hash;  // digest of the new ticket's secret part
  std::int64_t now_ms = 0;
  std::int64_t expires_at_ms = 0;
  // A new account has no balance rows: a currency without a row holds the title's initial balance.
};

struct LoginResult {
  Refusal refusal = Refusal::none;
  AccountId account_id = 0;
  bool newly_created = false;
  SessionId session_id = 0;
};

struct BalanceChange {
  std::string currency;
  std::int64_t delta = 0;            // positive adds, negative subtracts
  std::int32_t initial_balance = 0;  // the balance of an account with no stored row
};

struct PurchaseCommand {
  std::string catalog_version;
  std::string item_id;
  std::string currency;
  std::int32_t price = 0;
  std::int32_t initial_balance = 0;
};

struct StatisticChange {
  std::string name;
  std::int32_t value = 0;
  Combine combine = Combine::last;
};

struct StatisticsCommand {
  std::vector<StatisticChange> updates;  // applied in order
};

struct DisplayNameCommand {
  std::string display_name;  // as it is to be stored (NFC)
  std::string fold;          // its uniqueness key: another account holding it refuses the change
};

using Command = std::variant<BalanceChange, PurchaseCommand, StatisticsCommand, DisplayNameCommand>;

struct CommandResult {
  Refusal refusal = Refusal::none;
  std::string refused_name;  // the currency, statistic or display name a refusal concerns
  std::int32_t balance = 0;  // balance changes and purchases: the balance afterwards
  std::vector<Item> items;   // purchases: the items granted
  std::string display_name;  // display-name changes: the name as stored
};

// An HTTP answer stored with an idempotency key so that a repeat gets the same answer.
struct StoredAnswer {
  int status = 200;
  std::string body;
};

struct IdempotencyKey {
  std::string route;
  std::string key;
  std::string request_digest;  // digest of the request body as parsed; a different body is refused
};

// Turns a fresh result into the answer stored with its idempotency key.
using AnswerRenderer = std::function<StoredAnswer(const CommandResult&)>;

struct Applied {
  enum class Kind { fresh, replayed, key_reused } kind = Kind::fresh;
  CommandResult result;  // fresh: what happened
  StoredAnswer answer;   // replayed: the first answer
};

class Storage {
 public:
  virtual ~Storage() = default;

  // The account of a device, read without taking the writer: a login that is refused (no
  // account and none to be made) costs a read, nobody else's write waits for it.
  virtual std::optional<AccountId> find_device_account(const std::string& device_hash) = 0;
  // Finds the account of a device (creating it if asked) and opens a session for it.
  virtual LoginResult login_device(const DeviceLogin& login) = 0;
  // Opens a session for a device that has an account; nullopt, with nothing written, when it has
  // none. By default the account is looked up first, then logged in; an engine that can do both
  // in one step (one round trip to a database server) does.
  virtual std::optional<LoginResult> login_known_device(const DeviceLogin& login) {
    const std::optional<AccountId> account = find_device_account(login.device_hash);
    if (!account) return std::nullopt;
    DeviceLogin known = login;
    known.account = *account;
    known.create_account = false;
    return login_device(known);
  }
  // The session when it exists and `secret_hash` is its secret's digest.
  virtual std::optional<Session> find_session(SessionId id, const std::string& secret_hash) = 0;

  virtual Inventory read_inventory(AccountId account) = 0;
  // The named statistics the account has; every statistic it has when `names` is empty.
  virtual std::vector<StatisticValue> read_statistics(AccountId account,
                                                      const std::vector<std::string>& names) = 0;
  // Rows from `start` (0 is the top), at most `count`: value descending, then whoever reached
  // that value first, then account id.
  virtual std::vector<LeaderboardRow> read_leaderboard(const std::string& statistic, std::int64_t start,
                                                       int count) = 0;
  // The same page as `asking` reads it: their own row on it is never older than their last
  // acknowledged write, wherever that was made. Where this process makes every write, every
  // page it serves is already that fresh.
  virtual std::vector<LeaderboardRow> read_leaderboard_for(AccountId asking, const std::string& statistic,
                                                           std::int64_t start, int count) {
    (void)asking;
    return read_leaderboard(statistic, start, count);
  }
  virtual std::optional<Profile> read_profile(AccountId account) = 0;

  // Runs one command for an account. With a key: a repeat of the same route and key answers
  // with the stored answer (same digest) or is refused (different digest); a fresh answer is
  // stored in the same transaction as the command, rendered by `render`.
  virtual Applied apply(AccountId account, const Command& command, const IdempotencyKey* key,
                        const AnswerRenderer& render) = 0;

  // False while the database cannot be reached (a server of its own went away); answered
  // without waiting, from what the storage last saw. A local file is always reachable.
  virtual bool reachable() { return true; }
};

}  // namespace ducktrail::server
