// The HTTP backend client: a queue of reads served by worker threads, each with its own
// kept-alive httplib connection, and the outbox of writes with a connection of its own. A call's
// path, body, key and callbacks are fixed on the main thread when it is made, from its row of the
// call table; workers and the outbox only send, retry, renew the session and post the outcome to
// the main thread.
#include "platform/backend/http_backend_client.h"

#include <httplib.h>
#include <openssl/x509.h>

#include <algorithm>
#include <any>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <thread>
#include <type_traits>

#include "platform/backend/backend_wire.h"
#include "platform/backend/outbox_entry.h"
#include "platform/backend/retry_policy.h"
#include "platform/backend/write_outbox.h"
#include "platform/platform_log.h"

namespace platform {

namespace {

using nlohmann::json;

// One read (or the login) as the workers see it.
struct Call {
  const CallRow* row = nullptr;
  std::string route;  // for reports, e.g. "/inventory"
  std::string path;   // the full request path with title and query
  std::string body;   // JSON text of a POST
  std::string title_id;
  std::string device;  // the login's: the digest of its device id, for the outbox's owner
  AnyCall::Success succeed;
  OnError error;

  bool is_get() const { return row->method == Method::get; }
  bool opens_session() const { return row->session == Session::opens; }
  bool authenticated() const { return row->session == Session::needed; }
  bool retried() const { return row->retry == Retry::a_few_times; }
};

// What goes on the wire for one try.
struct Request {
  bool get = false;
  const std::string& path;
  const std::string& body;
  const std::string& idempotency_key;  // empty: none
  bool authenticated = false;
};

using Reply = Attempt;

// `verify_result`: OpenSSL's verdict on the server's certificate chain (X509_V_OK when the chain
// was trusted, so that only the name could have been wrong).
std::string describe(httplib::Error error, const HttpBackendSettings& settings, const std::string& host,
                     long verify_result) {
  switch (error) {
    case httplib::Error::Connection:
      return "could not connect to " + host;
    case httplib::Error::ConnectionTimeout:
      return "no connection to " + host + " within " + std::to_string(settings.connect_timeout.count()) +
             " ms";
    case httplib::Error::Read:
      return "no answer from " + host + " within " + std::to_string(settings.read_timeout.count()) +
             " ms, or the connection was cut";
    case httplib::Error::Write:
      return "the request could not be sent to " + host + " (connection cut)";
    case httplib::Error::SSLConnection:
      return "TLS handshake with " + host + " failed";
    case httplib::Error::SSLServerVerification:
      if (verify_result != X509_V_OK) {
        return "the certificate of " + host +
               " was not accepted: " + X509_verify_cert_error_string(verify_result) +
               (settings.ca_cert_path.empty() ? " (not signed by a CA this machine trusts)"
                                              : " (not signed by the CA of " + settings.ca_cert_path + ")");
      }
      return "the certificate of " + host + " was not accepted: it is not made out to that host";
    case httplib::Error::SSLLoadingCerts:
      return settings.ca_cert_path.empty()
                 ? "the CA certificates could not be loaded"
                 : "the CA certificates of " + settings.ca_cert_path + " could not be loaded";
    case httplib::Error::Canceled:
      return "the request was cancelled";
    default:
      return httplib::to_string(error) + " error talking to " + host;
  }
}

// Whether the request surely did not reach the server: no connection (or no TLS session) was
// made, so nothing of it was written.
bool never_sent(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
    case httplib::Error::ConnectionTimeout:
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification:
    case httplib::Error::SSLLoadingCerts:
      return true;
    default:
      return false;
  }
}

struct BaseUrl {
  std::string scheme_host_port;
  std::string path_prefix;  // without a trailing '/'
};

// Splits "scheme://host[:port][/prefix]".
engine::Result<BaseUrl> split_base_url(const std::string& url) {
  const auto scheme_end = url.find("://");
  const std::string scheme = scheme_end == std::string::npos ? "" : url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") {
    return engine::Error{"the backend address \"" + url + "\" is not an http:// or https:// URL"};
  }
  const auto path_start = url.find('/', scheme_end + 3);
  BaseUrl split{url.substr(0, path_start), path_start == std::string::npos ? "" : url.substr(path_start)};
  while (!split.path_prefix.empty() && split.path_prefix.back() == '/') split.path_prefix.pop_back();
  if (split.scheme_host_port.size() == scheme_end + 3) {
    return engine::Error{"the backend address \"" + url + "\" has no host"};
  }
  return split;
}

}  // namespace

// ============================================================================================
// [SECTION] State shared by the main thread, the workers and the outbox
// ============================================================================================

struct HttpBackendClient::Impl : WriteTransport {
  Impl(engine::MainThreadQueue& queue, HttpBackendSettings chosen, BaseUrl url)
      : tasks(queue),
        settings(std::move(chosen)),
        scheme_host_port(std::move(url.scheme_host_port)),
        path_prefix(std::move(url.path_prefix)),
        title_id(settings.title_id),
        seeds(std::random_device{}()) {}

  engine::MainThreadQueue& tasks;
  const HttpBackendSettings settings;
  const std::string scheme_host_port;
  const std::string path_prefix;
  std::string title_id;  // main thread only

  // Session, guarded by session_mutex.
  mutable std::mutex session_mutex;
  std::string ticket;
  WriteOwner owner;  // whose writes this session sends
  // The request that opened the session (its device id lives in its body, in memory only),
  // sent again to renew the session; without its callbacks.
  std::optional<Call> renewal;
  int logins_in_flight = 0;
  bool login_failed = false;
  // The login failed a try and waits for the next (the backend is away): reads are refused
  // meanwhile, writes wait in the outbox for the session.
  bool login_retrying = false;
  std::string login_failure;  // why its last try failed
  // Whose writes are queued before a login has answered: the device of the last login made.
  std::optional<WriteOwner> login_device;
  std::vector<Call> held;  // reads made while the login's first try was on its way
  // Reads made before the writes of an earlier session were sent wait for them.
  bool behind_earlier_writes = false;
  std::vector<Call> behind_earlier;

  std::mutex renew_mutex;  // one session renewal at a time

  // Work queue, guarded by queue_mutex.
  std::mutex queue_mutex;
  std::condition_variable queue_changed;
  std::deque<Call> queue;
  bool stopping = false;
  std::vector<httplib::Client*> connections;  // the workers' clients, to cut them on shutdown
  std::vector<std::thread> workers;
  std::mt19937_64 seeds;  // guarded by queue_mutex: one back-off seed per read

  // The outbox and its connection (used by the outbox's thread only; cut from the destructor).
  std::unique_ptr<httplib::Client> outbox_http;
  std::unique_ptr<WriteOutbox> outbox;

  // ---- Main thread ----
  Call prepare(AnyCall call) const;
  void submit(Call call);
  void submit_write(AnyCall call);
  void refuse(const std::string& route, const OnError& error, int status, std::string code,
              std::string message);

  // ---- Workers ----
  void enqueue(std::vector<Call> calls);
  void work();
  void execute(Call& call, httplib::Client& http);
  void finish_login(Call& call, const Reply& reply);
  Reply send_until_answered(const Call& login, httplib::Client& http);
  void login_waits(const Call& login, const Reply& reply, int failures, std::chrono::milliseconds wait);
  void release_reads_behind_earlier_writes();
  Reply send_with_retries(const Call& call, httplib::Client& http, const std::string& session);
  Reply send_once(const Request& request, httplib::Client& http, const std::string& session);
  Reply send_once(const Call& call, httplib::Client& http, const std::string& session);
  bool renew_session(httplib::Client& http, const std::string& stale_ticket);
  void deliver(const Call& call, const Reply& reply);
  BackendError error_of(const std::string& route, const Reply& reply) const;
  void post_error(const OnError& callback, BackendError error);
  bool is_stopping() {
    std::lock_guard lock(queue_mutex);
    return stopping;
  }
  std::unique_ptr<httplib::Client> connect() const;

  // ---- The outbox's transport (its thread) ----
  Attempt attempt(const QueuedWrite& write) override;
  bool renew_session() override;
  void answered(const QueuedWrite& write, const Attempt& answer) override;
  void ended(const QueuedWrite& write, const BackendError& error) override;
  void cut() override { outbox_http->stop(); }
};

std::unique_ptr<httplib::Client> HttpBackendClient::Impl::connect() const {
  auto http = std::make_unique<httplib::Client>(scheme_host_port);
  http->set_keep_alive(true);
  // A request goes out as headers, then body: with Nagle's algorithm the body would wait for the
  // server's (delayed, up to 40 ms) acknowledgement of the headers, so every write would take that.
  http->set_tcp_nodelay(true);
  http->set_connection_timeout(settings.connect_timeout);
  http->set_read_timeout(settings.read_timeout);
  http->set_write_timeout(settings.write_timeout);
  if (!settings.ca_cert_path.empty()) http->set_ca_cert_path(settings.ca_cert_path);
  http->enable_server_certificate_verification(settings.verify_certificate);
  return http;
}

// ============================================================================================
// [SECTION] Making calls (main thread)
// ============================================================================================

void HttpBackendClient::Impl::refuse(const std::string& route, const OnError& error, int status,
                                     std::string code, std::string message) {
  post_error(error, BackendError{route, status, std::move(code), std::move(message)});
}

Call HttpBackendClient::Impl::prepare(AnyCall made) const {
  const wire::RequestLine line = wire::request_line(*made.row, wire::arguments(made));
  Call call;
  call.row = made.row;
  call.route = line.route;
  call.path = path_prefix + "/v1/" + wire::encode_path_segment(title_id) + line.path;
  call.body = line.body;
  call.title_id = title_id;
  if (made.is<LoginWithDevice>()) call.device = device_digest(made.request_of<LoginWithDevice>().device_id);
  call.succeed = std::move(made.succeed);
  call.error = std::move(made.fail);
  return call;
}

void HttpBackendClient::Impl::submit(Call call) {
  if (title_id.empty()) {
    refuse(call.route, call.error, 0, "no_title_id", "the backend title id is not set");
    return;
  }
  {
    std::lock_guard lock(session_mutex);
    if (call.opens_session()) {
      ++logins_in_flight;
      login_device = WriteOwner{call.title_id, "", call.device};
    } else if (call.authenticated() && ticket.empty()) {
      if (logins_in_flight > 0 && login_retrying) {
        refuse(call.route, call.error, 0, "not_logged_in",
               "no session yet: the backend cannot be reached (" + login_failure +
                   "), and the login is tried again");
        return;
      }
      if (logins_in_flight > 0) {
        held.push_back(std::move(call));  // sent once the login has answered
        return;
      }
      refuse(call.route, call.error, 0, "not_logged_in",
             login_failed ? "the login failed, so there is no session" : "no login was made yet");
      return;
    } else if (call.authenticated() && behind_earlier_writes) {
      behind_earlier.push_back(std::move(call));
      return;
    }
  }
  std::vector<Call> one;
  one.push_back(std::move(call));
  enqueue(std::move(one));
}

void HttpBackendClient::Impl::submit_write(AnyCall made) {
  QueuedWrite write = queued_write(std::move(made));
  if (title_id.empty()) {
    refuse(write.route, write.fail, 0, "no_title_id", "the backend title id is not set");
    return;
  }
  std::lock_guard lock(session_mutex);
  if (!ticket.empty()) {
    write.record.owner = owner;
    outbox->add(std::move(write));
  } else if (logins_in_flight > 0 && login_device) {
    // Journaled now for the device; the session its login opens sends it.
    write.record.owner = WriteOwner{title_id, "", login_device->device};
    outbox->add(std::move(write));
  } else {
    refuse(write.route, write.fail, 0, "not_logged_in",
           login_failed ? "the login failed, so there is no session" : "no login was made yet");
  }
}

void HttpBackendClient::Impl::enqueue(std::vector<Call> calls) {
  {
    std::lock_guard lock(queue_mutex);
    if (stopping) return;
    for (auto& call : calls) queue.push_back(std::move(call));
  }
  queue_changed.notify_all();
}

void HttpBackendClient::Impl::post_error(const OnError& callback, BackendError error) {
  tasks.post([callback, error = std::move(error)] { callback(error); });
}

// ============================================================================================
// [SECTION] Workers
// ============================================================================================

void HttpBackendClient::Impl::work() {
  auto http = connect();
  {
    std::lock_guard lock(queue_mutex);
    connections.push_back(http.get());
  }
  for (;;) {
    Call call;
    {
      std::unique_lock lock(queue_mutex);
      queue_changed.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) break;
      call = std::move(queue.front());
      queue.pop_front();
    }
    execute(call, *http);
  }
  // The destructor removes the connections from the list before joining.
}

void HttpBackendClient::Impl::execute(Call& call, httplib::Client& http) {
  if (call.opens_session()) {
    finish_login(call, call.row->retry == Retry::until_answered ? send_until_answered(call, http)
                                                                : send_once(call, http, ""));
    return;
  }
  auto send = [&](const std::string& session) {
    return call.retried() ? send_with_retries(call, http, session) : send_once(call, http, session);
  };
  std::string session;
  {
    std::lock_guard lock(session_mutex);
    session = ticket;
  }
  Reply reply = send(session);
  if (reply.status == 401 && call.authenticated() && renew_session(http, session)) {
    {
      std::lock_guard lock(session_mutex);
      session = ticket;
    }
    reply = send(session);
  }
  deliver(call, reply);
}

// The call that opens the session is the login: its answer carries the ticket with the result.
static_assert(std::is_same_v<LoginWithDevice::Answer, LoginResult>);

void HttpBackendClient::Impl::finish_login(Call& call, const Reply& reply) {
  std::optional<wire::LoginAnswer> answer;
  BackendError error;
  if (reply.status >= 200 && reply.status < 300) {
    const json parsed = json::parse(reply.body, nullptr, false);
    try {
      if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
      answer = wire::parse_login(parsed);
    } catch (const wire::WireError& bad) {
      error = BackendError{call.route, reply.status, "bad_response", bad.what()};
    }
  } else {
    error = error_of(call.route, reply);
  }

  std::vector<Call> released;
  WriteOwner opened;
  bool refused_for_good = false;
  {
    std::lock_guard lock(session_mutex);
    --logins_in_flight;
    login_retrying = false;
    if (answer) {
      ticket = answer->session_ticket;
      owner = WriteOwner{call.title_id, answer->result.account_id, call.device};
      opened = owner;
      renewal = call;
      renewal->succeed = nullptr;
      renewal->error = nullptr;
      login_failed = false;
      // Until the writes an earlier session left for this account are sent, reads wait.
      behind_earlier_writes = true;
    } else if (ticket.empty()) {
      login_failed = true;
    }
    if (answer || logins_in_flight == 0) released.swap(held);
    if (answer) {
      for (auto& read : released) behind_earlier.push_back(std::move(read));
      released.clear();
    }
    refused_for_good = !answer && ticket.empty() && logins_in_flight == 0;
  }
  if (is_stopping()) return;

  // The login's own callback goes first, so the game knows its account before any answer of
  // the calls that waited for it.
  if (answer) {
    platform_log().info("backend: logged in{}", answer->result.newly_created ? " (new account)" : "");
    tasks.post([succeed = call.succeed, result = std::any(answer->result)] { succeed(result); });
    outbox->open_session(opened, [this] { release_reads_behind_earlier_writes(); });
  } else {
    platform_log().warn("backend: {}", error_report(error));
    post_error(call.error, error);
    const std::string why = "the login failed, so there is no session (" + error_report(error) + ")";
    for (const auto& waiting : released) refuse(waiting.route, waiting.error, 0, "not_logged_in", why);
    // The writes queued for the device will not be sent: no session of it opens in this process.
    if (refused_for_good)
      outbox->end_without_session(WriteOwner{call.title_id, "", call.device},
                                  BackendError{call.route, 0, "not_logged_in", why});
  }
}

Reply HttpBackendClient::Impl::send_until_answered(const Call& login, httplib::Client& http) {
  std::optional<Backoff> backoff;
  for (int failures = 1;; ++failures) {
    Reply reply = send_once(login, http, "");
    if (judge(reply, false) != Verdict::try_again) return reply;
    std::unique_lock lock(queue_mutex);
    if (stopping) return reply;
    if (!backoff)
      backoff.emplace(BackoffSettings{settings.retry_backoff, settings.retry_backoff_cap}, seeds());
    const auto wait = backoff->delay(failures, reply.retry_after);
    lock.unlock();
    login_waits(login, reply, failures, wait);
    lock.lock();
    if (queue_changed.wait_for(lock, wait, [&] { return stopping; })) return reply;
  }
}

void HttpBackendClient::Impl::login_waits(const Call& login, const Reply& reply, int failures,
                                          std::chrono::milliseconds wait) {
  const std::string failure = failure_text(reply);
  std::vector<Call> refused;
  {
    std::lock_guard lock(session_mutex);
    login_retrying = true;
    login_failure = failure;
    refused.swap(held);
  }
  const std::string in = retry_wait_text(wait);
  if (failures == 1) {
    platform_log().warn("backend: {} failed ({}); trying again in {}, for as long as it takes", login.route,
                        failure, in);
  } else {
    platform_log().info("backend: {} try {} failed ({}); trying again in {}", login.route, failures, failure,
                        in);
  }
  // Reads do not wait for a backend that is away: their callers take their failure paths.
  const std::string why =
      "no session yet: the backend cannot be reached (" + failure + "), and the login is tried again";
  for (const auto& read : refused) refuse(read.route, read.error, 0, "not_logged_in", why);
}

void HttpBackendClient::Impl::release_reads_behind_earlier_writes() {
  std::vector<Call> released;
  {
    std::lock_guard lock(session_mutex);
    behind_earlier_writes = false;
    released.swap(behind_earlier);
  }
  enqueue(std::move(released));
}

Reply HttpBackendClient::Impl::send_with_retries(const Call& call, httplib::Client& http,
                                                 const std::string& session) {
  const int attempts = std::max(1, settings.max_attempts);
  std::optional<Backoff> backoff;
  Reply reply;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    reply = send_once(call, http, session);
    if (judge(reply, false) != Verdict::try_again || attempt == attempts || is_stopping()) break;
    platform_log().info("backend: {} failed{} (try {} of {}): {}", call.route,
                        reply.status == 0 ? " in transport" : "", attempt, attempts, failure_text(reply));
    std::unique_lock lock(queue_mutex);
    if (!backoff)
      backoff.emplace(BackoffSettings{settings.retry_backoff, settings.retry_backoff_cap}, seeds());
    const auto wait = backoff->delay(attempt, reply.retry_after);
    if (queue_changed.wait_for(lock, wait, [&] { return stopping; })) break;
  }
  return reply;
}

Reply HttpBackendClient::Impl::send_once(const Call& call, httplib::Client& http,
                                         const std::string& session) {
  static const std::string no_key;
  return send_once(Request{call.is_get(), call.path, call.body, no_key, call.authenticated()}, http, session);
}

Reply HttpBackendClient::Impl::send_once(const Request& request, httplib::Client& http,
                                         const std::string& session) {
  httplib::Headers headers;
  if (request.authenticated) headers.emplace("Authorization", "Bearer " + session);
  if (!request.idempotency_key.empty()) headers.emplace("Idempotency-Key", request.idempotency_key);
  httplib::Result result = request.get
                               ? http.Get(request.path.c_str(), headers)
                               : http.Post(request.path.c_str(), headers, request.body, "application/json");
  if (!result) {
    Reply failed{0, "",
                 describe(result.error(), settings, scheme_host_port, http.get_openssl_verify_result()),
                 std::nullopt};
    failed.not_delivered = never_sent(result.error());
    return failed;
  }
  Reply reply{result->status, result->body, "", std::nullopt};
  if (result->has_header("Retry-After"))
    reply.retry_after = parse_retry_after(result->get_header_value("Retry-After"));
  return reply;
}

bool HttpBackendClient::Impl::renew_session(httplib::Client& http, const std::string& stale_ticket) {
  std::lock_guard renewing(renew_mutex);
  Call login;
  {
    std::lock_guard lock(session_mutex);
    if (ticket != stale_ticket) return !ticket.empty();  // another thread renewed it meanwhile
    if (!renewal) return false;
    login = *renewal;
  }
  const Reply reply = send_once(login, http, "");
  if (reply.status == 200) {
    const json parsed = json::parse(reply.body, nullptr, false);
    try {
      if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
      const auto answer = wire::parse_login(parsed);
      std::optional<WriteOwner> other_account;
      {
        std::lock_guard lock(session_mutex);
        ticket = answer.session_ticket;
        if (answer.result.account_id != owner.account_id) {
          owner.account_id = answer.result.account_id;
          other_account = owner;
        }
      }
      platform_log().info("backend: session renewed");
      if (other_account) {
        // The device now opens another account (its old one is gone): the writes queued for the
        // old one are kept for it, never sent for the new one.
        platform_log().warn("backend: the renewed session belongs to another account than the first");
        outbox->open_session(*other_account, [this] { release_reads_behind_earlier_writes(); });
      }
      return true;
    } catch (const wire::WireError& bad) {
      platform_log().warn("backend: session renewal answer unreadable: {}", bad.what());
      return false;
    }
  }
  platform_log().warn("backend: session renewal failed: {}", error_report(error_of(login.route, reply)));
  return false;
}

// ============================================================================================
// [SECTION] The outbox's transport
// ============================================================================================

Attempt HttpBackendClient::Impl::attempt(const QueuedWrite& write) {
  const wire::RequestLine line = wire::request_line(*write.row, write.record.request);
  const std::string path =
      path_prefix + "/v1/" + wire::encode_path_segment(write.record.owner.title_id) + line.path;
  std::string session;
  {
    std::lock_guard lock(session_mutex);
    session = ticket;
  }
  return send_once(Request{write.row->method == Method::get, path, line.body, write.record.idempotency_key,
                           write.row->session == Session::needed},
                   *outbox_http, session);
}

bool HttpBackendClient::Impl::renew_session() {
  std::string stale;
  {
    std::lock_guard lock(session_mutex);
    stale = ticket;
  }
  return renew_session(*outbox_http, stale);
}

void HttpBackendClient::Impl::answered(const QueuedWrite& write, const Attempt& answer) {
  if (is_stopping()) return;
  BackendError error;
  if (answer.status >= 200 && answer.status < 300) {
    const json parsed = json::parse(answer.body.empty() ? "{}" : answer.body, nullptr, false);
    try {
      if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
      std::any value = wire::parse_answer(*write.row, parsed);
      if (write.from_earlier_session) {
        platform_log().info("backend: {} left by an earlier session is saved", write.route);
      } else {
        tasks.post([succeed = write.succeed, value = std::move(value)] { succeed(value); });
      }
      return;
    } catch (const wire::WireError& bad) {
      error = BackendError{write.route, answer.status, "bad_response", bad.what()};
    }
  } else {
    error = error_of(write.route, answer);
  }
  ended(write, error);
}

void HttpBackendClient::Impl::ended(const QueuedWrite& write, const BackendError& error) {
  if (is_stopping()) return;
  if (write.from_earlier_session) {
    platform_log().warn("backend: a write left by an earlier session was refused: {}", error_report(error));
  } else {
    post_error(write.fail, error);
  }
}

// ============================================================================================
// [SECTION] Outcomes
// ============================================================================================

BackendError HttpBackendClient::Impl::error_of(const std::string& route, const Reply& reply) const {
  if (reply.status == 0) return BackendError{route, 0, "network_error", reply.transport_error};
  BackendError error{route, reply.status, "", ""};
  if (!wire::parse_error(reply.body, error.code, error.message)) {
    error.code = "http_error";
    std::string excerpt = reply.body.substr(0, 120);
    error.message = excerpt.empty() ? "an answer without an error body" : "unexpected answer: " + excerpt;
  }
  return error;
}

void HttpBackendClient::Impl::deliver(const Call& call, const Reply& reply) {
  if (is_stopping()) return;
  if (reply.status >= 200 && reply.status < 300) {
    const json parsed = json::parse(reply.body.empty() ? "{}" : reply.body, nullptr, false);
    try {
      if (parsed.is_discarded()) throw wire::WireError("the answer is not JSON");
      std::any value = wire::parse_answer(*call.row, parsed);  // before anything is posted
      tasks.post([succeed = call.succeed, value = std::move(value)] { succeed(value); });
      return;
    } catch (const wire::WireError& bad) {
      post_error(call.error, BackendError{call.route, reply.status, "bad_response", bad.what()});
      return;
    }
  }
  const BackendError error = error_of(call.route, reply);
  if (reply.status == 0 || reply.status >= 500) platform_log().warn("backend: {}", error_report(error));
  post_error(call.error, error);
}

// ============================================================================================
// [SECTION] The client
// ============================================================================================

engine::Result<std::unique_ptr<HttpBackendClient>> HttpBackendClient::create(engine::MainThreadQueue& tasks,
                                                                             HttpBackendSettings settings) {
  auto url = split_base_url(settings.base_url);
  if (!url) return url.error();
  auto impl = std::make_unique<Impl>(tasks, std::move(settings), std::move(*url));
  if (!impl->connect()->is_valid()) {
    return engine::Error{"the backend address \"" + impl->settings.base_url + "\" cannot be used"};
  }
  impl->outbox_http = impl->connect();
  OutboxSettings outbox;
  outbox.journal = impl->settings.outbox_journal;
  outbox.sync = impl->settings.outbox_sync ? JournalSync::each_append : JournalSync::none;
  outbox.backoff = BackoffSettings{impl->settings.retry_backoff, impl->settings.retry_backoff_cap};
  auto opened = WriteOutbox::open(std::move(outbox), *impl);
  if (!opened) return opened.error();
  impl->outbox = std::move(*opened);
  const size_t count = std::max<size_t>(1, impl->settings.worker_threads);
  for (size_t i = 0; i < count; ++i) impl->workers.emplace_back([worker = impl.get()] { worker->work(); });
  return std::unique_ptr<HttpBackendClient>(new HttpBackendClient(std::move(impl)));
}

HttpBackendClient::HttpBackendClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpBackendClient::~HttpBackendClient() {
  {
    std::lock_guard lock(impl_->queue_mutex);
    impl_->stopping = true;
    for (httplib::Client* connection : impl_->connections) connection->stop();  // cut requests in progress
  }
  impl_->queue_changed.notify_all();
  // The workers first: one finishing a login still tells the outbox, so it must outlive them.
  for (auto& worker : impl_->workers) worker.join();
  impl_->outbox.reset();  // cuts its try in progress; the waiting writes stay in the journal
}

bool HttpBackendClient::logged_in() const {
  std::lock_guard lock(impl_->session_mutex);
  return !impl_->ticket.empty();
}

const std::string& HttpBackendClient::title_id() const { return impl_->title_id; }
void HttpBackendClient::set_title_id(std::string title_id) { impl_->title_id = std::move(title_id); }

void HttpBackendClient::send(AnyCall call) {
  if (call.row->effect == Effect::write) {
    impl_->submit_write(std::move(call));
  } else {
    impl_->submit(impl_->prepare(std::move(call)));
  }
}

PendingWrites HttpBackendClient::pending_writes() const {
  PendingWrites pending = impl_->outbox->pending();
  std::lock_guard lock(impl_->session_mutex);
  pending.retrying = pending.retrying || impl_->login_retrying;
  return pending;
}

}  // namespace platform
