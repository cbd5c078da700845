// The life of one connection: idle -> header -> body -> handling -> writing -> idle ..., with
// one timer for whichever deadline applies. A refused request is answered with
// Connection: close, after which the connection lingers briefly, discarding what the client
// still sends, so that the client reads the answer instead of a reset.
//
// Every trip through an I/O thread's event loop waits behind the steps of all its other
// connections, and under load those waits, not the work, are most of a request's time. So each
// step first does what it can at once: the header and body that have arrived are parsed when
// the socket turns readable, an answer is written straight away, and a handled request's answer
// is sent by its handler thread. Only what would wait (a request still arriving, a client not
// reading its answer) goes back to the event loop. Over TLS those shortcuts are not taken: the
// TLS stream may have to write while it reads, which only its asynchronous operations on the
// connection's own I/O thread do safely.
#include "server/http_connection.h"

#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <cerrno>

#include "server/api_error.h"
#include "server/http_answer_text.h"

namespace ducktrail::server {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

// How long a connection that is being closed keeps reading what its client still sends.
constexpr std::chrono::milliseconds linger_time{1000};
// Request lines longer than this are answered 414, as they always were.
constexpr std::size_t max_target_bytes = 8192;
const std::string continue_text = "HTTP/1.1 100 Continue\r\n\r\n";

bool known_method(const std::string& method) {
  static const char* const methods[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
  for (const char* known : methods) {
    if (method == known) return true;
  }
  return false;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_http_error(const error_code& error) {
  return &error.category() == &http::make_error_code(http::error::bad_method).category();
}

AnswerFraming framing_of(const HttpSettings& settings, bool close, bool omit_body) {
  AnswerFraming framing;
  framing.close = close;
  framing.omit_body = omit_body;
  framing.keep_alive_seconds = static_cast<long>((settings.keep_alive_timeout.count() + 999) / 1000);
  framing.keep_alive_max = settings.keep_alive_max_requests;
  return framing;
}

// Sends what the socket takes without waiting, from `sent` on, and moves `sent` past it. A full
// send buffer is no error: the caller waits for the rest.
error_code send_without_waiting(int descriptor, const std::string& text, std::size_t& sent) {
  while (sent < text.size()) {
    const ssize_t n = ::send(descriptor, text.data() + sent, text.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return {};
    } else {
      return error_code(errno, boost::system::system_category());
    }
  }
  return {};
}

}  // namespace

// ---- Answers made once ----

// From the I/O thread (the queue refused the request) or from a handler thread (the request
// waited past the queue's bound).
OverloadedAnswer::OverloadedAnswer(const HttpSettings& settings) {
  response.status = 503;
  response.set_content(error_body("overloaded", "the server is busy; try again shortly"), "application/json");
  response.set_header("Retry-After", std::to_string(settings.retry_after.count()));
  kept_alive = answer_text(response, framing_of(settings, false, false));
}

// ---- Registry ----

bool ConnectionRegistry::add(const std::shared_ptr<HttpConnection>& connection) {
  std::lock_guard lock(mutex_);
  if (closing_) return false;
  open_.emplace(connection.get(), connection);
  return true;
}

void ConnectionRegistry::remove(const HttpConnection* connection) {
  std::lock_guard lock(mutex_);
  open_.erase(connection);
  if (open_.empty()) emptied_.notify_all();
}

void ConnectionRegistry::close_all_and_wait() {
  std::vector<std::shared_ptr<HttpConnection>> open;
  {
    std::lock_guard lock(mutex_);
    closing_.store(true, std::memory_order_release);
    for (const auto& [pointer, weak] : open_) {
      if (auto connection = weak.lock()) open.push_back(std::move(connection));
    }
  }
  for (auto& connection : open) {
    asio::post(connection->executor(), [connection] { connection->server_stopping(); });
  }
  open.clear();  // the connections must be free to end
  std::unique_lock lock(mutex_);
  emptied_.wait(lock, [this] { return open_.empty(); });
}

// ---- Connection ----

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, std::string peer, ConnectionContext& context,
                               LoopLag& lag)
    : context_(context),
      lag_(lag),
      socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      descriptor_(socket_.native_handle()),
      peer_(std::move(peer)) {
  // Reads and writes tried at once report that they would wait instead of waiting.
  error_code ignored;
  socket_.non_blocking(true, ignored);
  if (context_.tls != nullptr) tls_.emplace(socket_, *context_.tls);
}

HttpConnection::~HttpConnection() {
  if (counted_) context_.metrics.connection_closed();
  context_.registry.remove(this);
}

void HttpConnection::start(ConnectionLimits::Verdict verdict) {
  if (tls_) return handshake(verdict);
  begin(verdict);
}

void HttpConnection::begin(ConnectionLimits::Verdict verdict) {
  if (verdict == ConnectionLimits::Verdict::admitted) {
    counted_ = true;
    context_.metrics.connection_opened();
    wait_for_request();
    return;
  }
  request_.client_address = peer_;
  refuse(503, "too_many_connections",
         verdict == ConnectionLimits::Verdict::over_total ? "the server has too many open connections"
                                                          : "too many open connections from this address");
}

void HttpConnection::server_stopping() {
  stopping_ = true;
  if (state_ == State::handshake || state_ == State::idle || state_ == State::header || state_ == State::body)
    close();
}

void HttpConnection::handshake(ConnectionLimits::Verdict verdict) {
  state_ = State::handshake;
  arm(context_.settings.tls_handshake_timeout);  // for the whole handshake, however slowly it comes
  socket_.async_wait(asio::ip::tcp::socket::wait_read,
                     [self = shared_from_this(), verdict](error_code error) {
                       if (self->state_ != State::handshake) return;
                       if (error || self->stopping_) return self->close();
                       self->on_first_bytes(verdict);
                     });
}

void HttpConnection::on_first_bytes(ConnectionLimits::Verdict verdict) {
  // A TLS client's first record is a handshake record (byte 0x16); a capital letter begins a
  // plain-HTTP request line sent to this HTTPS port, answered in plain text so that its client
  // reads why instead of meeting a reset.
  char first = 0;
  const ssize_t peeked = ::recv(descriptor_, &first, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    socket_.async_wait(asio::ip::tcp::socket::wait_read,
                       [self = shared_from_this(), verdict](error_code error) {
                         if (self->state_ != State::handshake) return;
                         if (error || self->stopping_) return self->close();
                         self->on_first_bytes(verdict);
                       });
    return;
  }
  if (peeked <= 0) return close();  // gone before saying anything
  if (first >= 'A' && first <= 'Z') {
    tls_.reset();
    request_.client_address = peer_;
    return refuse(400, "https_required", "this port speaks HTTPS only: send the request to https://");
  }
  tls_->async_handshake(boost::asio::ssl::stream_base::server,
                        [self = shared_from_this(), verdict](error_code error) {
                          if (self->state_ != State::handshake) return;
                          if (error || self->stopping_) return self->close();
                          self->begin(verdict);
                        });
}

template <typename Buffers, typename Handler>
void HttpConnection::write_async(const Buffers& buffers, Handler&& handler) {
  if (tls_) {
    asio::async_write(*tls_, buffers, std::forward<Handler>(handler));
  } else {
    asio::async_write(socket_, buffers, std::forward<Handler>(handler));
  }
}

void HttpConnection::wait_for_request() {
  state_ = State::idle;
  if (stopping_) return close();
  if (buffer_.size() > 0) {
    // Pipelined: the next request is already here. It waits its turn in the event loop, so that
    // a client sending many at once neither deepens this call chain nor holds the thread.
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      if (self->state_ == State::idle) self->read_header();
    });
    return;
  }
  buffer_.shrink_to_fit();  // an idle connection holds no buffer
  arm(context_.settings.keep_alive_timeout);
  if (tls_) {
    // The TLS stream may already hold the next request's bytes, which the socket no longer
    // shows: the first of them are read, then the header goes on from the buffer.
    tls_->async_read_some(buffer_.prepare(4096),
                          [self = shared_from_this()](error_code error, std::size_t got) {
                            if (self->state_ != State::idle) return;
                            if (error) return self->close();
                            self->buffer_.commit(got);
                            self->read_header();
                          });
    return;
  }
  socket_.async_wait(asio::ip::tcp::socket::wait_read, [self = shared_from_this()](error_code error) {
    if (self->state_ != State::idle) return;
    if (error) return self->close();
    self->read_header();
  });
}

void HttpConnection::read_header() {
  state_ = State::header;
  request_ = HttpRequest{};
  request_.client_address = peer_;
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(context_.settings.max_header_bytes));
  parser_->body_limit(context_.settings.max_body_bytes);
  arm(context_.settings.header_timeout);  // for the whole header, however it trickles in
  if (tls_) {
    http::async_read_header(
        *tls_, buffer_, *parser_,
        [self = shared_from_this()](error_code error, std::size_t) { self->on_header(error); });
    return;
  }
  error_code error;
  http::read_header(socket_, buffer_, *parser_, error);  // what has arrived already
  if (error != asio::error::would_block) return on_header(error);
  http::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](error_code error, std::size_t) { self->on_header(error); });
}

void HttpConnection::on_header(error_code error) {
  if (state_ != State::header) return;
  if (error == http::error::body_limit) {
    // A declared Content-Length over the limit: refused before any of the body is read.
    copy_request_line();
    return refuse(413, "body_too_large", "the request body is over the size limit");
  }
  if (error) return refuse_read_error(error);
  copy_request_line();
  if (!header_acceptable()) return;
  const auto& message = parser_->get();
  if (parser_->is_done()) return on_request();
  const auto expect = message.find(http::field::expect);
  if (expect != message.end() && iequals(trimmed(expect->value()), "100-continue")) {
    state_ = State::writing;
    arm(context_.settings.write_timeout);
    write_async(asio::buffer(continue_text), [self = shared_from_this()](error_code error, std::size_t) {
      if (self->state_ != State::writing) return;
      if (error) return self->close();
      self->read_body();
    });
    return;
  }
  read_body();
}

void HttpConnection::copy_request_line() {
  const auto& message = parser_->get();
  request_.method = std::string(message.method_string());
  request_.target = std::string(message.target());
  request_.parse_target();
}

void HttpConnection::copy_fields() {
  const auto& message = parser_->get();
  for (const auto& field : message) {
    request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
}

bool HttpConnection::header_acceptable() {
  const auto& message = parser_->get();
  if (message.version() != 10 && message.version() != 11) {
    refuse(400, "bad_request", "only HTTP/1.0 and HTTP/1.1 are served");
    return false;
  }
  if (!known_method(request_.method)) {
    refuse(400, "bad_request", "the request could not be read: unknown method \"" + request_.method + "\"");
    return false;
  }
  if (request_.target.size() > max_target_bytes) {
    refuse(414, "uri_too_long", "the request line is too long");
    return false;
  }

  // Framing: exactly one way to know where the body ends, or the request is refused.
  std::size_t lengths = 0;
  std::size_t transfer_codings = 0;
  bool encoded = false;  // any Content-Encoding but identity, in any of its fields
  std::string_view content_length, transfer_encoding;
  for (const auto& field : message) {
    if (field.name() == http::field::content_length) {
      ++lengths;
      content_length = field.value();
    } else if (field.name() == http::field::transfer_encoding) {
      ++transfer_codings;
      transfer_encoding = field.value();
    } else if (field.name() == http::field::content_encoding) {
      encoded = encoded || !iequals(trimmed(field.value()), "identity");
    }
  }
  if (lengths > 1 || (lengths == 1 && !all_digits(trimmed(content_length)))) {
    refuse(400, "bad_request", "Content-Length must be given once, as one decimal number");
    return false;
  }
  if (lengths == 1 && transfer_codings > 0) {
    refuse(400, "bad_request", "Content-Length and Transfer-Encoding may not come together");
    return false;
  }
  if (transfer_codings > 1 || (transfer_codings == 1 && !iequals(trimmed(transfer_encoding), "chunked"))) {
    if (parser_->chunked()) {
      refuse(415, "unsupported_encoding", "compressed request bodies are not accepted; send them plain");
    } else {
      refuse(400, "bad_request", "the body's length is unknown: Transfer-Encoding must end in chunked");
    }
    return false;
  }
  if (encoded) {
    refuse(415, "unsupported_encoding", "compressed request bodies are not accepted; send them plain");
    return false;
  }

  // Behind a trusted proxy the client is the hop the proxy added; its connections count there.
  if (!context_.proxies.empty() && context_.proxies.contains(peer_)) {
    std::vector<std::string_view> forwarded;
    for (const auto& field : message) {
      if (iequals(field.name_string(), "X-Forwarded-For")) forwarded.push_back(field.value());
    }
    request_.client_address = context_.proxies.client_of(peer_, forwarded);
    if (slot_.move_to(request_.client_address) != ConnectionLimits::Verdict::admitted) {
      refuse(503, "too_many_connections", "too many open connections from this address");
      return false;
    }
  }
  return true;
}

void HttpConnection::read_body() {
  state_ = State::body;
  arm(context_.settings.body_timeout);  // for the whole body, however it trickles in
  if (tls_) {
    http::async_read(*tls_, buffer_, *parser_,
                     [self = shared_from_this()](error_code error, std::size_t) { self->on_body(error); });
    return;
  }
  error_code error;
  http::read(socket_, buffer_, *parser_, error);  // what has arrived already
  if (error != asio::error::would_block) return on_body(error);
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](error_code error, std::size_t) { self->on_body(error); });
}

void HttpConnection::on_body(error_code error) {
  if (state_ != State::body) return;
  if (error == http::error::body_limit) {
    // Counted on the bytes after de-chunking: a chunked body is refused as soon as it passes.
    return refuse(413, "body_too_large", "the request body is over the size limit");
  }
  if (error) return refuse_read_error(error);
  on_request();
}

void HttpConnection::on_request() {
  auto& message = parser_->get();
  request_.received_at = std::chrono::steady_clock::now();
  omit_body_ = request_.method == "HEAD";
  ++served_;
  close_after_ = !message.keep_alive() || served_ >= context_.settings.keep_alive_max_requests;
  disarm();

  const bool at_once = context_.service.answers_at_once(request_);
  lag_.saw_request();
  // About as long as the loop runs late, the request waited before it was read.
  const auto unread = lag_.lateness();
  // Under overload most requests are refused: that is decided before the request is copied for
  // a handler, so that refusing costs little more than reading.
  if (!at_once && context_.handlers.refusing(unread)) {
    parser_.reset();
    return refuse_overloaded();
  }
  copy_fields();
  request_.body = std::move(message.body());
  parser_.reset();
  if (at_once) {
    HttpResponse response;
    context_.service.handle(request_, response);
    return send(response);
  }
  state_ = State::handling;
  auto request = std::make_shared<HttpRequest>(std::move(request_));
  auto self = shared_from_this();
  const bool queued = context_.handlers.try_submit(
      [self, request](bool expired) { self->answer_from_handler(*request, expired); }, unread);
  if (!queued) {
    request_ = std::move(*request);
    refuse_overloaded();
  }
}

void HttpConnection::refuse_overloaded() {
  context_.service.refused(request_, context_.overloaded.response);
  const AnswerFraming framed = framing();
  if (!framed.close && !framed.omit_body) return send_text(context_.overloaded.kept_alive, false);
  output_ = overloaded_text(framed);
  send_text(output_, framed.close);
}

std::string HttpConnection::overloaded_text(const AnswerFraming& framed) const {
  if (!framed.close && !framed.omit_body) return context_.overloaded.kept_alive;
  return answer_text(context_.overloaded.response, framed);
}

void HttpConnection::answer_from_handler(const HttpRequest& request, bool expired) {
  HttpResponse response;
  if (expired) {
    context_.service.refused(request, context_.overloaded.response);
  } else {
    context_.service.handle(request, response);
  }
  // Framed once handled: the server may have begun to stop meanwhile.
  const AnswerFraming framed = framing();
  std::string text = expired ? overloaded_text(framed) : answer_text(response, framed);
  // Nothing else touches the socket while the request is handled, so the answer goes out from
  // here, without waiting its turn in the I/O thread's queue; the I/O thread is only told. Over
  // TLS the I/O thread writes all of it.
  std::size_t sent = 0;
  const error_code error = tls_ ? error_code() : send_without_waiting(descriptor_, text, sent);
  asio::post(socket_.get_executor(),
             [self = shared_from_this(), text = std::move(text), sent, error,
              close = framed.close]() mutable { self->on_handled(std::move(text), sent, error, close); });
}

void HttpConnection::on_handled(std::string text, std::size_t sent, error_code error, bool close_after) {
  if (state_ != State::handling) return;
  state_ = State::writing;
  if (error) return close();
  output_ = std::move(text);
  write_rest(sent, close_after);
}

void HttpConnection::refuse(int status, const char* code, const std::string& message, bool keep_open) {
  refuse_with(status, error_body(code, message), keep_open);
}

void HttpConnection::refuse_with(int status, const std::string& body, bool keep_open) {
  HttpResponse response;
  response.status = status;
  response.set_content(body, "application/json");
  if (status == 503)
    response.set_header("Retry-After", std::to_string(context_.settings.retry_after.count()));
  if (request_.received_at == std::chrono::steady_clock::time_point{})
    request_.received_at = std::chrono::steady_clock::now();
  omit_body_ = request_.method == "HEAD";
  if (!keep_open) close_after_ = true;
  parser_.reset();
  context_.service.refused(request_, response);
  send(response);
}

void HttpConnection::refuse_read_error(error_code error) {
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return refuse(431, "header_too_large", "the request header is over the size limit");
  }
  // The client went away, or a deadline closed the connection: nobody to answer.
  if (!is_http_error(error) || error == http::error::end_of_stream || error == http::error::partial_message ||
      error == http::error::short_read) {
    return close();
  }
  refuse(400, "bad_request", "the request could not be read: " + error.message());
}

AnswerFraming HttpConnection::framing() const {
  return framing_of(context_.settings, close_after_ || stopping_ || context_.registry.closing(), omit_body_);
}

void HttpConnection::send(const HttpResponse& response) {
  const AnswerFraming framed = framing();
  output_ = answer_text(response, framed);
  send_text(output_, framed.close);
}

void HttpConnection::send_text(const std::string& text, bool close_after) {
  state_ = State::writing;
  std::size_t sent = 0;
  if (!tls_) {
    if (const error_code error = send_without_waiting(descriptor_, text, sent)) return close();
    if (sent == text.size()) return on_sent({}, close_after);
  }
  if (&text != &output_) output_ = text;  // the rest waits, and needs a copy of its own
  write_rest(sent, close_after);
}

void HttpConnection::write_rest(std::size_t sent, bool close_after) {
  if (sent == output_.size()) return on_sent({}, close_after);
  arm(context_.settings.write_timeout);  // for the rest of the answer
  write_async(asio::buffer(output_.data() + sent, output_.size() - sent),
              [self = shared_from_this(), close_after](error_code error, std::size_t) {
                self->on_sent(error, close_after);
              });
}

void HttpConnection::on_sent(error_code error, bool close_after) {
  if (state_ != State::writing) return;
  if (error) return close();
  output_ = std::string();
  if (close_after || stopping_) return linger();
  wait_for_request();
}

void HttpConnection::linger() {
  state_ = State::lingering;
  if (tls_) {
    // What the client still sends is read and let go of through the TLS stream, as below, until
    // it closes or the time is up; the answer it waits for is out already.
    parser_.reset();
    buffer_.consume(buffer_.size());
    arm(linger_time);
    return discard();
  }
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  parser_.reset();
  buffer_.consume(buffer_.size());
  arm(linger_time);  // once: a client that keeps sending does not keep the connection
  discard();
}

void HttpConnection::discard() {
  auto discarded = [self = shared_from_this()](error_code error, std::size_t) {
    if (self->state_ != State::lingering) return;
    if (error) return self->close();
    self->discard();  // until the client closes or the time is up
  };
  if (tls_) return tls_->async_read_some(buffer_.prepare(4096), std::move(discarded));
  socket_.async_read_some(buffer_.prepare(4096), std::move(discarded));
}

void HttpConnection::close() {
  if (state_ == State::closed) return;
  state_ = State::closed;
  deadline_ = Clock::time_point::max();
  ++timer_generation_;
  timer_.cancel();  // lets go of the connection at once
  error_code ignored;
  socket_.close(ignored);
  // The parser stays: a read that the close cancels still uses it until its handler runs, and it
  // goes with the connection once the last handler has let go of it.
  slot_.release();
}

// Deadlines move on with every step of every request, so the timer is not re-armed for each:
// it stays set for the earliest deadline it was given, and when it fires before the current
// deadline it is set again for what is left. Only a deadline earlier than the timer's moves it.
void HttpConnection::arm(std::chrono::milliseconds timeout) {
  deadline_ = Clock::now() + timeout;
  if (!timer_set_ || deadline_ < timer_at_) set_timer(deadline_);
}

void HttpConnection::disarm() { deadline_ = Clock::time_point::max(); }

void HttpConnection::set_timer(Clock::time_point at) {
  const unsigned generation = ++timer_generation_;
  timer_set_ = true;
  timer_at_ = at;
  timer_.expires_at(at);
  timer_.async_wait([self = shared_from_this(), generation](error_code error) {
    if (generation != self->timer_generation_) return;  // replaced by an earlier one
    self->timer_set_ = false;
    if (error || self->state_ == State::closed || self->deadline_ == Clock::time_point::max()) return;
    if (Clock::now() >= self->deadline_) return self->close();
    self->set_timer(self->deadline_);
  });
}

}  // namespace ducktrail::server
