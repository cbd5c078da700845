// Leaderboard pages near the top already read, served again until a write could have changed
// them (deeper pages are cut from the board's order each time: cheap, and a flood of them would
// push out the pages everyone reads). Every write that touches a statistic or a display name
// bumps the version once it has committed and before it is acknowledged; a page is served from
// memory only when it was read under the current version, so no answer is older than an
// acknowledged write. Only valid where this process makes every write (the database lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "server/storage.h"

namespace ducktrail::server {

// The asker's own value of the statistic and display name, as the database holds them now.
struct OwnStanding {
  std::optional<std::int32_t> value;  // none: no value of that statistic yet
  std::optional<std::string> display_name;
};

// Whether `page` (rows from `start`, asked for `count`) shows `account` as `now` says: their
// row on it with that value and name, or no row of theirs where none belongs. Equal values
// count as belonging, so a tie is read again rather than guessed.
bool shows_own_standing(const std::vector<LeaderboardRow>& page, std::int64_t start, int count,
                        AccountId account, const OwnStanding& now);

class LeaderboardCache {
 public:
  using Page = std::vector<LeaderboardRow>;

  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }
  void bump() { version_.fetch_add(1, std::memory_order_acq_rel); }

  // Held across a write: once it ends (committed, and acknowledged as soon as the write returns),
  // pages read before it are out of date when the command could change a board.
  class OutOfDateAfter {
   public:
    OutOfDateAfter(LeaderboardCache& cache, const Command& command)
        : cache_(cache),
          affects_(std::holds_alternative<StatisticsCommand>(command) ||
                   std::holds_alternative<DisplayNameCommand>(command)) {}
    ~OutOfDateAfter() {
      if (affects_) cache_.bump();
    }
    OutOfDateAfter(const OutOfDateAfter&) = delete;
    OutOfDateAfter& operator=(const OutOfDateAfter&) = delete;

   private:
    LeaderboardCache& cache_;
    bool affects_;
  };

  // The page when it was stored under the current version.
  std::shared_ptr<const Page> find(const std::string& statistic, std::int64_t start, int count) const;
  // Pages that start this deep or deeper are not stored.
  static constexpr std::int64_t cached_depth = 1000;

  // Stores a page read under `version` (taken before the read began), unless it starts at or
  // below cached_depth.
  void store(const std::string& statistic, std::int64_t start, int count, std::uint64_t version,
             std::shared_ptr<const Page> page);

 private:
  static constexpr std::size_t capacity = 1024;  // pages; when full, start over
  struct Entry {
    std::uint64_t version;
    std::shared_ptr<const Page> page;
  };
  std::atomic<std::uint64_t> version_{1};
  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, std::int64_t, int>, Entry, std::less<>> pages_;
};

}  // namespace ducktrail::server
