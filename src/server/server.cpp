// Server start-up and shut-down: title config, secret, storage, the HTTP server with its
// worker pool, limits and timeouts, and the listening thread. start() binds before it returns,
// so a caller can connect as soon as it has the port.
#include "server/server.h"

#include <httplib.h>
#include <spdlog/async.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <thread>

#include "server/api.h"
#include "server/connection_sweep.h"
#include "server/device_secret.h"
#include "server/metrics.h"
#include "server/secret_file.h"
#include "server/worker_pool.h"

namespace ducktrail::server {
namespace {

constexpr const char* logger_name = "ducktrail.server";

// The server's logger: an existing one of that name (set up by an embedding program) is used
// as it is; otherwise an asynchronous stderr logger, so that request lines never make a worker
// wait for the terminal.
std::shared_ptr<spdlog::logger> server_logger() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(logger_name)) return existing;
  // The async logger holds its thread pool weakly: keep the pool for the life of the process.
  static auto pool = std::make_shared<spdlog::details::thread_pool>(32768, 1);
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger =
      std::make_shared<spdlog::async_logger>(logger_name, sink, pool, spdlog::async_overflow_policy::block);
  logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %l %v");
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace

struct Server::Impl {
  ServerOptions options;
  TitleConfig config;
  std::shared_ptr<spdlog::logger> logger;
  Metrics metrics;
  std::unique_ptr<SqliteStorage> storage;
  std::unique_ptr<Api> api;
  std::unique_ptr<httplib::Server> http;
  std::thread listener;
  std::atomic<int> port{0};
  std::atomic<bool> running{false};
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

Server::~Server() { stop(); }

StartResult Server::start() {
  Impl& impl = *impl_;
  const ServerOptions& options = impl.options;
  if (impl.running) return {false, "the server is already running"};
  impl.logger = server_logger();
  const auto level = spdlog::level::from_str(options.log_level);
  if (level == spdlog::level::off && options.log_level != "off") {
    return {false, "log level \"" + options.log_level +
                       "\" is not one of trace, debug, info, warn, error, critical, off"};
  }
  impl.logger->set_level(level);

  try {
    impl.config = options.title_config ? *options.title_config : load_title_config(options.title_config_path);
  } catch (const TitleConfigError& error) {
    return {false, std::string("title config: ") + error.what()};
  }
  if (options.database_path.empty()) return {false, "no database path given"};
  if (options.session_lifetime.count() <= 0) return {false, "the session lifetime must be positive"};

  std::string secret;
  try {
    if (!options.secret.empty() && options.secret.size() < 32) {
      return {false, "the device secret must have at least 32 characters"};
    }
    SqliteOptions storage_options;
    storage_options.path = options.database_path;
    storage_options.durability = options.durability;
    impl.storage = std::make_unique<SqliteStorage>(storage_options);  // locked for this process
    secret = settle_device_secret(
        options.database_path,
        {options.secret,
         options.secret_path.empty() ? default_secret_path(options.database_path) : options.secret_path});
  } catch (const std::exception& error) {
    impl.storage.reset();
    return {false, error.what()};
  }

  impl.api = std::make_unique<Api>(impl.config, *impl.storage, impl.metrics,
                                   ApiSettings{secret, options.session_lifetime}, impl.logger);
  impl.http = std::make_unique<httplib::Server>();
  httplib::Server& http = *impl.http;
  const std::size_t threads = std::max<std::size_t>(options.worker_threads, 2);
  Metrics& metrics = impl.metrics;
  http.new_task_queue = [threads, &metrics] { return new WorkerPool(threads, metrics); };
  http.set_keep_alive_max_count(options.keep_alive_max_requests);
  http.set_keep_alive_timeout(options.keep_alive_timeout.count());
  http.set_read_timeout(options.read_timeout.count(), 0);
  http.set_write_timeout(options.write_timeout.count(), 0);
  http.set_payload_max_length(options.max_body_bytes);
  http.set_tcp_nodelay(true);
  // The library's default listen backlog is 5; raise it so a burst of new connections is not
  // dropped into SYN retries. Linux applies a second listen() to the socket already listening.
  int listen_socket = -1;
  http.set_socket_options([&listen_socket](int socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket = socket;
  });
  impl.api->install(http);

  int bound = -1;
  if (options.port == 0) {
    bound = http.bind_to_any_port(options.host);
  } else if (http.bind_to_port(options.host, options.port)) {
    bound = options.port;
  }
  if (bound <= 0) {
    impl.api.reset();
    impl.http.reset();
    impl.storage.reset();
    return {false, "cannot listen on " + options.host + ":" + std::to_string(options.port)};
  }
  if (listen_socket >= 0) ::listen(listen_socket, 1024);
  impl.port = bound;
  impl.running = true;
  impl.listener = std::thread([&impl] { impl.http->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs, so wait for it before handing over.
  while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl.logger->info("listening on {}:{} for title {} (database {}, {} workers)", options.host, bound,
                    impl.config.title_id, options.database_path.string(), threads);
  return {true, {}};
}

void Server::stop() {
  Impl& impl = *impl_;
  if (!impl.running.exchange(false)) return;
  impl.http->stop();
  // The listening thread joins the workers before it returns; wake the idle ones first.
  shut_down_accepted_connections(impl.port);
  if (impl.listener.joinable()) impl.listener.join();
  impl.http.reset();
  impl.api.reset();
  impl.storage.reset();  // the writer finishes what is queued before the database closes
  impl.port = 0;
  impl.logger->info("stopped");
  impl.logger->flush();
}

bool Server::running() const { return impl_->running; }
int Server::port() const { return impl_->port; }
std::string Server::base_url() const {
  return "http://" + impl_->options.host + ":" + std::to_string(impl_->port);
}
const TitleConfig& Server::title_config() const { return impl_->config; }

}  // namespace ducktrail::server
