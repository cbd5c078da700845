// Board lookups under a short lock of the map; pages and changes under each board's own lock.
#include "server/leaderboard_boards.h"

namespace ducktrail::server {

std::shared_ptr<LeaderboardBoards::Board> LeaderboardBoards::find(const std::string& statistic) const {
  std::lock_guard lock(mutex_);
  auto found = boards_.find(statistic);
  return found == boards_.end() ? nullptr : found->second;
}

std::optional<std::vector<BoardKey>> LeaderboardBoards::page(const std::string& statistic, std::int64_t start,
                                                             int count) const {
  const auto board = find(statistic);
  if (!board) return std::nullopt;
  std::shared_lock lock(board->mutex);
  return board->order.page(start, count);
}

bool LeaderboardBoards::loaded(const std::string& statistic) const { return find(statistic) != nullptr; }

void LeaderboardBoards::install(const std::string& statistic, LeaderboardOrder order) {
  auto board = std::make_shared<Board>();
  board->order = std::move(order);
  std::lock_guard lock(mutex_);
  boards_.insert_or_assign(statistic, std::move(board));
}

void LeaderboardBoards::apply(const std::vector<BoardChange>& changes) {
  for (const BoardChange& change : changes) {
    const auto board = find(change.statistic);
    if (!board) continue;  // not loaded: its load reads the change from the database
    std::unique_lock lock(board->mutex);
    if (change.before) board->order.erase(*change.before);
    board->order.insert(change.after);
  }
}

void LeaderboardBoards::clear() {
  std::lock_guard lock(mutex_);
  boards_.clear();
}

}  // namespace ducktrail::server
