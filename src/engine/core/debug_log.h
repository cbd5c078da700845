// The game's debug log: info, warning and error lines, kept in order for tests and dumps and
// echoed to stderr. Engine, platform and server diagnostics never go here (they use spdlog),
// so the game's lines can be compared exactly.
#pragma once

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
  void info(std::string_view text) { write(LogLevel::info, text); }
  void warning(std::string_view text) { write(LogLevel::warning, text); }
  void error(std::string_view text) { write(LogLevel::error, text); }
  void write(LogLevel level, std::string_view text);

  const std::vector<LogLine>& lines() const { return lines_; }
  // Texts only, in order.
  std::vector<std::string> texts() const;
  void clear() { lines_.clear(); }
  void set_echo_to_stderr(bool echo) { echo_to_stderr_ = echo; }

 private:
  std::vector<LogLine> lines_;
  bool echo_to_stderr_ = true;
};

const char* to_string(LogLevel level);

}  // namespace engine
