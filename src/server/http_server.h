// The HTTP/1.1 layer: a few I/O threads serve every connection (an idle or slow connection
// costs a socket and a timer, never a thread), and each request read whole goes to a bounded
// pool of handler threads. The limits that keep hostile or broken clients from starving the
// others live here: deadlines for a whole header and a whole body, an idle timeout between
// requests, one body limit counted after de-chunking, refusal of compressed or ambiguously
// framed bodies, caps on connections per client address and in all, and 503 with Retry-After
// when the handler queue is full or its requests have waited past its bound in time. With a
// certificate and key it speaks HTTPS (TLS 1.2 or 1.3) instead, the handshake under a deadline
// of its own.
#pragma once

#include <spdlog/logger.h>

#include <memory>

#include "server/http_message.h"
#include "server/http_settings.h"
#include "server/metrics.h"

namespace ducktrail::server {

// What the HTTP layer serves.
class HttpService {
 public:
  virtual ~HttpService() = default;
  // True for requests cheap enough to answer on the connection's I/O thread (they never wait),
  // so that they are not queued behind the others.
  virtual bool answers_at_once(const HttpRequest& request) const = 0;
  // Answers a request that arrived whole; runs on a handler thread unless answers_at_once.
  virtual void handle(const HttpRequest& request, HttpResponse& response) = 0;
  // Told of each answer the HTTP layer made itself (an unreadable, oversized or refused
  // request); `request` holds what could be read of its request line, its client address and
  // when it arrived, not its header fields (they are not copied for a request not served).
  virtual void refused(const HttpRequest& request, const HttpResponse& response) = 0;
};

class HttpServer {
 public:
  HttpServer(HttpSettings settings, HttpService& service, Metrics& metrics,
             std::shared_ptr<spdlog::logger> logger);
  ~HttpServer();  // stop()
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens, then starts serving; returns the bound port. Throws std::runtime_error
  // saying what failed (a bad trusted-proxy address, a port that cannot be bound, a TLS
  // certificate or key that cannot be used).
  int start();

  // Stops accepting, closes the connections that wait for or are still sending a request,
  // lets the requests being handled finish and their answers go out, then joins every thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ducktrail::server
