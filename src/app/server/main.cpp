// ducktrail-server: the backend service as a program. Parses the command line and runs the
// server library until SIGINT or SIGTERM; everything else lives in src/server/.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "server/seed.h"
#include "server/server.h"

namespace {

// "host:port" -> host and port; false when it is not of that form.
bool split_listen(const std::string& text, std::string& host, int& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  try {
    std::size_t used = 0;
    port = std::stoi(text.substr(colon + 1), &used);
    return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Duck Trail backend service"};
  ducktrail::server::ServerOptions options;
  std::string listen = "127.0.0.1:8470";
  std::string durability = "full";
  int session_hours = 24;
  std::size_t seed_players = 0;
  app.add_option("--listen", listen, "host:port to listen on (port 0 picks a free one)")
      ->capture_default_str();
  app.add_option("--db", options.database_path, "SQLite database file")->required();
  app.add_option("--title-config", options.title_config_path, "title config (TOML)")->required();
  app.add_option("--log-level", options.log_level, "trace, debug, info, warn, error, critical or off")
      ->capture_default_str();
  app.add_option(
      "--secret-file", options.secret_path,
      "device-id hash key file (default: <db>.secret; the DUCKTRAIL_DEVICE_SECRET environment variable, "
      "when set, is used instead)");
  app.add_option("--session-hours", session_hours, "session ticket lifetime in hours")
      ->capture_default_str()
      ->check(CLI::Range(1, 24 * 365));
  app.add_option("--durability", durability, "full (survives power loss) or normal (survives a crash)")
      ->capture_default_str()
      ->check(CLI::IsMember({"full", "normal"}));
  app.add_option("--threads", options.worker_threads, "worker threads (one per open connection)")
      ->capture_default_str();
  app.add_option("--seed-players", seed_players, "add this many test players to the database and exit");
  // Every refusal is one line on stderr, as for a bad config.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("ducktrail-server: ") + error.what() + " (see --help)\n";
  });
  CLI11_PARSE(app, argc, argv);
  // The hash key may also come from the environment, so it need not sit in a file or on the
  // command line, where other users could read it.
  if (const char* secret = std::getenv("DUCKTRAIL_DEVICE_SECRET"); secret && *secret) options.secret = secret;

  if (!split_listen(listen, options.host, options.port)) {
    std::cerr << "ducktrail-server: --listen must be host:port, got \"" << listen << "\"\n";
    return 2;
  }
  options.session_lifetime = std::chrono::hours(session_hours);
  options.durability =
      durability == "full" ? ducktrail::server::Durability::full : ducktrail::server::Durability::normal;

  if (seed_players > 0) {
    const std::string error = ducktrail::server::seed_players(options, seed_players);
    if (!error.empty()) {
      std::cerr << "ducktrail-server: " << error << "\n";
      return 1;
    }
    return 0;
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread started from here inherits the mask

  ducktrail::server::Server server(options);
  if (auto started = server.start(); !started) {
    std::cerr << "ducktrail-server: " << started.error << "\n";
    return 1;
  }
  std::cout << "ducktrail-server listening on " << server.base_url() << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}
