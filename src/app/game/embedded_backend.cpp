// Starts the backend library's Server for the game: loopback only, any free port, a modest
// thread pool (the game holds a handful of connections), quiet logs.
#include "app/game/embedded_backend.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <system_error>

#include "server/server.h"

namespace app {

std::filesystem::path EmbeddedBackend::default_data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "ducktrail";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".local/share/ducktrail";
  return std::filesystem::current_path() / "ducktrail-data";
}

namespace {

// The server's own logger would be asynchronous, so that a busy server's request lines never make
// a handler wait for the terminal; its queue (tens of megabytes, zeroed at start and unmapped at
// exit) and thread are a good part of the game's start-up and exit. The embedded server logs
// warnings only, no request lines: it gets a plain stderr logger, as the game's other ones.
void provide_server_logger() {
  constexpr const char* name = "ducktrail.server";
  if (!spdlog::get(name)) spdlog::stderr_color_mt(name);
}

}  // namespace

engine::Result<std::unique_ptr<EmbeddedBackend>> EmbeddedBackend::start(
    const std::filesystem::path& data_dir, const std::filesystem::path& title_config, ProfileSync sync) {
  const std::filesystem::path folder = data_dir.empty() ? default_data_folder() : data_dir;
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure)
    return engine::Error{"cannot create the data folder " + folder.string() + ": " + failure.message()};

  ducktrail::server::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.database_path = folder / kDatabaseFile;
  options.title_config_path = title_config;
  options.handler_threads = 4;  // the game sends at most a few requests at once
  // One player on loopback: its logins (one per start, one after every 401) are all the one
  // device's, and a limit could only ever stand between that player and their profile.
  options.login_limits = ducktrail::server::LoginLimitSettings::unlimited();
  // One player's backend protects nobody by refusing: a request waits however long it takes.
  options.handler_queue_wait = std::chrono::milliseconds::zero();
  options.log_level = "warn";
  // The server's cheapest durability: in WAL mode a commit then writes the log without waiting for
  // the disk (only the background checkpoints sync).
  options.durability =
      sync == ProfileSync::none ? ducktrail::server::Durability::normal : ducktrail::server::Durability::full;
  provide_server_logger();
  auto server = std::make_unique<ducktrail::server::Server>(options);
  if (auto started = server->start(); !started) return engine::Error{started.error};
  return std::unique_ptr<EmbeddedBackend>(
      new EmbeddedBackend(std::move(server), options.database_path, sync));
}

EmbeddedBackend::EmbeddedBackend(std::unique_ptr<ducktrail::server::Server> server,
                                 std::filesystem::path database_path, ProfileSync sync)
    : server_(std::move(server)), database_path_(std::move(database_path)), sync_(sync) {}

EmbeddedBackend::~EmbeddedBackend() { server_->stop(); }

std::string EmbeddedBackend::base_url() const { return server_->base_url(); }
int EmbeddedBackend::port() const { return server_->port(); }

}  // namespace app
