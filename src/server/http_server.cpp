// The listening socket, the I/O threads and the accept loop. Each I/O thread runs its own
// io_context, and each accepted connection lives on one of them (in turn), so that all of a
// connection's steps run on one thread and no two I/O threads hand work to each other. Accepting
// has a thread of its own, so that new connections are taken in at once however busy the I/O
// threads are, and it takes every connection waiting at each wake-up. The connection limits are
// applied as a connection is accepted (a trusted proxy's connections count per client once their
// requests name one).
#include "server/http_server.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "server/client_address.h"
#include "server/connection_limits.h"
#include "server/handler_pool.h"
#include "server/http_connection.h"
#include "server/loop_lag.h"
#include "server/thread_name.h"
#include "server/tls_context.h"

namespace ducktrail::server {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// After the process ran out of file descriptors, accepting waits this long before it tries
// again, instead of spinning on the error while connections close.
constexpr std::chrono::milliseconds accept_pause{50};

// How often an I/O thread's lag is probed while requests come: a few times within the handler
// queue's bound, at least every 5 ms; never when the queue has no bound in time.
std::chrono::milliseconds lag_probe_period(std::chrono::milliseconds queue_wait) {
  if (queue_wait <= std::chrono::milliseconds::zero()) return std::chrono::milliseconds::zero();
  return std::clamp(queue_wait / 4, std::chrono::milliseconds(1), std::chrono::milliseconds(5));
}

}  // namespace

// Everything of a started server; made by start(), so that a failed start leaves nothing.
struct Running {
  Running(const HttpSettings& settings, HttpService& service, Metrics& metrics, spdlog::logger& logger,
          std::unique_ptr<asio::ssl::context> tls_context)
      : settings(settings),
        tls(std::move(tls_context)),
        proxies(settings.trusted_proxies),
        limits(settings.max_connections, settings.max_connections_per_address),
        handlers(settings.handler_threads, settings.handler_queue, settings.handler_queue_wait),
        overloaded(settings),
        context{settings, service, handlers, limits, proxies, metrics, registry, overloaded, tls.get()},
        logger(logger),
        io(contexts(settings.io_threads)) {
    for (auto& context : io) {
      work.emplace_back(context->get_executor());
      lags.push_back(std::make_unique<LoopLag>(*context, lag_probe_period(settings.handler_queue_wait)));
    }
    work.emplace_back(accepting_io.get_executor());
  }

  static std::vector<std::unique_ptr<asio::io_context>> contexts(std::size_t count) {
    std::vector<std::unique_ptr<asio::io_context>> list;
    // Each is run by one thread, so it need not be ready for several.
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
      list.push_back(std::make_unique<asio::io_context>(1));
    return list;
  }

  void accept();
  void on_accept(error_code error, tcp::socket socket);
  void take(tcp::socket socket);

  const HttpSettings& settings;
  std::unique_ptr<asio::ssl::context> tls;  // null: plain HTTP
  TrustedProxies proxies;
  ConnectionLimits limits;
  ConnectionRegistry registry;
  HandlerPool handlers;
  OverloadedAnswer overloaded;
  ConnectionContext context;
  spdlog::logger& logger;

  std::vector<std::unique_ptr<asio::io_context>> io;  // one per I/O thread
  std::vector<std::unique_ptr<LoopLag>> lags;         // one per I/O thread, in the same order
  asio::io_context accepting_io{1};                   // the accept thread's
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{accepting_io};
  asio::steady_timer accept_retry{accepting_io};
  std::size_t next_io = 0;
  bool accepting = true;  // on the accept thread
  std::chrono::steady_clock::time_point last_warning{};
  std::vector<std::thread> threads;
};

void Running::accept() {
  if (!accepting) return;
  asio::io_context& serving = *io[next_io++ % io.size()];
  acceptor.async_accept(
      serving, [this](error_code error, tcp::socket socket) { on_accept(error, std::move(socket)); });
}

void Running::on_accept(error_code error, tcp::socket socket) {
  if (!accepting || error == asio::error::operation_aborted) return;
  if (error) {
    // Out of descriptors or memory: wait for connections to close instead of spinning.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_warning > std::chrono::seconds(10)) {
      last_warning = now;
      logger.warn("cannot accept connections: {} ({} open)", error.message(), limits.open());
    }
    accept_retry.expires_after(accept_pause);
    accept_retry.async_wait([this](error_code waited) {
      if (!waited) accept();
    });
    return;
  }
  take(std::move(socket));
  // Take in the others already waiting before going back to the event loop (a burst of new
  // connections would otherwise come in one per wake-up).
  for (int more = 0; more < 256; ++more) {
    tcp::socket next(*io[next_io++ % io.size()]);
    acceptor.accept(next, error);
    if (error) break;  // none left (would block), or an error the next async_accept reports
    take(std::move(next));
  }
  accept();
}

void Running::take(tcp::socket socket) {
  error_code ignored;
  const auto peer_endpoint = socket.remote_endpoint(ignored);
  if (ignored) return;  // gone already
  socket.set_option(tcp::no_delay(true), ignored);
  const std::string peer = canonical_address(peer_endpoint.address().to_string());
  std::size_t loop = 0;
  while (loop + 1 < io.size() && &socket.get_executor().context() != io[loop].get()) ++loop;
  auto connection = std::make_shared<HttpConnection>(std::move(socket), peer, context, *lags[loop]);
  // A trusted proxy's connections count per client once a request says which client it carries.
  const auto verdict = limits.admit(proxies.contains(peer) ? std::string() : peer, connection->slot());
  if (registry.add(connection)) {
    asio::post(connection->executor(), [connection, verdict] { connection->start(verdict); });
  }
}

struct HttpServer::Impl {
  HttpSettings settings;
  HttpService& service;
  Metrics& metrics;
  std::shared_ptr<spdlog::logger> logger;
  std::unique_ptr<Running> running;
};

HttpServer::HttpServer(HttpSettings settings, HttpService& service, Metrics& metrics,
                       std::shared_ptr<spdlog::logger> logger)
    : impl_(new Impl{std::move(settings), service, metrics, std::move(logger), nullptr}) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::start() {
  if (impl_->running) throw std::runtime_error("the HTTP server is already running");
  const HttpSettings& settings = impl_->settings;
  std::unique_ptr<Running> running;
  std::unique_ptr<asio::ssl::context> tls;
  if (settings.tls()) {
    if (settings.tls_certificate_file.empty() || settings.tls_key_file.empty())
      throw std::runtime_error("HTTPS needs both a TLS certificate and its key");
    if (settings.tls_handshake_timeout.count() <= 0)
      throw std::runtime_error("the TLS handshake timeout must be positive");
    tls = make_tls_context(settings.tls_certificate_file, settings.tls_key_file);
  }
  try {
    running =
        std::make_unique<Running>(settings, impl_->service, impl_->metrics, *impl_->logger, std::move(tls));
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(error.what());
  }
  const std::string where = settings.host + ":" + std::to_string(settings.port);
  error_code error;
  tcp::resolver resolver(running->accepting_io);
  const auto endpoints = resolver.resolve(settings.host, std::to_string(settings.port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error || endpoints.empty())
    throw std::runtime_error("cannot listen on " + where + ": " + error.message());
  const tcp::endpoint endpoint = *endpoints.begin();
  tcp::acceptor& acceptor = running->acceptor;
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (!error) acceptor.non_blocking(true, error);
  if (error) throw std::runtime_error("cannot listen on " + where + ": " + error.message());
  const int port = acceptor.local_endpoint().port();

  Running& serving = *running;
  asio::post(serving.accepting_io, [&serving] { serving.accept(); });
  for (auto& io : serving.io) {
    serving.threads.emplace_back([&io = *io] {
      name_this_thread("http-io");
      io.run();
    });
  }
  serving.threads.emplace_back([&serving] {
    name_this_thread("http-accept");
    serving.accepting_io.run();
  });
  impl_->running = std::move(running);
  return port;
}

void HttpServer::stop() {
  if (!impl_->running) return;
  Running& serving = *impl_->running;
  // The acceptor belongs to the accept thread: close it there, and wait until that is done.
  std::promise<void> closed;
  asio::post(serving.accepting_io, [&serving, &closed] {
    serving.accepting = false;
    error_code ignored;
    serving.acceptor.close(ignored);
    serving.accept_retry.cancel();
    closed.set_value();
  });
  closed.get_future().wait();
  serving.registry.close_all_and_wait();  // answers in progress go out first
  serving.handlers.shutdown();
  serving.work.clear();
  for (auto& io : serving.io) io->stop();
  serving.accepting_io.stop();
  for (auto& thread : serving.threads) thread.join();
  impl_->running.reset();
}

}  // namespace ducktrail::server
