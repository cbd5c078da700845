// flock on a file of its own rather than on the database: SQLite's own POSIX locks on the
// database file must not be disturbed, and closing any descriptor of a file drops the POSIX
// locks a process holds on it. The lock file is never deleted (deleting it would let a third
// process lock a new file while the second still holds the old one). The holder writes its
// process id into it, so a refusal can name who holds the database.
#include "server/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "server/storage.h"

namespace ducktrail::server {
namespace {

// The process id the holder wrote, or "" when the file holds none.
std::string holder_of(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return "";
  std::string pid(text, static_cast<std::size_t>(got));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  for (char c : pid) {
    if (c < '0' || c > '9') return "";
  }
  return pid;
}

}  // namespace

std::filesystem::path DatabaseLock::lock_path(const std::filesystem::path& database_path) {
  std::filesystem::path path = database_path;
  path += ".lock";
  return path;
}

DatabaseLock::DatabaseLock(const std::filesystem::path& database_path) {
  const std::filesystem::path path = lock_path(database_path);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    throw StorageFailure("database " + database_path.string() + ": cannot open its lock file " +
                         path.string() + ": " + std::strerror(errno));
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const std::string holder = error == EWOULDBLOCK ? holder_of(fd_) : "";
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK) {
      throw StorageFailure("database " + database_path.string() + ": cannot lock " + path.string() + ": " +
                           std::strerror(error));
    }
    throw StorageFailure("database " + database_path.string() + " is in use by another process (" +
                         (holder.empty() ? "it" : "process " + holder) + " holds its lock " + path.string() +
                         ")");
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
  }
}

DatabaseLock::~DatabaseLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace ducktrail::server
