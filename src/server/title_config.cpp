// Reads and checks the title config. The expected layout:
//   title_id = "ducktrail"
//   [currencies.CO]            initial_balance = 0
//   [catalogs."1".items.duck1] price = 0, currency = "CO"
//   [statistics.ducks]         combine = "sum"     (last | sum | max | min)
// Every problem is reported with the dotted key it concerns, and nothing half-checked is served.
#include "server/title_config.h"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace ducktrail::server {
namespace {

// Typed access to the parsed tree in which the first problem ends the load with an exception. The
// accessors take the pointer that a table lookup gives, null for an absent key, so "missing" and
// "wrong type" are told apart in one place.
class Checker {
 public:
  explicit Checker(std::string origin) : origin_(std::move(origin)) {}

  // [[noreturn]] matters to the callers: they use the node right after a failed test without an
  // else branch, and parse_combine ends in this call with no return value.
  [[noreturn]] void fail(const std::string& key, const std::string& problem) const {
    throw TitleConfigError(origin_ + ": " + key + ": " + problem);
  }

  // The reference points into the parsed tree, which must outlive it.
  const toml::table& table(const toml::node* node, const std::string& key) const {
    if (!node) fail(key, "missing table");
    if (!node->is_table()) fail(key, "must be a table");
    return *node->as_table();
  }

  std::string text(const toml::node* node, const std::string& key) const {
    if (!node) fail(key, "missing");
    // For a node that is no string this may be an empty optional, so the type test below has to
    // come before the value is dereferenced.
    auto value = node->value<std::string>();
    if (!node->is_string()) fail(key, "must be a string");
    if (value->empty()) fail(key, "must not be empty");
    return *value;
  }

  std::int32_t int32(const toml::node* node, const std::string& key) const {
    if (!node) fail(key, "missing");
    if (!node->is_integer()) fail(key, "must be an integer");
    // Read at TOML's full 64 bits and narrowed only after the test: 2147483648 is refused instead
    // of wrapping to a negative number.
    const std::int64_t value = node->as_integer()->get();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
      fail(key, "must fit in 32 bits");
    }
    return static_cast<std::int32_t>(value);
  }

  // Catches misspelled keys, which would otherwise be ignored. An optional table written as
  // "statistic" stops the load rather than leaving the title without statistics.
  void only_keys(const toml::table& table, const std::string& key,
                 std::initializer_list<std::string_view> allowed) const {
    for (const auto& [name, value] : table) {
      bool known = false;
      for (auto candidate : allowed) known = known || name.str() == candidate;
      if (!known) fail(join(key, std::string(name.str())), "unknown key");
    }
  }

  static std::string join(const std::string& parent, const std::string& child) {
    // The root has an empty key, so its children are reported as "title_id", not ".title_id".
    return parent.empty() ? child : parent + "." + child;
  }

 private:
  std::string origin_;
};

Combine parse_combine(const Checker& check, const std::string& text, const std::string& key) {
  if (text == "last") return Combine::last;
  if (text == "sum") return Combine::sum;
  if (text == "max") return Combine::max;
  if (text == "min") return Combine::min;
  check.fail(key, "must be one of \"last\", \"sum\", \"max\", \"min\" (got \"" + text + "\")");
}

// Names travel in URLs and JSON: keep them to a plain, printable set.
void check_name(const Checker& check, const std::string& name, const std::string& key) {
  // The size counts bytes. That equals characters for each name that passes, since the loop below
  // refuses every byte outside ASCII.
  if (name.empty() || name.size() > 64) check.fail(key, "name must be 1 to 64 characters");
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) check.fail(key, "name may hold only letters, digits, '_', '-' and '.'");
  }
}

// Currencies are read before catalogs because each item's currency is looked up among those
// already stored. The config is returned only when every check has passed, so a caller never sees
// a partly filled one.
TitleConfig build(const toml::table& root, const Checker& check) {
  TitleConfig config;
  check.only_keys(root, "", {"title_id", "currencies", "catalogs", "statistics"});
  config.title_id = check.text(root.get("title_id"), "title_id");
  check_name(check, config.title_id, "title_id");

  const auto& currencies = check.table(root.get("currencies"), "currencies");
  if (currencies.empty()) check.fail("currencies", "at least one currency is needed");
  for (const auto& [code_key, node] : currencies) {
    const std::string code(code_key.str());
    const std::string key = "currencies." + code;
    check_name(check, code, key);
    const auto& currency = check.table(&node, key);
    // Runs before the value is read, so a misspelled "initial_balance" is reported as an unknown
    // key, which shows the typo, rather than as missing.
    check.only_keys(currency, key, {"initial_balance"});
    const std::int32_t initial = check.int32(currency.get("initial_balance"), key + ".initial_balance");
    if (initial < 0) check.fail(key + ".initial_balance", "must not be negative");
    config.currencies[code] = initial;
  }

  // Catalogs may be left out altogether, and find_item then finds nothing. When the key is there,
  // it must be a table.
  if (const auto* catalogs_node = root.get("catalogs")) {
    const auto& catalogs = check.table(catalogs_node, "catalogs");
    for (const auto& [version_key, node] : catalogs) {
      const std::string version(version_key.str());
      const std::string key = "catalogs." + version;
      check_name(check, version, key);
      const auto& catalog = check.table(&node, key);
      check.only_keys(catalog, key, {"items"});
      const auto& items = check.table(catalog.get("items"), key + ".items");
      // Creates the version even when its items table is empty. The reference stays valid through
      // the loop, as std::map does not move its elements.
      auto& target = config.catalogs[version];
      for (const auto& [item_key, item_node] : items) {
        CatalogItem item;
        item.item_id = std::string(item_key.str());
        const std::string item_path = key + ".items." + item.item_id;
        check_name(check, item.item_id, item_path);
        const auto& fields = check.table(&item_node, item_path);
        check.only_keys(fields, item_path, {"price", "currency"});
        item.price = check.int32(fields.get("price"), item_path + ".price");
        // Zero is allowed, so an item can be free.
        if (item.price < 0) check.fail(item_path + ".price", "must not be negative");
        item.currency = check.text(fields.get("currency"), item_path + ".currency");
        if (!config.currencies.count(item.currency)) {
          check.fail(item_path + ".currency",
                     "names no currency of [currencies] (\"" + item.currency + "\")");
        }
        target[item.item_id] = item;
      }
    }
  }

  // Optional as well; without it the config knows no statistic, and the statistics routes refuse
  // every name.
  if (const auto* statistics_node = root.get("statistics")) {
    const auto& statistics = check.table(statistics_node, "statistics");
    for (const auto& [name_key, node] : statistics) {
      const std::string name(name_key.str());
      const std::string key = "statistics." + name;
      check_name(check, name, key);
      const auto& statistic = check.table(&node, key);
      check.only_keys(statistic, key, {"combine"});
      config.statistics[name] =
          parse_combine(check, check.text(statistic.get("combine"), key + ".combine"), key + ".combine");
    }
  }
  return config;
}

}  // namespace

// Null means either an unknown version or an unknown item; the caller cannot tell which. The
// pointer leads into this config's own map, so it is good only while the config lives and that
// entry stays.
const CatalogItem* TitleConfig::find_item(const std::string& version, const std::string& item_id) const {
  auto catalog = catalogs.find(version);
  if (catalog == catalogs.end()) return nullptr;
  auto item = catalog->second.find(item_id);
  return item == catalog->second.end() ? nullptr : &item->second;
}

// Syntax errors from the parser are turned into TitleConfigError, so callers meet one exception
// type for bad syntax and bad content. Syntax errors carry line and column, as in "title.toml:3:7:
// not valid TOML", while content errors carry the dotted key.
TitleConfig parse_title_config(const std::string& text, const std::string& origin) {
  Checker check(origin);
  toml::table root;
  try {
    root = toml::parse(text, origin);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    throw TitleConfigError(origin + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) +
                           ": not valid TOML: " + std::string(error.description()));
  }
  return build(root, check);
}

TitleConfig load_title_config(const std::filesystem::path& path) {
  // Binary mode hands the parser the file's bytes without newline translation.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw TitleConfigError(path.string() + ": cannot read the title config");
  std::ostringstream text;
  // An empty file leaves the text empty, which parses as an empty table and then fails in build()
  // with "title_id: missing".
  text << file.rdbuf();
  return parse_title_config(text.str(), path.string());
}

std::int64_t combined_value(Combine combine, std::int64_t old_value, std::int64_t value) {
  switch (combine) {
    case Combine::last:
      return value;
    case Combine::sum:
      // The sum is made in 64 bits, so 2147483647 + 1 gives 2147483648 and the caller can still
      // see that it passed the 32-bit range.
      return old_value + value;
    case Combine::max:
      return std::max(old_value, value);
    case Combine::min:
      return std::min(old_value, value);
  }
  // Reached only when `combine` holds none of the four enumerators. With no default case,
  // compilers can warn when a new rule is not handled above.
  return value;
}

}  // namespace ducktrail::server
