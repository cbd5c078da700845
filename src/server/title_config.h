// The title's set-up that one server process serves: its id, virtual currencies with their
// initial balances, catalog versions with priced items, and statistics with how new values
// combine with the stored one. Loaded from TOML (assets/title.toml is the game's title).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ducktrail::server {

enum class Combine { last, sum, max, min };

// A statistic's stored value after `value` is reported against `old_value`, by its rule
// (before the range check: a sum may pass the 32-bit range).
std::int64_t combined_value(Combine combine, std::int64_t old_value, std::int64_t value);

struct CatalogItem {
  std::string item_id;
  std::string currency;
  std::int32_t price = 0;
};

struct TitleConfig {
  std::string title_id;
  std::map<std::string, std::int32_t> currencies;                      // code -> initial balance
  std::map<std::string, std::map<std::string, CatalogItem>> catalogs;  // version -> item id -> item
  std::map<std::string, Combine> statistics;                           // name -> how an update combines

  const CatalogItem* find_item(const std::string& version, const std::string& item_id) const;
};

// Thrown for a config that cannot be served; the message names the file and the offending key.
class TitleConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses TOML text. `origin` names the source in messages (a path or "<text>").
TitleConfig parse_title_config(const std::string& text, const std::string& origin = "<text>");
TitleConfig load_title_config(const std::filesystem::path& path);

}  // namespace ducktrail::server
