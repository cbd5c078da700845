// libFuzzer harness of the server's request-body readers and identifier checks: the input is
// a request body, read field by field the way each route reads it. Every refusal must be an
// ApiError whose error answer is valid JSON (anything else escaping would be a 500); a 32-bit
// read must agree with the number in the JSON; the UTF-8 decoder must agree with the JSON
// library on which text is valid UTF-8 and count UTF-16 code units exactly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/api_error.h"
#include "server/display_name_rules.h"
#include "server/request_body.h"
#include "server/validation.h"

namespace {

using ducktrail::server::ApiError;
using ducktrail::server::RequestBody;
using nlohmann::json;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "request_body_fuzz: %s\n", what);
  std::abort();
}

// Runs one route's reads; a refusal must render as a valid JSON error answer.
template <class Reads>
void route(Reads reads) {
  try {
    reads();
  } catch (const ApiError& error) {
    if (error.status() != 400) fault("a body refusal is not a 400");
    if (!json::accept(ducktrail::server::error_body(error))) fault("an error answer is not valid JSON");
  }
}

// UTF-16 code units of valid UTF-8: one per lead byte, two for a four-byte sequence.
size_t utf16_units_of_valid(const std::string& text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xc0) != 0x80) ++units;
    if (c >= 0xf0) ++units;
  }
  return units;
}

// The JSON library's own UTF-8 check: serialising a string with invalid UTF-8 throws.
bool json_library_accepts_utf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

void check_utf8_rules(const std::string& text) {
  const bool valid = json_library_accepts_utf8(text);
  const auto units = ducktrail::server::utf16_length(text);
  if (units.has_value() != valid) fault("utf16_length and the JSON library disagree on valid UTF-8");
  if (units && *units != utf16_units_of_valid(text)) fault("utf16_length miscounts");
  const auto checked = ducktrail::server::check_display_name(text);
  if (checked.accepted()) {
    // The stored (NFC) form is what the length rule counts.
    const auto stored_units = ducktrail::server::utf16_length(checked.name.text);
    if (!units || !stored_units || *stored_units < 3 || *stored_units > 25)
      fault("a display name outside 3 to 25 code units is accepted");
    if (ducktrail::server::display_name_fold(checked.name.text) != checked.name.fold)
      fault("an accepted name's key differs from the key of its stored text");
  }
  (void)ducktrail::server::is_valid_device_id(text);
  (void)ducktrail::server::is_valid_idempotency_key(text);
}

// Every string of a parsed document (keys too) is valid UTF-8 by construction.
void check_strings_of(const json& document) {
  std::vector<const json*> pending{&document};
  while (!pending.empty()) {
    const json* value = pending.back();
    pending.pop_back();
    if (value->is_string()) {
      const auto& text = value->get_ref<const std::string&>();
      if (!ducktrail::server::utf16_length(text)) fault("a parsed JSON string reads as invalid UTF-8");
      check_utf8_rules(text);
    } else if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) {
        check_utf8_rules(it.key());
        pending.push_back(&it.value());
      }
    } else if (value->is_array()) {
      for (const auto& item : *value) pending.push_back(&item);
    }
  }
}

// int32 must return the JSON number exactly when it fits, and refuse it with the code when not.
void check_int32(const json& object, const char* field, int32_t (*read)(const json&, const char*)) {
  auto found = object.find(field);
  if (found == object.end() || !found->is_number_integer()) return;
  const bool fits = found->is_number_unsigned()
                        ? found->get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                        : found->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                              found->get<int64_t>() <= std::numeric_limits<int32_t>::max();
  try {
    const int32_t value = read(object, field);
    if (!fits || value != found->get<int64_t>()) fault("int32 returned a number the JSON does not hold");
  } catch (const ApiError& error) {
    if (fits || error.code() != "out_of_range") fault("int32 refused a number that fits");
  }
}

int32_t read_int32(const json& object, const char* field) {
  return RequestBody::int32_of(object, field, "", "out_of_range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_utf8_rules(text);

  std::optional<RequestBody> parsed;
  try {
    parsed.emplace(text);
  } catch (const ApiError& error) {
    if (error.code() != "invalid_json") fault("an unreadable body is not invalid_json");
    return 0;
  }
  const RequestBody& body = *parsed;
  if (!body.json().is_object()) fault("a body that is not an object was accepted");
  // The idempotency digest serialises the body; that must never throw.
  (void)body.json().dump();
  check_strings_of(body.json());

  route([&] {  // login/device
    const std::string device_id = body.text("device_id");
    (void)(body.has("create_account") && body.boolean("create_account"));
    (void)ducktrail::server::is_valid_device_id(device_id);
  });
  route([&] {  // profile/display-name
    (void)ducktrail::server::check_display_name(body.text("display_name"));
  });
  route([&] {  // currency/add and currency/subtract
    (void)body.text("currency");
    (void)body.int32("amount", "invalid_amount");
  });
  route([&] {  // purchase
    (void)body.text("catalog_version");
    (void)body.text("item_id");
    (void)body.int32("price", "price_mismatch");
    (void)body.text("currency");
  });
  route([&] {  // statistics/get
    for (const auto& name : body.array("names")) (void)name.is_string();
  });
  route([&] {  // statistics/update
    const auto& updates = body.array("updates");
    for (size_t i = 0; i < updates.size(); ++i) {
      if (!updates[i].is_object()) continue;
      const std::string path = "updates[" + std::to_string(i) + "]";
      (void)RequestBody::text_of(updates[i], "name", path);
      (void)RequestBody::int32_of(updates[i], "value", path, "invalid_value");
    }
  });

  for (const char* field : {"amount", "price", "value"}) check_int32(body.json(), field, read_int32);
  if (auto updates = body.json().find("updates"); updates != body.json().end() && updates->is_array()) {
    for (const auto& update : *updates)
      if (update.is_object()) check_int32(update, "value", read_int32);
  }
  return 0;
}
