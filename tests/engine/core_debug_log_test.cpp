// The game's debug log keeps its lines in order, and only the latest ones: a game that runs for
// days holds a bounded log, and says how many older lines it let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/debug_log.h"

namespace {

TEST(DebugLogTest, KeepsTheLatestLinesInOrderAndCountsTheOnesLetGo) {
  engine::DebugLog log;
  log.set_echo_to_stderr(false);
  const size_t kept = engine::DebugLog::kKeptLines;
  size_t written = 0;
  for (size_t until : {size_t{1}, kept, kept + 1, 10 * kept + 7}) {
    SCOPED_TRACE(until);
    for (; written < until; ++written) log.write(engine::LogLevel::info, "line " + std::to_string(written));
    EXPECT_LE(log.lines().size(), kept);
    EXPECT_GE(log.lines().size(), std::min(written, kept * 3 / 4)) << "the latest lines stay";
    EXPECT_EQ(log.lines().size() + log.dropped(), written) << "every line is kept or counted";
    EXPECT_EQ(log.lines().back().text, "line " + std::to_string(written - 1));
    EXPECT_EQ(log.lines().front().text, "line " + std::to_string(log.dropped()));
  }
}

}  // namespace
