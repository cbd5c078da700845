// Reading a JSON request body with the API's error codes: invalid_json for text that does not
// parse or is not an object, missing_field and wrong_type naming the field. Unknown fields are
// ignored so that older servers accept newer clients.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ducktrail::server {

class RequestBody {
 public:
  // Parses `text`; throws ApiError(400, "invalid_json") unless it is a JSON object.
  explicit RequestBody(const std::string& text);

  const nlohmann::json& json() const { return json_; }

  std::string text(const char* field) const;
  bool boolean(const char* field) const;
  // An integer that fits in 32 bits, else ApiError(400, out_of_range_code).
  std::int32_t int32(const char* field, const char* out_of_range_code) const;
  // The field, required to be an array (possibly empty).
  const nlohmann::json& array(const char* field) const;
  bool has(const char* field) const { return json_.contains(field); }

  // The same readers for a nested object, with `path` naming it in messages ("updates[2]").
  static std::string text_of(const nlohmann::json& object, const char* field, const std::string& path);
  static std::int32_t int32_of(const nlohmann::json& object, const char* field, const std::string& path,
                               const char* out_of_range_code);

 private:
  nlohmann::json json_;
};

}  // namespace ducktrail::server
