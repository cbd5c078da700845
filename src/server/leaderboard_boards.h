// Every loaded leaderboard's order (leaderboard_order.h), kept in step with the database: the
// writer thread applies each committed statistics write before the write is acknowledged, so a
// page cut from here is never older than an acknowledged write. A board is loaded on its first
// read, on the writer thread between writes, so no write falls between the load and the first
// change applied to it. Only valid where this process makes every write (the database lock).
// Memory: about 40 bytes per entry, some 40 MB for a board of a million players.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "server/leaderboard_order.h"

namespace ducktrail::server {

// What one committed statistics write did to a board.
struct BoardChange {
  std::string statistic;
  std::optional<BoardKey> before;  // the entry it replaced, if the player had one
  BoardKey after;
};

class LeaderboardBoards {
 public:
  // The keys of a page, or nothing when the statistic's board is not loaded.
  std::optional<std::vector<BoardKey>> page(const std::string& statistic, std::int64_t start,
                                            int count) const;
  bool loaded(const std::string& statistic) const;

  // Writer thread only, after the commit that the board or the changes come from.
  void install(const std::string& statistic, LeaderboardOrder order);
  void apply(const std::vector<BoardChange>& changes);
  void clear();  // forgets every board; each is loaded again on its next read

 private:
  struct Board {
    mutable std::shared_mutex mutex;  // readers share it; the writer applies changes alone
    LeaderboardOrder order;
  };
  std::shared_ptr<Board> find(const std::string& statistic) const;

  mutable std::mutex mutex_;  // guards the map, not the boards
  std::map<std::string, std::shared_ptr<Board>, std::less<>> boards_;
};

}  // namespace ducktrail::server
