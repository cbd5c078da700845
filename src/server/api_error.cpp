// Error answer text.
#include "server/api_error.h"

namespace ducktrail::server {

std::string error_body(const std::string& code, const std::string& message, const nlohmann::json& details) {
  nlohmann::json body{{"error", {{"code", code}, {"message", message}, {"details", details}}}};
  // Messages may quote client input; replace invalid UTF-8 rather than fail to answer.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ducktrail::server
