// Process helpers for the end-to-end tests.
#include "game_process.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace test {
namespace {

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
  std::array<char, 4096> buffer;
  while (size_t read = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), read);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dump);
  if (in) run.state = nlohmann::json::parse(in, nullptr, false);
  return run;
}

bool log_contains(const nlohmann::json& state, const std::string& line) {
  if (!state.contains("log")) return false;
  for (const auto& entry : state["log"])
    if (entry.get<std::string>() == line) return true;
  return false;
}

}  // namespace test
