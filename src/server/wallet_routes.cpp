// Inventory with balances, currency additions and subtractions, and catalog purchases. The
// catalog and currency checks run against the title config before storage is touched; funds
// and overflow are checked by storage inside the write.
#include <nlohmann/json.hpp>

#include "server/api.h"
#include "server/api_error.h"
#include "server/json_text.h"
#include "server/request_body.h"

namespace ducktrail::server {
namespace {

// [{"item_id", "instance_id", "catalog_version"}, ...]
void append_items(std::string& body, const std::vector<Item>& items) {
  body += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) body += ',';
    body += "{\"item_id\":";
    append_json_string(body, items[i].item_id);
    body += ",\"instance_id\":\"";
    body += hex_id_text(items[i].instance_id);
    body += "\",\"catalog_version\":";
    append_json_string(body, items[i].catalog_version);
    body += '}';
  }
  body += ']';
}

}  // namespace

void Api::read_inventory(Call& call) {
  authenticate(call);
  const Inventory inventory = storage_.read_inventory(call.account);
  std::string body;
  // An estimate to save reallocations, not a limit: 10 items and 3 currencies reserve 64 + 800 +
  // 72 = 936 bytes, and longer ids just make the string grow.
  body.reserve(64 + inventory.items.size() * 80 + config_.currencies.size() * 24);
  body += "{\"items\":";
  append_items(body, inventory.items);
  body += ",\"balances\":{";
  bool first = true;
  // Walking the configured currencies rather than the stored rows lists a served currency even
  // when the account has no row for it; it then shows the configured initial balance.
  for (const auto& [currency, initial] : config_.currencies) {
    // Stored rows win; currencies no longer served stay hidden.
    std::int64_t balance = initial;
    // A stored 0 counts as a row too: with an initial balance of 50, a player who has spent
    // everything sees 0, not 50.
    for (const auto& [stored_currency, stored] : inventory.balances) {
      if (stored_currency == currency) balance = stored;
    }
    if (!first) body += ',';
    first = false;
    append_json_string(body, currency);
    body += ':';
    append_json_number(body, balance);
  }
  body += "}}";
  send_json(call.response, 200, body);
}

void Api::add_currency(Call& call) { change_currency(call, "currency_add", true); }
void Api::subtract_currency(Call& call) { change_currency(call, "currency_subtract", false); }

// Both currency routes end here. The request carries a non-negative amount either way, and `add`
// alone decides the sign; `route` tells idempotency_key which of the two was called.
void Api::change_currency(Call& call, const char* route, bool add) {
  authenticate(call);
  const RequestBody body(call.request.body);
  const std::string currency = body.text("currency");
  const std::int32_t amount = body.int32("amount", "invalid_amount");
  auto found = config_.currencies.find(currency);
  if (found == config_.currencies.end()) {
    throw ApiError(400, "unknown_currency", "no currency \"" + currency + "\"", {{"currency", currency}});
  }
  // Zero passes and goes on as a change of 0. Refusing negatives keeps the direction with the
  // route: subtracting -5 would otherwise add 5.
  if (amount < 0)
    throw ApiError(400, "invalid_amount", "the amount must not be negative", {{"field", "amount"}});
  IdempotencyKey key;
  const bool keyed = idempotency_key(call, route, body, key);
  // The amount is widened to 64 bits before its sign flips, so 30 becomes 30 or -30 as a
  // std::int64_t. The currency's configured initial balance goes along as the last field.
  const BalanceChange change{currency, add ? amount : -static_cast<std::int64_t>(amount), found->second};
  apply_and_answer(call, change, keyed ? &key : nullptr, [currency](const CommandResult& result) {
    if (result.refusal != Refusal::none) return refusal_answer(result);
    std::string body = "{\"currency\":";
    append_json_string(body, currency);
    body += ",\"balance\":";
    append_json_number(body, result.balance);
    body += '}';
    return StoredAnswer{200, std::move(body)};
  });
}

// The request states the price and currency the client expects, and both must equal the catalog
// entry before the command goes on: an item listed at 100 but sent as 90 is answered 400 with
// expected 100 and given 90, not charged at either price.
void Api::purchase(Call& call) {
  authenticate(call);
  const RequestBody body(call.request.body);
  PurchaseCommand command;
  command.catalog_version = body.text("catalog_version");
  command.item_id = body.text("item_id");
  command.price = body.int32("price", "price_mismatch");
  command.currency = body.text("currency");
  // Tested apart from the item lookup so that an unknown version and an unknown item get different
  // error codes.
  if (!config_.catalogs.count(command.catalog_version)) {
    throw ApiError(400, "unknown_catalog_version", "no catalog version \"" + command.catalog_version + "\"",
                   {{"catalog_version", command.catalog_version}});
  }
  const CatalogItem* item = config_.find_item(command.catalog_version, command.item_id);
  if (!item) {
    throw ApiError(400, "unknown_item",
                   "no item \"" + command.item_id + "\" in catalog version " + command.catalog_version,
                   {{"item_id", command.item_id}});
  }
  // Compared before the price, so when both differ the client is told about the currency only.
  if (command.currency != item->currency) {
    throw ApiError(400, "currency_mismatch", "the item is sold for " + item->currency,
                   {{"expected", item->currency}, {"given", command.currency}});
  }
  if (command.price != item->price) {
    throw ApiError(400, "price_mismatch", "the item's price is " + std::to_string(item->price),
                   {{"expected", item->price}, {"given", command.price}});
  }
  // at() relies on each catalog currency being a key of config_.currencies; a missing one would
  // throw std::out_of_range here instead of an ApiError.
  command.initial_balance = config_.currencies.at(item->currency);
  IdempotencyKey key;
  const bool keyed = idempotency_key(call, "purchase", body, key);
  apply_and_answer(call, command, keyed ? &key : nullptr, [](const CommandResult& result) {
    if (result.refusal != Refusal::none) return refusal_answer(result);
    std::string body = "{\"items\":";
    append_items(body, result.items);
    body += '}';
    return StoredAnswer{200, std::move(body)};
  });
}

}  // namespace ducktrail::server
