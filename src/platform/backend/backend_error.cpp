// The one-line text report of a failed backend request, shared by every BackendClient.
#include <algorithm>

#include "platform/backend/backend_types.h"

namespace platform {

namespace {

// Server messages are free text: keep the report on one line whatever they hold.
std::string one_line(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

std::string error_report(const BackendError& error) {
  if (error.http_status == 0 && error.code == "network_error") {
    return one_line(error.route + ": network error: " + error.message);
  }
  if (error.http_status == 0) {
    // Refused before anything was sent (e.g. "not_logged_in").
    return one_line(error.route + ": " + error.code + ": " + error.message);
  }
  return one_line(error.route + ": " + std::to_string(error.http_status) + " " + error.code + ": " +
                  error.message);
}

}  // namespace platform
