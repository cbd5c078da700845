// Child-process plumbing with posix_spawn and pipes. Output is read without blocking while
// waiting for the listening line, and drained to the end once the process is gone.
#include "support/server/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "support/server/postgres_cluster.h"
#include "support/server/test_server.h"

// Runs the server binary as a child whose output comes back through two pipes. The constructor
// spawns it, drain() moves what has arrived into the two text members, and the waiting methods
// combine that with waitpid(). They share reaped_: once it is set, status_ is final and pid_ must
// not be signalled or waited for again, since the system may reuse the number.
extern char** environ;

namespace ducktrail::test_support {
namespace {

// False means end of file, but also a read that failed or found nothing yet on a non-blocking
// pipe.
bool read_some(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) into.append(buffer, static_cast<std::size_t>(got));
  return got > 0;
}

}  // namespace

std::filesystem::path server_binary() {
  return std::filesystem::path(DUCKTRAIL_BINARY_DIR) / "bin/ducktrail-server";
}

std::vector<std::string> server_arguments(const std::filesystem::path& database) {
  // No bound on a request's wait, as for the in-process test server: on a loaded or
  // sanitizer-slowed machine a request may wait longer than a production server lets it, and
  // the tests check answers, not refusals.
  std::vector<std::string> arguments{
      "--listen",    "127.0.0.1:0", "--title-config",          shipped_title_config().string(),
      "--log-level", "warn",        "--handler-queue-wait-ms", "0"};
  // On PostgreSQL `database` is not opened as a file: it is the key for database_for_path() and
  // the stem of the secret file's name.
  if (testing_postgres()) {
    // The same database for the same path, so that a restart finds what the last run wrote.
    arguments.insert(arguments.end(),
                     {"--db", database_for_path(database), "--secret-file", database.string() + ".secret"});
  } else {
    arguments.insert(arguments.end(), {"--db", database.string()});
  }
  return arguments;
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
  const std::string program = server_binary().string();
  if (!std::filesystem::exists(program))
    throw std::runtime_error(program + " is missing: build the ducktrail-server target");
  int out[2];
  int err[2];
  // Close-on-exec keeps the original pipe ends out of the running server; the copies dup2 makes at
  // 1 and 2 do not inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, which must not change or go away before the
  // spawn.
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    // The "=" is kept in the name so that only whole names match: a given "PATH=/x" replaces
    // "PATH=/bin" but leaves "PATHS=1" alone.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const auto& given : environment) replaced |= given.compare(0, name.size(), name) == 0;
    if (!replaced) variables.push_back(variable);
  }
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  ::fcntl(stdout_fd_, F_SETFL, O_NONBLOCK);
  ::fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
}

ServerProcess::~ServerProcess() {
  if (!reaped_) kill_hard();
  ::close(stdout_fd_);
  ::close(stderr_fd_);
}

void ServerProcess::drain(bool block) {
  pollfd fds[2] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
  // When blocking, each poll waits up to 100 ms, so the loop ends after that long without output.
  // At end of file poll returns at once and the read yields nothing, which ends it too.
  while (::poll(fds, 2, block ? 100 : 0) > 0) {
    bool any = false;
    if (fds[0].revents) any |= read_some(stdout_fd_, stdout_text_);
    if (fds[1].revents) any |= read_some(stderr_fd_, stderr_text_);
    if (!any) break;  // both at end of file
  }
}

int ServerProcess::wait_until_listening(int timeout_ms) {
  static const std::regex listening("listening on https?://[^:]+:([0-9]+)");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    drain(true);
    std::smatch match;
    if (std::regex_search(stdout_text_, match, listening)) return std::stoi(match[1]);
    // WNOHANG only looks whether the child has ended, so the loop can go back to reading its
    // output.
    if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    if (reaped_) {
      drain(false);
      return 0;
    }
  }
  return 0;
}

int ServerProcess::wait_for_exit() {
  // A child already reaped is not waited for again, so repeated calls return the same result from
  // status_.
  if (!reaped_) {
    ::waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  drain(false);
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

void ServerProcess::kill_hard() {
  if (reaped_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
  // Set only after waitpid has returned, so the process is really gone and the final drain picks
  // up what was left in the pipes.
  reaped_ = true;
  drain(false);
}

int ServerProcess::stop() {
  if (!reaped_) ::kill(pid_, SIGTERM);
  return wait_for_exit();
}

std::string ServerProcess::standard_error() {
  drain(false);
  return stderr_text_;
}

}  // namespace ducktrail::test_support
