// nginx runs in the foreground (-g 'daemon off;') in a process group of its own, so that its
// master and workers are stopped together; -e sends its start-up errors to a file of the folder.
#include "support/server/nginx_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs a real nginx for a test, with all its files in one folder. The constructor renders the site
// with the deploy script, writes a main configuration that includes it, spawns nginx and returns
// once the port accepts a connection; otherwise it throws with what nginx logged or the port it
// missed. pid_ carries the process from there to the destructor, which stops it. The free helpers
// find a port and poll it, and the log readers return the files as they are at that moment.
extern char** environ;

namespace ducktrail::test_support {
namespace {

// A file that cannot be opened yields an empty string, so a log that nginx has not created yet
// reads as empty instead of failing.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing is special to the shell inside single quotes except the quote itself, so each one
  // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// deploy/nginx/render's output for this listen address and these instances.
std::string rendered_site(int port, const std::vector<std::string>& instances) {
  // popen() hands this line to a shell, hence the quoting of the script's path and of each
  // instance address.
  std::string command =
      shell_quoted((deploy_folder() / "nginx/render").string()) + " 127.0.0.1:" + std::to_string(port);
  for (const auto& instance : instances) command += " " + shell_quoted(instance);
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) throw std::runtime_error("cannot run " + command);
  std::string text;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, got);
  // The script's exit status is known only here, after its output is read to the end; partial
  // output from a failed run is thrown away.
  if (::pclose(out) != 0) throw std::runtime_error(command + " failed");
  return text;
}

}  // namespace

std::filesystem::path nginx_binary() { return "/usr/sbin/nginx"; }
std::filesystem::path deploy_folder() { return std::filesystem::path(DUCKTRAIL_SOURCE_DIR) / "deploy"; }

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in address is still zero, which asks the kernel to choose a free one; getsockname()
  // then writes the choice back into address.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Tries to connect about every 20 ms until the time is up. Each attempt uses a new socket, because
// one whose connect() failed cannot portably be used again. With a timeout of 0 it returns false
// without trying.
bool accepts_connections(int port, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < until) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

NginxProcess::NginxProcess(const std::filesystem::path& folder, int port,
                           const std::vector<std::string>& instances)
    : folder_(folder), port_(port) {
  if (!std::filesystem::exists(nginx_binary()))
    throw std::runtime_error(nginx_binary().string() + " is missing: scripts/setup installs nginx");
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "ducktrail.conf") << rendered_site(port, instances);
  const std::string f = folder_.string();
  // Every path nginx writes to is set inside the folder, so it does not fall back on the
  // system-wide log and temporary directories. The access log format includes the upstream
  // address, which lets a test see which instance answered a request.
  std::ofstream(folder_ / "nginx.conf") << "worker_processes 2;\n"
                                        << "pid " << f << "/nginx.pid;\n"
                                        << "error_log " << f << "/error.log warn;\n"
                                        << "events { worker_connections 1024; }\n"
                                        << "http {\n"
                                        << "  log_format deployment '$request_method $uri $status "
                                           "$upstream_addr $upstream_status';\n"
                                        << "  access_log " << f << "/access.log deployment;\n"
                                        << "  client_body_temp_path " << f << "/body;\n"
                                        << "  proxy_temp_path " << f << "/proxy;\n"
                                        << "  fastcgi_temp_path " << f << "/fastcgi;\n"
                                        << "  uwsgi_temp_path " << f << "/uwsgi;\n"
                                        << "  scgi_temp_path " << f << "/scgi;\n"
                                        << "  include " << f << "/ducktrail.conf;\n"
                                        << "}\n";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "stdout.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (folder_ / "startup.log").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid. That is what makes kill(-pid_, ...)
  // reach the master and its workers, and not the test process.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> arguments = {
      nginx_binary().string(), "-e", f + "/startup.log", "-p", f + "/", "-c",
      f + "/nginx.conf",       "-g", "daemon off;"};
  // These pointers lead into the strings of arguments, so that vector must stay unchanged until
  // posix_spawn() has returned. The null entry ends the list.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::runtime_error("cannot start nginx");
  // From here on a failure has to reap the child before throwing: a constructor that throws gets
  // no destructor call.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    // nginx has already exited, for example over a bad configuration. This call has reaped it, so
    // there is nothing left to kill.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("nginx did not start: " + read_file(folder_ / "startup.log") +
                               read_file(folder_ / "error.log"));
    }
    // Each probe lasts about 50 ms, so an early exit is noticed soon instead of after the full ten
    // seconds.
    if (accepts_connections(port_, 50)) return;
  }
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  throw std::runtime_error("nginx did not listen on " + std::to_string(port_));
}

NginxProcess::~NginxProcess() {
  // A pid of zero or below is no child of ours, and kill() would take it as a whole group of
  // processes.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // Polls so that the wait can be bounded: the master has five seconds to finish after SIGTERM,
  // then the whole group is killed and the master reaped with a blocking wait.
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid_, SIGKILL);  // workers left behind, if any
}

std::string NginxProcess::access_log() const { return read_file(folder_ / "access.log"); }
std::string NginxProcess::error_log() const { return read_file(folder_ / "error.log"); }

}  // namespace ducktrail::test_support
