// Field readers of a JSON request body.
#include "server/request_body.h"

#include <limits>

#include "server/api_error.h"

namespace ducktrail::server {
namespace {

// The path "updates[2]" and the field "value" give "updates[2].value"; an empty path, for the
// top-level object, gives the bare field name.
std::string name_of(const std::string& path, const char* field) {
  return path.empty() ? std::string(field) : path + "." + field;
}

// The result refers into `object`, which must outlive it. A nested value that is not an object has
// no members to find, so it ends up as missing_field too.
const nlohmann::json& field_of(const nlohmann::json& object, const char* field, const std::string& path) {
  auto found = object.find(field);
  if (found == object.end()) {
    throw ApiError(400, "missing_field", "missing field \"" + name_of(path, field) + "\"",
                   {{"field", name_of(path, field)}});
  }
  return *found;
}

[[noreturn]] void wrong_type(const std::string& path, const char* field, const char* expected) {
  throw ApiError(400, "wrong_type", "field \"" + name_of(path, field) + "\" must be " + expected,
                 {{"field", name_of(path, field)}, {"expected", expected}});
}

}  // namespace

RequestBody::RequestBody(const std::string& text) {
  // The false argument turns off the library's own exceptions: bad text comes back as a discarded
  // value, which the next check turns into an ApiError.
  json_ = nlohmann::json::parse(text, nullptr, false);
  if (json_.is_discarded()) throw ApiError(400, "invalid_json", "the request body is not valid JSON");
  if (!json_.is_object()) throw ApiError(400, "invalid_json", "the request body must be a JSON object");
}

std::string RequestBody::text(const char* field) const { return text_of(json_, field, ""); }

bool RequestBody::boolean(const char* field) const {
  const auto& value = field_of(json_, field, "");
  // A field set to null is present, so it is reported as wrong_type and not as missing_field. The
  // same goes for the other readers.
  if (!value.is_boolean()) wrong_type("", field, "a boolean");
  return value.get<bool>();
}

std::int32_t RequestBody::int32(const char* field, const char* out_of_range_code) const {
  return int32_of(json_, field, "", out_of_range_code);
}

// Returns a reference into json_, valid only while this RequestBody lives.
const nlohmann::json& RequestBody::array(const char* field) const {
  const auto& value = field_of(json_, field, "");
  if (!value.is_array()) wrong_type("", field, "an array");
  return value;
}

std::string RequestBody::text_of(const nlohmann::json& object, const char* field, const std::string& path) {
  const auto& value = field_of(object, field, path);
  if (!value.is_string()) wrong_type(path, field, "a string");
  return value.get<std::string>();
}

std::int32_t RequestBody::int32_of(const nlohmann::json& object, const char* field, const std::string& path,
                                   const char* out_of_range_code) {
  const auto& value = field_of(object, field, path);
  // Holds for signed and unsigned integers but not for floating point, so 3.0 is a wrong_type
  // although its value is whole.
  if (!value.is_number_integer()) wrong_type(path, field, "an integer");
  // The parser keeps non-negative integers as unsigned and negative ones as signed, so each is
  // compared in its own type. Read as signed, 18446744073709551615 would turn into -1 and pass the
  // range check.
  const bool fits =
      value.is_number_unsigned()
          ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
          : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
  if (!fits) {
    throw ApiError(400, out_of_range_code,
                   "field \"" + name_of(path, field) + "\" must fit in a 32-bit signed integer",
                   {{"field", name_of(path, field)}});
  }
  // Lossless after the check above: the value is already known to lie between -2147483648 and
  // 2147483647.
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}

}  // namespace ducktrail::server
