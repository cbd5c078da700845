// What the server answers besides its API: the built game page from a folder (--web-root) on the
// same origin as the API, and cross-origin access to the API for the page origins allowed
// (--cors-origin). WebFront wraps the API's service and passes every API request on to it.
//
// Files: GET and HEAD of any path outside the API's (/v1/, /healthz, /metrics) are served from
// the folder ("/" is index.html); the type follows the name (application/wasm for .wasm); when
// the browser takes gzip and "<file>.gz" exists, that is sent with Content-Encoding: gzip. Names
// carrying a content digest ("ducktrail.1d78813f5a2a.wasm") are cached for a year, everything
// else (the page itself) not at all; pages carry a strict Content-Security-Policy. A path that
// leaves the folder, or names no regular file, is 404.
//
// Cross-origin: off unless origins are named. A request from an allowed Origin gets
// Access-Control-Allow-Origin with it; its preflight (OPTIONS with Access-Control-Request-Method)
// is answered 204, allowing GET and POST with Authorization, Content-Type and Idempotency-Key.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "server/http_server.h"

namespace ducktrail::server {

struct WebFrontSettings {
  std::filesystem::path web_root;         // empty: no files are served
  std::vector<std::string> cors_origins;  // "https://games.example.com"; empty: same origin only
};

class WebFront final : public HttpService {
 public:
  WebFront(HttpService& api, WebFrontSettings settings);

  bool answers_at_once(const HttpRequest& request) const override;
  void handle(const HttpRequest& request, HttpResponse& response) override;
  void refused(const HttpRequest& request, const HttpResponse& response) override;

  // Whether either feature is on (else the API's service can be used alone).
  bool enabled() const { return !settings_.web_root.empty() || !settings_.cors_origins.empty(); }

 private:
  bool is_api_path(const std::string& path) const;
  bool allowed_origin(const HttpRequest& request) const;
  void serve_file(const HttpRequest& request, HttpResponse& response) const;

  HttpService& api_;
  WebFrontSettings settings_;
};

// The Content-Type a served file's name calls for.
std::string content_type_of(const std::filesystem::path& name);
// Whether a file name carries a content digest of 12 hexadecimal digits ("page.d0ed4c613ad6.js").
bool content_hashed(const std::string& file_name);

}  // namespace ducktrail::server
