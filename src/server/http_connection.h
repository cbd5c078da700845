// One client connection on Asio: waits for a request (idle timeout), reads its header and its
// body each under one deadline for the whole of it, checks the framing, hands the request to
// the handler pool and writes the answer. A connection's work runs on the one I/O thread whose
// io_context its socket belongs to, so no two of its steps ever run at once; the one exception
// is the answer of a handled request, which its handler thread sends itself while the
// connection waits for it and does nothing else (the I/O thread then takes over again).
//
// Over TLS the connection first completes the handshake under its own deadline, and every read
// and write goes through the TLS stream on the I/O thread: the handler thread hands its answer
// over instead of sending it, and nothing is read or written without the event loop.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/client_address.h"
#include "server/connection_limits.h"
#include "server/handler_pool.h"
#include "server/http_answer_text.h"
#include "server/http_server.h"
#include "server/loop_lag.h"

namespace ducktrail::server {

class HttpConnection;

// The connections that are open, so that stop() can tell each to finish and wait for them.
class ConnectionRegistry {
 public:
  // False once close_all() has begun: the connection is to be dropped.
  bool add(const std::shared_ptr<HttpConnection>& connection);
  void remove(const HttpConnection* connection);
  // Tells every open connection that the server stops, then waits until all have closed.
  void close_all_and_wait();
  // True once close_all_and_wait() has begun; from any thread.
  bool closing() const { return closing_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::condition_variable emptied_;
  std::atomic<bool> closing_{false};
  std::unordered_map<const HttpConnection*, std::weak_ptr<HttpConnection>> open_;
};

// The 503 overloaded answer, made once per server: refusing must stay much cheaper than serving.
struct OverloadedAnswer {
  explicit OverloadedAnswer(const HttpSettings& settings);
  HttpResponse response;
  std::string kept_alive;  // its bytes on a connection that stays open, as most do
};

// What every connection of one server shares.
struct ConnectionContext {
  const HttpSettings& settings;
  HttpService& service;
  HandlerPool& handlers;
  ConnectionLimits& limits;
  const TrustedProxies& proxies;
  Metrics& metrics;
  ConnectionRegistry& registry;
  const OverloadedAnswer& overloaded;
  boost::asio::ssl::context* tls;  // null: plain HTTP
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // `peer` is the canonical text of the peer's address.
  // `lag` is that of the I/O thread the socket belongs to.
  HttpConnection(boost::asio::ip::tcp::socket socket, std::string peer, ConnectionContext& context,
                 LoopLag& lag);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  ConnectionLimits::Slot& slot() { return slot_; }
  boost::asio::any_io_executor executor() { return socket_.get_executor(); }

  // Serves the connection, or, when the limits refused it, answers 503 and closes. On the
  // connection's I/O thread.
  void start(ConnectionLimits::Verdict verdict);
  // The server stops: close unless a request is being answered. On the connection's I/O thread.
  void server_stopping();

 private:
  enum class State { handshake, idle, header, body, handling, writing, lingering, closed };
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  void begin(ConnectionLimits::Verdict verdict);  // once the connection can carry HTTP
  // TLS: waits for the client's first bytes, answers plain HTTP in plain text, else shakes hands.
  void handshake(ConnectionLimits::Verdict verdict);
  void on_first_bytes(ConnectionLimits::Verdict verdict);
  template <typename Buffers, typename Handler>
  void write_async(const Buffers& buffers, Handler&& handler);  // over TLS when it is on
  void wait_for_request();
  void read_header();
  void on_header(boost::system::error_code error);
  void copy_request_line();  // the parser's method and target, into request_
  void copy_fields();        // the parser's header fields, into request_, once it is to be served
  bool header_acceptable();  // checks version, method, framing and limits; false when refused
  void read_body();
  void on_body(boost::system::error_code error);
  void on_request();
  void refuse_overloaded();  // on the I/O thread: the queue will not take the request
  std::string overloaded_text(const AnswerFraming& framed) const;
  // On the handler thread: serves the request (or, `expired`, refuses it) and sends the answer.
  void answer_from_handler(const HttpRequest& request, bool expired);
  // Back on the I/O thread: `sent` bytes of `text` went out before the send would have waited.
  void on_handled(std::string text, std::size_t sent, boost::system::error_code error, bool close_after);

  // Answers from the HTTP layer itself; `keep_open` only when the whole request was read.
  void refuse(int status, const char* code, const std::string& message, bool keep_open = false);
  void refuse_with(int status, const std::string& body, bool keep_open);  // `body`: an error_body()
  void refuse_read_error(boost::system::error_code error);
  AnswerFraming framing() const;
  void send(const HttpResponse& response);
  // Sends `text` (an answer made for this connection, or one made once and shared).
  void send_text(const std::string& text, bool close_after);
  // Writes what is left of output_ from `sent` on, without waiting when the socket takes it all.
  void write_rest(std::size_t sent, bool close_after);
  void on_sent(boost::system::error_code error, bool close_after);
  void linger();
  void discard();
  void close();

  using Clock = std::chrono::steady_clock;
  void arm(std::chrono::milliseconds timeout);  // the connection closes unless it moves on within this
  void disarm();                                // no deadline (while a handler answers)
  void set_timer(Clock::time_point at);

  ConnectionContext& context_;
  LoopLag& lag_;
  boost::asio::ip::tcp::socket socket_;
  // Set while the connection speaks TLS; over socket_, which it does not own.
  std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> tls_;
  boost::asio::steady_timer timer_;
  unsigned timer_generation_ = 0;  // of the one wait that counts
  bool timer_set_ = false;
  Clock::time_point timer_at_{};
  Clock::time_point deadline_ = Clock::time_point::max();
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  HttpRequest request_;
  std::string output_;
  // The socket's descriptor, for the handler thread's send: the socket is not closed while a
  // handler has the request, so the number stays this connection's.
  const int descriptor_;
  const std::string peer_;
  ConnectionLimits::Slot slot_;
  State state_ = State::idle;
  bool counted_ = false;               // in the open-connections metric
  std::atomic<bool> stopping_{false};  // read by the handler thread as it frames the answer
  bool close_after_ = false;
  bool omit_body_ = false;
  std::size_t served_ = 0;
};

}  // namespace ducktrail::server
