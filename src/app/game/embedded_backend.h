// The backend service run inside the game's own process: listening on 127.0.0.1 on a free
// port, with its SQLite database (and the device-id hash key beside it) in the player's data
// folder. The game talks HTTP to base_url() exactly as to a hosted backend, its writes through
// the same ordered outbox (it cannot go away, but it can be slow).
//
//   auto embedded = app::EmbeddedBackend::start(data_dir, "assets/title.toml");
//   if (embedded) url = (*embedded)->base_url();  // else: report embedded.error(); the game still starts
//
// start() returns once the server accepts connections, so the first frame's login finds it.
// A data folder serves one game process at a time: the server locks its database, so a second
// game on the same folder gets an error saying the database is in use by another process; the
// outbox journal there is locked too, so that game says so and exits (what it played could be
// kept nowhere).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/game/profile_sync.h"
#include "engine/core/result.h"

namespace ducktrail::server {
class Server;
}

namespace app {

class EmbeddedBackend {
 public:
  // The database file's name inside the data folder.
  static constexpr const char* kDatabaseFile = "backend.db";

  // Starts the service with its database in `data_dir` (created when missing; empty means
  // default_data_folder()) serving the title of `title_config`. The error says what stopped it.
  // ProfileSync::none commits without waiting for the disk (a throwaway profile's database).
  static engine::Result<std::unique_ptr<EmbeddedBackend>> start(const std::filesystem::path& data_dir,
                                                                const std::filesystem::path& title_config,
                                                                ProfileSync sync = ProfileSync::full);

  // $XDG_DATA_HOME/ducktrail, else ~/.local/share/ducktrail, else ./ducktrail-data.
  static std::filesystem::path default_data_folder();

  ~EmbeddedBackend();  // stops the service, finishing the writes it acknowledged
  EmbeddedBackend(const EmbeddedBackend&) = delete;
  EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

  std::string base_url() const;  // "http://127.0.0.1:<port>"
  int port() const;
  const std::filesystem::path& database_path() const { return database_path_; }
  ProfileSync sync() const { return sync_; }

 private:
  EmbeddedBackend(std::unique_ptr<ducktrail::server::Server> server, std::filesystem::path database_path,
                  ProfileSync sync);
  std::unique_ptr<ducktrail::server::Server> server_;
  std::filesystem::path database_path_;
  ProfileSync sync_;
};

}  // namespace app
