// Header lookup without regard to case, query and path decoding.
#include "server/http_message.h"

#include <cctype>

namespace ducktrail::server {
namespace {

// Returns 0 to 15, or -1 for a character that is no hex digit, which percent_decoded() takes as a
// sign that the escape is malformed.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// With duplicates the earliest entry wins. The pointer leads into `list`, so it holds only until
// that list changes; null means no match.
template <class List>
const std::string* first_of(const List& list, std::string_view name, bool ignore_case) {
  for (const auto& [key, value] : list) {
    if (ignore_case ? iequals(key, name) : key == name) return &value;
  }
  return nullptr;
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char other than EOF, which bytes
    // above 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string percent_decoded(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape needs two characters after the '%'. A cut-off or malformed one such as "%4" or
    // "%zz" is no error and is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%2B" gives 2 * 16 + 11 = 43, a '+'; the `continue` keeps it from becoming a space
        // below.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += plus_is_space && c == '+' ? ' ' : c;
  }
  return out;
}

bool HttpRequest::has_header(std::string_view name) const { return first_of(headers, name, true); }

// An absent header and an empty one both give an empty string; has_header() tells them apart.
std::string HttpRequest::get_header_value(std::string_view name) const {
  const std::string* value = first_of(headers, name, true);
  return value ? *value : std::string();
}

bool HttpRequest::has_param(std::string_view name) const { return first_of(params, name, false); }

std::string HttpRequest::get_param_value(std::string_view name) const {
  const std::string* value = first_of(params, name, false);
  return value ? *value : std::string();
}

// Splits before decoding, so an escaped '&' or '=' stays inside its name or value.
// "/a+b?x=1%262&&y" gives path "/a+b" and params x = "1&2" and y = "".
void HttpRequest::parse_target() {
  const auto question = target.find('?');
  path = percent_decoded(std::string_view(target).substr(0, question), false);
  params.clear();
  if (question == std::string::npos) return;
  std::string_view query = std::string_view(target).substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (!part.empty()) {
      const auto equals = part.find('=');
      params.emplace_back(
          percent_decoded(part.substr(0, equals), true),
          equals == std::string_view::npos ? std::string() : percent_decoded(part.substr(equals + 1), true));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

void HttpResponse::set_header(std::string name, std::string value) {
  for (auto& [key, existing] : headers) {
    if (iequals(key, name)) {
      // The entry keeps its place and the spelling of its name; only the value changes.
      existing = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

}  // namespace ducktrail::server
