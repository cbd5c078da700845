// The bytes of an answer on the wire: status line, header lines sorted by name without regard
// to case (the order clients of this server have always seen), then the body. Content-Length
// is always sent; a connection that stays open says so with Keep-Alive, one that closes with
// Connection: close.
#pragma once

#include <cstddef>
#include <string>

#include "server/http_message.h"

namespace ducktrail::server {

struct AnswerFraming {
  bool close = false;      // the connection closes after this answer
  bool omit_body = false;  // an answer to HEAD: the headers of the full answer, no body
  long keep_alive_seconds = 5;
  std::size_t keep_alive_max = 100000;
};

std::string answer_text(const HttpResponse& response, const AnswerFraming& framing);

// "Not Found" for 404; "Unknown" for a status without a reason phrase here.
const char* reason_phrase(int status);

}  // namespace ducktrail::server
