// The ducktrail-server program as a child process, for the tests that must see the real binary:
// exit codes and messages at start, what survives a kill -9, what the game left in its database.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ducktrail::test_support {

std::filesystem::path server_binary();  // build/bin/ducktrail-server

// The arguments that serve `database` on 127.0.0.1 at a free port, with the shipped title and
// warnings only.
std::vector<std::string> server_arguments(const std::filesystem::path& database);

class ServerProcess {
 public:
  // Starts the binary with `arguments` (after the program name); stdout and stderr are captured.
  // `environment` entries ("NAME=value") replace the variables of that name of this process.
  explicit ServerProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});
  ~ServerProcess();  // kill -9 if still running
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits for the "listening on http(s)://host:port" line and returns the port, or 0 when the
  // process ended first (or printed nothing within `timeout_ms`).
  int wait_until_listening(int timeout_ms = 10000);
  // Waits for the process to end and returns its exit status (-1 if it was killed by a signal).
  int wait_for_exit();
  void kill_hard();              // SIGKILL and reap; no chance to flush or close anything
  int stop();                    // SIGTERM, then wait_for_exit(): the server's own clean stop
  std::string standard_error();  // all of it once the process has ended

  // The child's process id, for other signals (SIGSTOP, SIGCONT).
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string stdout_text_;
  std::string stderr_text_;
  int status_ = 0;
  bool reaped_ = false;
  void drain(bool block);
};

}  // namespace ducktrail::test_support
