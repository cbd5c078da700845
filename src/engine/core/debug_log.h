// The game's debug log: info, warning and error lines, kept in order for tests and dumps and
// echoed to stderr. Engine, platform and server diagnostics never go here (they use spdlog),
// so the game's lines can be compared exactly. Only the latest kKeptLines are kept, so a game
// that runs for days holds a bounded log; dropped() counts the older lines let go.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { info, warning, error };

struct LogLine {
  LogLevel level;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

class DebugLog {
 public:
  static constexpr size_t kKeptLines = 5000;

  void info(std::string_view text) { write(LogLevel::info, text); }
  void warning(std::string_view text) { write(LogLevel::warning, text); }
  void error(std::string_view text) { write(LogLevel::error, text); }
  void write(LogLevel level, std::string_view text);

  const std::vector<LogLine>& lines() const { return lines_; }
  // Texts only, in order.
  std::vector<std::string> texts() const;
  size_t dropped() const { return dropped_; }
  void clear() { lines_.clear(); }
  void set_echo_to_stderr(bool echo) { echo_to_stderr_ = echo; }

 private:
  std::vector<LogLine> lines_;
  size_t dropped_ = 0;
  bool echo_to_stderr_ = true;
};

const char* to_string(LogLevel level);

}  // namespace engine
