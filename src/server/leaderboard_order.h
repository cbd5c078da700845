// The order of one statistic's leaderboard held in memory as an order-statistic tree (a treap
// whose nodes know their subtree's size): inserting or removing a player's entry and finding
// the entry at any rank cost O(log n), so a page deep down the board costs O(log n + page)
// rather than a scan over every entry above it.
#pragma once

#include <cstdint>
#include <vector>

#include "server/storage.h"

namespace ducktrail::server {

// One entry of a board: value descending, then whoever reached it first (the writer's sequence
// number), then account id. Every entry of a board is distinct, as account ids are.
struct BoardKey {
  std::int32_t value = 0;
  std::int64_t reached_seq = 0;
  AccountId account = 0;

  bool operator==(const BoardKey& other) const {
    return value == other.value && reached_seq == other.reached_seq && account == other.account;
  }
};

// True when `a` is ranked above `b`.
inline bool ranks_above(const BoardKey& a, const BoardKey& b) {
  if (a.value != b.value) return a.value > b.value;
  if (a.reached_seq != b.reached_seq) return a.reached_seq < b.reached_seq;
  return a.account < b.account;
}

// Not thread-safe: the caller guards it (LeaderboardBoards).
class LeaderboardOrder {
 public:
  LeaderboardOrder();

  // A tree of `keys`, given distinct and in board order, built in O(n).
  static LeaderboardOrder from_board_order(const std::vector<BoardKey>& keys);

  bool insert(const BoardKey& key);  // false when it is there already
  bool erase(const BoardKey& key);   // false when it is not there
  std::size_t size() const;

  // At most `count` entries from rank `start` (0 is the top); none when `start` is past the end.
  std::vector<BoardKey> page(std::int64_t start, int count) const;

 private:
  using Index = std::uint32_t;  // into nodes_; 0 is no node
  struct Node {
    BoardKey key;
    Index left = 0;
    Index right = 0;
    std::uint32_t size = 1;
    std::uint32_t priority = 0;  // a heap on these keeps the tree balanced in expectation
  };

  Index make(const BoardKey& key);
  std::uint32_t size_of(Index node) const { return node ? nodes_[node].size : 0; }
  void resize(Index node);
  void split(Index node, const BoardKey& key, Index& above, Index& rest);  // above: ranked above key
  Index merge(Index above, Index below);
  Index erase(Index node, const BoardKey& key, bool& found);
  bool contains(const BoardKey& key) const;

  std::vector<Node> nodes_;
  std::vector<Index> free_;
  Index root_ = 0;
  std::uint64_t random_state_;
};

}  // namespace ducktrail::server
