// Process helpers for the end-to-end tests.
#include "game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

// Starts the game program for a test, either through a shell that run_game waits on, or as a
// GameProcess that runs in the background until stop() or wait() collects it. Both paths delete
// the old state dump first, so any state read afterwards was written since that start.
extern char** environ;

namespace test {
namespace {

// Single quotes keep the shell from interpreting anything; a quote inside closes the string, adds
// an escaped one and reopens it, so it's becomes 'it'\''s'.
std::string quote(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

GameRun run_game(const std::vector<std::string>& arguments, const std::filesystem::path& work_dir) {
  const auto dump = work_dir / "state.json";
  std::filesystem::remove(dump);
  std::string command = quote(std::string(DUCKTRAIL_BINARY_DIR) + "/bin/ducktrail");
  for (const std::string& argument : arguments) command += " " + quote(argument);
  command += " --dump-state " + quote(dump.string()) + " 2>&1";

  GameRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  // The pipe is read to its end before pclose, since closing it early could kill the game with
  // SIGPIPE.
  std::array<char, 4096> buffer;
  while (size_t read = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), read);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dump);
  // Malformed JSON gives a discarded value instead of an exception, so is_object() is false.
  if (in) run.state = nlohmann::json::parse(in, nullptr, false);
  return run;
}

GameProcess::GameProcess(const std::vector<std::string>& arguments, const std::filesystem::path& work_dir)
    : dump_(work_dir / "state.json"), output_(work_dir / "game-output.txt") {
  std::filesystem::remove(dump_);
  std::vector<std::string> argv = {std::string(DUCKTRAIL_BINARY_DIR) + "/bin/ducktrail"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back("--dump-state");
  argv.push_back(dump_.string());
  std::vector<char*> pointers;
  // Pointers are taken only once argv is complete, because growing it could move the strings.
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the open of descriptor 1, or stderr would miss the file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

GameRun GameProcess::stop() {
  if (pid_ > 0) ::kill(pid_, SIGTERM);
  return finish();
}

GameRun GameProcess::wait() { return finish(); }

GameRun GameProcess::finish() {
  GameRun run;
  if (pid_ <= 0) return run;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Forgetting the reaped pid keeps the destructor from signalling a reused one, and makes a
  // second stop() return an empty run.
  pid_ = -1;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = output_so_far();
  std::ifstream in(dump_);
  if (in) run.state = nlohmann::json::parse(in, nullptr, false);
  return run;
}

std::string GameProcess::output_so_far() const {
  std::ifstream output(output_);
  std::ostringstream text;
  text << output.rdbuf();
  return text.str();
}

// Matches a whole entry, not a part; a state without a log, such as a null one, gives false.
bool log_contains(const nlohmann::json& state, const std::string& line) {
  if (!state.contains("log")) return false;
  for (const auto& entry : state["log"])
    if (entry.get<std::string>() == line) return true;
  return false;
}

}  // namespace test
