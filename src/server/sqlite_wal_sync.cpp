// fdatasync of the WAL file. The descriptor is the process's own, but the data synced is the
// file's: whatever SQLite wrote to it through its descriptor before this call is on disk after.
#include "server/sqlite_wal_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "server/storage.h"

namespace ducktrail::server::sqlite {

WalSync::WalSync(const std::filesystem::path& database) {
  const std::string path = database.string() + "-wal";
  // The WAL exists once the database is in WAL mode and open; O_CREAT only spares an error if
  // SQLite has yet to make it (it opens the same file then).
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw StorageFailure("cannot open " + path + ": " + std::strerror(errno));
}

WalSync::~WalSync() {
  if (fd_ >= 0) ::close(fd_);
}

void WalSync::sync() const {
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR)
      throw StorageFailure(std::string("fdatasync of the WAL failed: ") + std::strerror(errno));
  }
}

}  // namespace ducktrail::server::sqlite
