// Secret file handling with POSIX calls: the new file is complete and on disk before its name
// appears (write, fsync, rename, fsync of the folder), and its permissions are checked on
// every later start.
#include "server/secret_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "server/crypto.h"

namespace ducktrail::server {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& problem) {
  throw std::runtime_error("secret file " + path.string() + ": " + problem);
}

// write() may take only part of the text, so each round goes on from `done`. An interrupted call
// is repeated; a result of zero counts as failure, so the loop cannot spin without progress.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

std::filesystem::path default_secret_path(const std::filesystem::path& database_path) {
  std::filesystem::path path = database_path;
  // Appends to the file name where /= would add a path component: "data/game.db" becomes
  // "data/game.db.secret".
  path += ".secret";
  return path;
}

std::string read_secret_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) fail(path, std::strerror(errno));
  // Any permission bit for group or others is enough to refuse: 0640 fails, while 0600 and 0400
  // pass.
  if (info.st_mode & (S_IRWXG | S_IRWXO)) fail(path, "group or others may read it; run chmod 600 on it");
  std::ifstream file(path);
  if (!file) fail(path, "cannot read");
  std::ostringstream text;
  text << file.rdbuf();
  std::string secret = text.str();
  // Drops the newline that create_secret_file adds, so both functions return the same string. The
  // length check below counts what is left.
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
    secret.pop_back();
  if (secret.size() < 32) fail(path, "holds fewer than 32 characters");
  return secret;
}

std::string create_secret_file(const std::filesystem::path& path) {
  // 32 bytes make 64 hex characters, well over the minimum that read_secret_file demands.
  const std::string secret = to_hex(random_bytes(32));
  // Stays in the target's folder because rename() replaces a file atomically only within one file
  // system; the process id keeps two processes from writing the same temporary file.
  std::filesystem::path temporary = path;
  temporary += ".new-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail(path, std::string("cannot create ") + temporary.string() + ": " + std::strerror(errno));
  // fchmod is needed besides the mode given to open(), which is ignored when the temporary file
  // already exists. The chain stops at the first failure, leaving its errno for the next line.
  const bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, secret + "\n") && ::fsync(fd) == 0;
  // Saved at once, since close() and unlink() may overwrite errno before the message is built.
  const int write_error = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    fail(path, std::string("cannot write ") + temporary.string() + ": " + std::strerror(write_error));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temporary.c_str());
    fail(path, std::string("cannot rename ") + temporary.string() + " to it: " + std::strerror(rename_error));
  }
  // The rename itself reaches the disk with the folder's entry.
  std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent path, and its entry lives in the current folder.
  if (folder.empty()) folder = ".";
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return secret;
}

}  // namespace ducktrail::server
