// Refusals as the API reports them: an HTTP status and {"error": {"code", "message", "details"}}.
// Handlers throw ApiError from anywhere in their checks; the dispatcher turns it into the
// answer, so a refused request never reaches storage half-checked.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace ducktrail::server {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, std::string message,
           nlohmann::json details = nlohmann::json::object())
      : std::runtime_error(message), status_(status), code_(std::move(code)), details_(std::move(details)) {}

  int status() const { return status_; }
  const std::string& code() const { return code_; }
  const nlohmann::json& details() const { return details_; }

 private:
  int status_;
  std::string code_;
  nlohmann::json details_;
};

// The JSON text of an error answer.
std::string error_body(const std::string& code, const std::string& message,
                       const nlohmann::json& details = nlohmann::json::object());
inline std::string error_body(const ApiError& error) {
  return error_body(error.code(), error.what(), error.details());
}

}  // namespace ducktrail::server
