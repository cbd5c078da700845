// A request as the API sees it, once the HTTP layer has read it whole, and the answer a handler
// fills in. Header names compare without regard to case; the path and query parameters are
// percent-decoded. Nothing here knows about sockets, so the API can be driven without them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ducktrail::server {

struct HttpRequest {
  std::string method;                                        // as sent: "GET", "POST", ...
  std::string target;                                        // as sent: path and query
  std::string path;                                          // decoded path, without the query
  std::vector<std::pair<std::string, std::string>> params;   // decoded query, in order
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string body;
  // Who sent it: the peer's address, or the last X-Forwarded-For hop when the peer is a
  // trusted proxy. Limits and logs that are per client key on this.
  std::string client_address;
  std::chrono::steady_clock::time_point received_at{};  // when the whole request had been read

  bool has_header(std::string_view name) const;
  std::string get_header_value(std::string_view name) const;  // the first one, "" when absent
  bool has_param(std::string_view name) const;
  std::string get_param_value(std::string_view name) const;  // the first one, "" when absent

  // Splits `target` into the decoded `path` and `params`.
  void parse_target();
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type and Content-Length
  std::string content_type;
  std::string body;

  void set_header(std::string name, std::string value);  // replaces one of the same name
  void set_content(std::string text, std::string type) {
    body = std::move(text);
    content_type = std::move(type);
  }
};

bool iequals(std::string_view a, std::string_view b);

// %XX escapes decoded (invalid ones kept as they are); `plus_is_space` for query parts.
std::string percent_decoded(std::string_view text, bool plus_is_space);

}  // namespace ducktrail::server
