// Server start-up and shut-down: title config, secret, storage, and the HTTP layer with its
// threads, limits and timeouts. start() binds before it returns, so a caller can connect as
// soon as it has the port.
#include "server/server.h"

#include <spdlog/async.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "server/api.h"
#include "server/client_address.h"
#include "server/device_secret.h"
#include "server/http_server.h"
#include "server/metrics.h"
#include "server/pg_connection.h"
#include "server/pg_storage.h"
#include "server/secret_file.h"
#include "server/static_files.h"

namespace ducktrail::server {
namespace {

constexpr const char* logger_name = "ducktrail.server";

// The server's logger: an existing one of that name (set up by an embedding program) is used
// as it is; otherwise an asynchronous stderr logger, so that request lines never make a handler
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

// "" when every login limit is one the buckets can hold, else what is wrong with the first
// that is not.
std::string login_limits_problem(const LoginLimitSettings& settings) {
  const std::pair<const char*, const RateLimit*> limits[] = {
      {"login per address", &settings.login_per_address},
      {"login per device", &settings.login_per_device},
      {"account creation per address", &settings.account_creation_per_address},
  };
  for (const auto& [name, limit] : limits) {
    if (!(limit->per_second == 0 || (limit->per_second >= 0.001 && limit->per_second <= 1e6))) {
      return std::string("the ") + name + " rate must be 0 (no limit) or 0.001 to 1000000 a second";
    }
    if (limit->limits() && (limit->burst < 1 || limit->burst > 1000000)) {
      return std::string("the ") + name + " burst must be 1 to 1000000";
    }
  }
  if (settings.max_buckets < 1 || settings.max_buckets > (std::size_t{1} << 26)) {
    return "the rate limit buckets must be 1 to 67108864";
  }
  return {};
}

// The database for log lines: a PostgreSQL URL without its password.
std::string database_for_log(const std::string& database) {
  const auto scheme_end = database.find("://");
  const auto at = database.find('@');
  if (!postgres::is_postgres_url(database) || at == std::string::npos) return database;
  const auto colon = database.find(':', scheme_end + 3);
  if (colon == std::string::npos || colon > at) return database;
  return database.substr(0, colon) + database.substr(at);
}

}  // namespace

struct Server::Impl {
  ServerOptions options;
  TitleConfig config;
  std::shared_ptr<spdlog::logger> logger;
  Metrics metrics;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Api> api;
  std::unique_ptr<WebFront> front;  // the page's files and cross-origin rules before the API
  std::unique_ptr<HttpServer> http;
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
    TrustedProxies{options.trusted_proxies};  // refused before anything is opened
  } catch (const std::invalid_argument& error) {
    return {false, error.what()};
  }

  try {
    impl.config = options.title_config ? *options.title_config : load_title_config(options.title_config_path);
  } catch (const TitleConfigError& error) {
    return {false, std::string("title config: ") + error.what()};
  }
  if (options.database_path.empty()) return {false, "no database path given"};
  if (options.session_lifetime.count() <= 0) return {false, "the session lifetime must be positive"};
  if (const std::string problem = login_limits_problem(options.login_limits); !problem.empty())
    return {false, problem};
  if (options.idempotency_retention < std::chrono::hours(24)) {
    return {false,
            "idempotency keys must be kept at least 24 hours: game clients send an unanswered write "
            "again for up to 20 hours"};
  }

  std::string secret;
  try {
    if (!options.secret.empty() && options.secret.size() < 32) {
      return {false, "the device secret must have at least 32 characters"};
    }
    const std::string database = options.database_path.string();
    if (postgres::is_postgres_url(database)) {
      if (options.secret.empty() && options.secret_path.empty()) {
        return {
            false,
            "a PostgreSQL database needs its device secret given (--secret-file or DUCKTRAIL_DEVICE_SECRET): "
            "every server sharing the database must use the same one"};
      }
      PostgresOptions storage_options;
      storage_options.url = database;
      storage_options.pool_size = options.database_pool;
      storage_options.idempotency_retention = options.idempotency_retention;
      storage_options.session_cache_entries = options.session_cache_entries;
      auto storage = std::make_unique<PostgresStorage>(storage_options);
      secret =
          settle_device_secret(database_for_log(database), {options.secret, options.secret_path}, *storage);
      impl.storage = std::move(storage);
    } else {
      SqliteOptions storage_options;
      storage_options.path = options.database_path;
      storage_options.durability = options.durability;
      storage_options.idempotency_retention = options.idempotency_retention;
      storage_options.session_cache_entries = options.session_cache_entries;
      impl.storage = std::make_unique<SqliteStorage>(storage_options);  // locked for this process
      secret = settle_device_secret(
          options.database_path,
          {options.secret,
           options.secret_path.empty() ? default_secret_path(options.database_path) : options.secret_path});
    }
  } catch (const std::exception& error) {
    impl.storage.reset();
    return {false, error.what()};
  }

  impl.api =
      std::make_unique<Api>(impl.config, *impl.storage, impl.metrics,
                            ApiSettings{secret, options.session_lifetime, options.login_limits}, impl.logger);
  impl.front =
      std::make_unique<WebFront>(*impl.api, WebFrontSettings{options.web_root, options.cors_origins});
  HttpService& service = impl.front->enabled() ? static_cast<HttpService&>(*impl.front) : *impl.api;
  impl.http = std::make_unique<HttpServer>(static_cast<const HttpSettings&>(options), service, impl.metrics,
                                           impl.logger);
  int bound = 0;
  try {
    bound = impl.http->start();
  } catch (const std::exception& error) {
    impl.http.reset();
    impl.api.reset();
    impl.storage.reset();
    return {false, error.what()};
  }
  impl.port = bound;
  impl.running = true;
  impl.logger->info(
      "listening on {}:{} for title {} (database {}, {} I/O threads, {} handler threads, queue {})",
      options.host, bound, impl.config.title_id, database_for_log(options.database_path.string()),
      options.io_threads, options.handler_threads, options.handler_queue);
  return {true, {}};
}

void Server::stop() {
  Impl& impl = *impl_;
  if (!impl.running.exchange(false)) return;
  impl.http->stop();  // the answers of requests in progress go out first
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
  return std::string(impl_->options.tls() ? "https://" : "http://") + impl_->options.host + ":" +
         std::to_string(impl_->port);
}
const TitleConfig& Server::title_config() const { return impl_->config; }

}  // namespace ducktrail::server
