// Makes the commits written to a database's WAL so far durable: an fdatasync of the WAL file
// through a descriptor of its own, called by the writer's syncing thread while the writer
// goes on with the next batch. SQLite's commits then run with synchronous=NORMAL (which keeps
// every sync a checkpoint needs: the WAL before it, the database file after it, the WAL header
// when the log starts over) and this adds the one sync per commit that synchronous=FULL would
// make inside the commit.
#pragma once

#include <filesystem>

namespace ducktrail::server::sqlite {

class WalSync {
 public:
  // Opens `database`-wal; throws StorageFailure.
  explicit WalSync(const std::filesystem::path& database);
  ~WalSync();
  WalSync(const WalSync&) = delete;
  WalSync& operator=(const WalSync&) = delete;

  // Throws StorageFailure when the system reports that the data may not be on disk.
  void sync() const;

 private:
  int fd_ = -1;
};

}  // namespace ducktrail::server::sqlite
