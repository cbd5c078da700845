// Where the server listens and the limits of its HTTP layer. Every limit is a server option
// (ServerOptions derives from this; the program has a flag for each).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace ducktrail::server {

struct HttpSettings {
  // ---- Where to listen ----
  std::string host = "127.0.0.1";
  int port = 8470;  // 0 picks a free port; read it back with Server::port() after start()

  // ---- Threads ----
  // A few I/O threads serve every connection: an idle or slow connection holds no thread.
  std::size_t io_threads = 2;
  // Requests run on the handler threads; they wait on storage (a write waits for its group
  // commit), so there are more of them than cores, and as many writes as there are handler
  // threads share one commit.
  std::size_t handler_threads = 64;
  // Requests read whole and waiting for a handler thread. One more is answered at once with 503
  // overloaded and Retry-After instead of waiting.
  std::size_t handler_queue = 256;
  // The same queue bounded in time, so that what the server accepts is answered promptly however
  // much a request costs: while the oldest waiting request has waited longer than this, new ones
  // are answered 503 overloaded at once, and a request that waited longer by the time a handler
  // thread is free for it is answered so instead of being run. A request's wait begins before it
  // is read: an I/O thread too busy to read what arrives counts as that much waiting (probed a
  // few times within this bound while requests come). Zero: bounded in length only.
  std::chrono::milliseconds handler_queue_wait{20};
  std::chrono::seconds retry_after{1};  // in every 503 the HTTP layer sends

  // ---- Connections ----
  std::size_t max_connections = 10000;            // open at once, in all; beyond: 503 and close
  std::size_t max_connections_per_address = 256;  // open at once from one client address
  // Peers that are reverse proxies: for their requests the client is the last X-Forwarded-For
  // hop (the one the proxy added), and limits per address key on it. IP addresses.
  std::vector<std::string> trusted_proxies;
  std::size_t keep_alive_max_requests = 100000;  // requests on one connection before it closes

  // ---- Deadlines ----
  std::chrono::milliseconds keep_alive_timeout{5000};  // for the first byte of the next request
  std::chrono::milliseconds header_timeout{5000};      // for a whole header, from its first byte
  std::chrono::milliseconds body_timeout{5000};        // for a whole body, from the header's end
  std::chrono::milliseconds write_timeout{5000};       // for a whole answer

  // ---- Sizes ----
  std::size_t max_header_bytes = 16 * 1024;  // request line and header fields; beyond: 431
  // Counted on the body's bytes after de-chunking (compressed bodies are refused, 415); a larger
  // body is answered 413 body_too_large as soon as it passes the limit, a larger declared
  // Content-Length before any of the body is read.
  std::size_t max_body_bytes = 64 * 1024;

  // ---- TLS ----
  // Both set: every connection speaks HTTPS, with this certificate (PEM, its chain leaf first)
  // and private key (PEM). Both empty: plain HTTP.
  std::string tls_certificate_file;
  std::string tls_key_file;
  // For a whole TLS handshake, from the connection's acceptance: a client that never finishes it
  // is closed, and meanwhile costs a socket and a timer, no thread.
  std::chrono::milliseconds tls_handshake_timeout{5000};
  bool tls() const { return !tls_certificate_file.empty() || !tls_key_file.empty(); }
};

}  // namespace ducktrail::server
