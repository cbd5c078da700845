// Page lookups under one short lock; the rows are shared, never copied under it.
#include "server/leaderboard_cache.h"

namespace ducktrail::server {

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
