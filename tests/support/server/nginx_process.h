// Debian's nginx as a child process in front of ducktrail-server instances, configured by the
// deployment's own site file (deploy/nginx/ducktrail.conf.in, rendered by deploy/nginx/render)
// inside a small main config whose pid file, temporary folders and logs live in a test folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ducktrail::test_support {

std::filesystem::path nginx_binary();   // /usr/sbin/nginx
std::filesystem::path deploy_folder();  // deploy/ of the source tree
// A TCP port on 127.0.0.1 that was free a moment ago (bound, then let go).
int free_port();
// Waits until something accepts connections at 127.0.0.1:`port`.
bool accepts_connections(int port, int timeout_ms = 10000);

class NginxProcess {
 public:
  // nginx listening on 127.0.0.1:`port` in front of `instances` ("127.0.0.1:port" each), its
  // files in `folder`; returns once it accepts connections. Throws std::runtime_error with
  // nginx's own words when it does not start.
  NginxProcess(const std::filesystem::path& folder, int port, const std::vector<std::string>& instances);
  ~NginxProcess();  // a fast stop (SIGTERM), then SIGKILL of what is left
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The access log so far: "<method> <uri> <status> <upstream addresses> <upstream statuses>"
  // a line, the upstream fields as nginx gives them ("a, b" when a second instance was tried).
  std::string access_log() const;
  std::string error_log() const;

 private:
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace ducktrail::test_support
