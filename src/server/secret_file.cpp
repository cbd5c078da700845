// Secret file handling with POSIX calls: O_EXCL creation at mode 0600 so two starting servers
// never write different secrets, and a permission check on every later start.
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

void create_secret(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return;  // another process created it first; read theirs
    fail(path, std::string("cannot create: ") + std::strerror(errno));
  }
  const std::string text = to_hex(random_bytes(32)) + "\n";
  const bool written =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    fail(path, "cannot write");
  }
}

}  // namespace

std::filesystem::path default_secret_path(const std::filesystem::path& database_path) {
  std::filesystem::path path = database_path;
  path += ".secret";
  return path;
}

std::string load_or_create_secret(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) fail(path, std::strerror(errno));
    create_secret(path);
    if (::stat(path.c_str(), &info) != 0) fail(path, std::strerror(errno));
  }
  if (info.st_mode & (S_IRWXG | S_IRWXO)) fail(path, "group or others may read it; run chmod 600 on it");
  std::ifstream file(path);
  if (!file) fail(path, "cannot read");
  std::ostringstream text;
  text << file.rdbuf();
  std::string secret = text.str();
  while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
    secret.pop_back();
  if (secret.size() < 32) fail(path, "holds fewer than 32 characters");
  return secret;
}

}  // namespace ducktrail::server
