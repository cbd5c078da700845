// The page's files and the cross-origin rules in front of the API (see static_files.h).
#include "server/static_files.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ducktrail::server {

namespace {

// Scripts only from this origin, WebAssembly compiled from them, nothing inline, no plugins,
// no framing; the page talks to its own origin only.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; media-src 'self' blob:; object-src 'none'; base-uri 'none'; "
    "frame-ancestors 'none'; form-action 'none'";

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char holds for bytes above 127 where char is signed.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool takes_gzip(const HttpRequest& request) {
  return lower(request.get_header_value("Accept-Encoding")).find("gzip") != std::string::npos;
}

// Takes the whole file into memory. An empty file still counts as read, because inserting no
// characters marks only `text` as failed, not `in`.
bool read_file(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return static_cast<bool>(in) || in.eof();
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
// Symbolic links are followed.
bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// serve_file gives this same answer to a forbidden path and to an absent file; no-store keeps a
// cached 404 from hiding a file added later.
void not_found(HttpResponse& response) {
  response.status = 404;
  response.set_header("Cache-Control", "no-store");
  response.set_content("not found\n", "text/plain; charset=utf-8");
}

}  // namespace

std::string content_type_of(const std::filesystem::path& name) {
  const std::string extension = lower(name.extension().string());
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".js") return "text/javascript; charset=utf-8";
  if (extension == ".wasm") return "application/wasm";
  if (extension == ".css") return "text/css; charset=utf-8";
  if (extension == ".json") return "application/json";
  if (extension == ".png") return "image/png";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".ico") return "image/x-icon";
  if (extension == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// For app.0123456789ab.js the last dot is at 16, so the digest starts at 4 and the dot before it
// sits at 3: true. For app.js the last dot is at 3: false.
bool content_hashed(const std::string& file_name) {
  // <stem>.<12 hex digits>.<extension>
  const auto last = file_name.rfind('.');
  // Keeps the unsigned subtractions below from wrapping: 12 digits and the dot before them need 13
  // characters ahead of the last dot.
  if (last == std::string::npos || last < 13) return false;
  const auto digest_start = last - 12;
  if (file_name[digest_start - 1] != '.') return false;
  for (size_t i = digest_start; i < last; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(file_name[i]))) return false;
  return true;
}

WebFront::WebFront(HttpService& api, WebFrontSettings settings) : api_(api), settings_(std::move(settings)) {}

// The prefix includes its closing slash, so /v1 alone is not an API path; the other two must match
// exactly.
bool WebFront::is_api_path(const std::string& path) const {
  return path.rfind("/v1/", 0) == 0 || path == "/healthz" || path == "/metrics";
}

// Origins are compared as whole strings, so scheme, port and letter case must match the configured
// entry.
bool WebFront::allowed_origin(const HttpRequest& request) const {
  if (settings_.cors_origins.empty() || !request.has_header("Origin")) return false;
  const std::string origin = request.get_header_value("Origin");
  for (const auto& allowed : settings_.cors_origins)
    if (allowed == origin) return true;
  return false;
}

// Follows the routing in handle, so the two must change together. Page paths give false because
// serve_file reads the disk.
bool WebFront::answers_at_once(const HttpRequest& request) const {
  if (request.method == "OPTIONS" && allowed_origin(request)) return true;
  if (!is_api_path(request.path) && !settings_.web_root.empty()) return false;
  return api_.answers_at_once(request);
}

void WebFront::handle(const HttpRequest& request, HttpResponse& response) {
  const bool cross_origin = allowed_origin(request);
  // The request-method header marks a CORS preflight; an OPTIONS request without it goes on to the
  // API.
  if (cross_origin && request.method == "OPTIONS" && request.has_header("Access-Control-Request-Method")) {
    response.status = 204;
    response.set_header("Access-Control-Allow-Origin", request.get_header_value("Origin"));
    response.set_header("Access-Control-Allow-Methods", "GET, POST");
    response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Idempotency-Key");
    response.set_header("Access-Control-Max-Age", "600");
    response.set_header("Vary", "Origin");
    api_.refused(request, response);  // the API's log line and metrics count it
    return;
  }
  // Other methods on a page path, such as POST, fall through to the API, as does everything when
  // no web root is set.
  if (!settings_.web_root.empty() && !is_api_path(request.path) &&
      (request.method == "GET" || request.method == "HEAD")) {
    serve_file(request, response);
    return;
  }
  api_.handle(request, response);
  // Added whatever status the API set, since a browser hides even an error answer from the calling
  // script without the allow header.
  if (cross_origin) {
    response.set_header("Access-Control-Allow-Origin", request.get_header_value("Origin"));
    response.set_header("Access-Control-Expose-Headers", "Retry-After");
    response.set_header("Vary", "Origin");
  }
}

void WebFront::refused(const HttpRequest& request, const HttpResponse& response) {
  api_.refused(request, response);
}

void WebFront::serve_file(const HttpRequest& request, HttpResponse& response) const {
  // The decoded path, segment by segment: nothing may climb out of the folder or hide a file.
  std::filesystem::path relative;
  std::string segment;
  std::istringstream parts(request.path);
  while (std::getline(parts, segment, '/')) {
    // Skips the empty piece before the leading slash and those from doubled slashes: /a//b becomes
    // a/b.
    if (segment.empty()) continue;
    // The leading-dot test also refuses hidden files; a NUL would cut the name short in system
    // calls, and a backslash separates folders on Windows.
    if (segment == "." || segment == ".." || segment.front() == '.' ||
        segment.find('\0') != std::string::npos || segment.find('\\') != std::string::npos) {
      not_found(response);
      return;
    }
    relative /= segment;
  }
  // Only the root gets index.html; a path naming a folder fails the regular-file test and ends in
  // 404.
  if (relative.empty()) relative = "index.html";
  const std::filesystem::path file = settings_.web_root / relative;
  if (!regular_file(file)) {
    not_found(response);
    return;
  }
  // app.js is sent from app.js.gz when that lies beside it, but the unpacked file must exist too.
  const std::filesystem::path packed = file.string() + ".gz";
  const bool gzip = takes_gzip(request) && regular_file(packed);
  std::string bytes;
  if (!read_file(gzip ? packed : file, bytes)) {
    not_found(response);
    return;
  }
  response.status = 200;
  // Typed by the unpacked name, as the .gz suffix would give application/octet-stream.
  const std::string type = content_type_of(file.filename());
  response.set_content(std::move(bytes), type);
  if (gzip) response.set_header("Content-Encoding", "gzip");
  // Set on the plain variant too, so that a shared cache keeps both apart.
  response.set_header("Vary", "Accept-Encoding");
  response.set_header("X-Content-Type-Options", "nosniff");
  // A name carrying a digest may be cached for 31536000 seconds, 365 days; the rest is fetched
  // anew each time, so a changed index.html takes effect at once.
  response.set_header("Cache-Control", content_hashed(file.filename().string())
                                           ? "public, max-age=31536000, immutable"
                                           : "no-store");
  // A prefix test, because the type continues with its charset.
  if (type.rfind("text/html", 0) == 0) {
    response.set_header("Content-Security-Policy", kPagePolicy);
    response.set_header("Referrer-Policy", "no-referrer");
  }
}

}  // namespace ducktrail::server
