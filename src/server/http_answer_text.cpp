// Answer serialisation.
#include "server/http_answer_text.h"

#include <algorithm>
#include <cctype>

namespace ducktrail::server {
namespace {

// Turns a response and its framing into the exact text to send. answer_text gathers the headers,
// adds those that depend on the body and on whether the connection stays open, sorts them with
// name_less and writes everything into one string. name_less compares names without regard to
// case, going through unsigned char because std::tolower is undefined for negative values. No
// state is kept between calls.
bool name_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

const char* reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 417:
      return "Expectation Failed";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

std::string answer_text(const HttpResponse& response, const AnswerFraming& framing) {
  // A copy, since the response is const and one response may be serialised several times with
  // different framing.
  std::vector<std::pair<std::string, std::string>> headers = response.headers;
  if (!response.content_type.empty()) headers.emplace_back("Content-Type", response.content_type);
  // Taken from the full body even when omit_body is set, so an answer to HEAD reports the length a
  // GET would have.
  headers.emplace_back("Content-Length", std::to_string(response.body.size()));
  if (framing.close) {
    headers.emplace_back("Connection", "close");
  } else {
    headers.emplace_back("Keep-Alive", "timeout=" + std::to_string(framing.keep_alive_seconds) +
                                           ", max=" + std::to_string(framing.keep_alive_max));
  }
  // Stable, so headers with the same name keep the order in which they were added.
  std::stable_sort(headers.begin(), headers.end(),
                   [](const auto& a, const auto& b) { return name_less(a.first, b.first); });

  std::string text;
  // Only a reservation: 32 stands for the status line and the blank line, and the 4 per header for
  // ": " and CRLF. A 404 needs 26 of the 32; a 431, with its 31-character phrase, needs 48, and
  // the string may simply grow.
  std::size_t size = 32 + (framing.omit_body ? 0 : response.body.size());
  for (const auto& [name, value] : headers) size += name.size() + value.size() + 4;
  text.reserve(size);
  text += "HTTP/1.1 ";
  text += std::to_string(response.status);
  text += ' ';
  text += reason_phrase(response.status);
  text += "\r\n";
  for (const auto& [name, value] : headers) {
    text += name;
    text += ": ";
    text += value;
    text += "\r\n";
  }
  // The empty line ends the header block and is sent even when no body follows.
  text += "\r\n";
  if (!framing.omit_body) text += response.body;
  return text;
}

}  // namespace ducktrail::server
