// One server process per database: an exclusive advisory lock (flock) on "<database>.lock",
// taken before the database is opened and held for as long as the object lives. The server
// keeps caches that only its own writes keep up to date, and a second process would also race
// it to create the secret and run migrations, so a second one is refused instead.
#pragma once

#include <filesystem>

namespace ducktrail::server {

class DatabaseLock {
 public:
  // Takes the lock, creating the lock file (mode 0600) if needed. Throws StorageFailure, saying
  // "database <path> is in use by another process" when someone else holds it. A second lock
  // on the same database within one process is refused the same way.
  explicit DatabaseLock(const std::filesystem::path& database_path);
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

  // "<database>.lock" in the database's folder.
  static std::filesystem::path lock_path(const std::filesystem::path& database_path);

 private:
  int fd_ = -1;
};

}  // namespace ducktrail::server
