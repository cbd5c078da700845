// The game's debug log sinks: the in-memory list and stderr.
#include "engine/core/debug_log.h"

#include <cstddef>
#include <cstdio>

namespace engine {

const char* to_string(LogLevel level) {
  switch (level) {
    case LogLevel::info:
      return "info";
    case LogLevel::warning:
      return "warning";
    case LogLevel::error:
      return "error";
  }
  return "info";
}

void DebugLog::write(LogLevel level, std::string_view text) {
  if (lines_.size() == kKeptLines) {
    // The oldest quarter goes at once, so that dropping costs little per line.
    const size_t drop = kKeptLines / 4;
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
  }
  lines_.push_back({level, std::string(text)});
  if (echo_to_stderr_)
    std::fprintf(stderr, "[%s] %.*s\n", to_string(level), static_cast<int>(text.size()), text.data());
}

std::vector<std::string> DebugLog::texts() const {
  std::vector<std::string> texts;
  texts.reserve(lines_.size());
  for (auto& line : lines_) texts.push_back(line.text);
  return texts;
}

}  // namespace engine
