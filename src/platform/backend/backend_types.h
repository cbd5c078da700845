// The values backend calls answer with, the error a failed call reports, and the callback types.
// Every call's request and answer types are named in backend_calls.h; these are the answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A failed request, as the backend or the transport reported it.
struct BackendError {
  std::string route;    // e.g. "/currency/add"
  int http_status = 0;  // 0 for a transport failure or a request refused before sending
  std::string code;     // e.g. "insufficient_funds", "network_error", "not_logged_in"
  std::string message;
};

// One line: "<route>: <status> <code>: <message>", or "<route>: network error: <what failed>".
std::string error_report(const BackendError& error);

struct LoginResult {
  std::string account_id;
  bool newly_created = false;
};

struct InventoryItem {
  std::string item_id;
  std::string instance_id;
  std::string catalog_version;
};

struct Inventory {
  std::vector<InventoryItem> items;
  std::map<std::string, int32_t> balances;
};

struct CurrencyResult {
  std::string currency;
  int32_t balance = 0;
};

struct StatisticValue {
  std::string name;
  int32_t value = 0;
};

struct LeaderboardEntry {
  std::string account_id;
  std::optional<std::string> display_name;
  int32_t position = 0;
  int32_t value = 0;
};

struct Profile {
  std::string account_id;
  std::optional<std::string> display_name;
};

// The writes a client holds that the backend has not acknowledged yet, for the game's "offline —
// saving…" marker (BackendClient::pending_writes).
struct PendingWrites {
  size_t count = 0;       // queued, without their final answer yet
  bool retrying = false;  // the oldest failed at least once and waits for another try: the backend
                          // is away or busy
};

template <class T>
using OnSuccess = std::function<void(const T&)>;
using OnError = std::function<void(const BackendError&)>;
struct Empty {};

}  // namespace platform
