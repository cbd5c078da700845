// Page lookups under one short lock; the rows are shared, never copied under it.
#include "server/leaderboard_cache.h"

namespace ducktrail::server {

bool shows_own_standing(const std::vector<LeaderboardRow>& page, std::int64_t start, int count,
                        AccountId account, const OwnStanding& now) {
  for (const LeaderboardRow& row : page) {
    if (row.account_id == account) return now.value == row.value && now.display_name == row.display_name;
  }
  if (!now.value) return true;
  // Not on the page: right only if the value places them after it (a short page is the end of
  // the board) or, for a page below the top, before it.
  if (page.empty()) return false;
  const bool full = static_cast<int>(page.size()) >= count;
  const bool after = full && *now.value < page.back().value;
  const bool before = start > 0 && *now.value > page.front().value;
  return after || before;
}

std::shared_ptr<const LeaderboardCache::Page> LeaderboardCache::find(const std::string& statistic,
                                                                     std::int64_t start, int count) const {
  const std::uint64_t current = version();
  std::lock_guard lock(mutex_);
  auto found = pages_.find(std::forward_as_tuple(statistic, start, count));
  if (found == pages_.end() || found->second.version != current) return nullptr;
  return found->second.page;
}

void LeaderboardCache::store(const std::string& statistic, std::int64_t start, int count,
                             std::uint64_t version, std::shared_ptr<const Page> page) {
  if (start >= cached_depth) return;
  std::lock_guard lock(mutex_);
  if (pages_.size() >= capacity) pages_.clear();
  pages_.insert_or_assign(std::make_tuple(statistic, start, count), Entry{version, std::move(page)});
}

}  // namespace ducktrail::server
