// Finds the server's accepted sockets through /proc/self/fd (Linux and Android): a socket whose
// local port is the server's and that has a peer. Client sockets of the same process that talk
// to the server have an ephemeral local port, so they are never touched.
#include "server/connection_sweep.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>

namespace ducktrail::server {
namespace {

int local_port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

}  // namespace

void shut_down_accepted_connections(int port) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    char* end = nullptr;
    const std::string name = entry.path().filename().string();
    const long fd = std::strtol(name.c_str(), &end, 10);
    if (end == name.c_str() || *end != '\0') continue;
    sockaddr_storage local{};
    socklen_t local_size = sizeof local;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
    if (local_port_of(local) != port) continue;
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    ::shutdown(static_cast<int>(fd), SHUT_RD);
  }
}

}  // namespace ducktrail::server
