// Treap operations by split and merge. Node priorities come from a generator seeded at random,
// so no order of updates a client can choose unbalances the tree. Recursion depth is the tree's
// height: about 2.5 log2 n in expectation, some 50 levels at a million entries.
#include "server/leaderboard_order.h"

#include <random>
#include <stdexcept>

namespace ducktrail::server {

LeaderboardOrder::LeaderboardOrder() : nodes_(1), random_state_(std::random_device{}() | 1u) {}

LeaderboardOrder::Index LeaderboardOrder::make(const BoardKey& key) {
  // xorshift64: cheap, and good enough to shape a treap.
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 7;
  random_state_ ^= random_state_ << 17;
  Node node;
  node.key = key;
  node.priority = static_cast<std::uint32_t>(random_state_ >> 32);
  if (!free_.empty()) {
    const Index index = free_.back();
    free_.pop_back();
    nodes_[index] = node;
    return index;
  }
  if (nodes_.size() > UINT32_MAX - 1) throw std::length_error("leaderboard order is full");
  nodes_.push_back(node);
  return static_cast<Index>(nodes_.size() - 1);
}

void LeaderboardOrder::resize(Index node) {
  nodes_[node].size = 1 + size_of(nodes_[node].left) + size_of(nodes_[node].right);
}

LeaderboardOrder LeaderboardOrder::from_board_order(const std::vector<BoardKey>& keys) {
  LeaderboardOrder order;
  order.nodes_.reserve(keys.size() + 1);
  // The Cartesian tree of the keys by priority, built left to right with the right spine on a
  // stack; sizes are filled in afterwards, children before parents.
  std::vector<Index> spine;
  for (const BoardKey& key : keys) {
    const Index node = order.make(key);
    Index last = 0;
    while (!spine.empty() && order.nodes_[spine.back()].priority < order.nodes_[node].priority) {
      last = spine.back();
      spine.pop_back();
    }
    order.nodes_[node].left = last;
    if (!spine.empty()) order.nodes_[spine.back()].right = node;
    spine.push_back(node);
  }
  order.root_ = spine.empty() ? 0 : spine.front();
  std::vector<std::pair<Index, bool>> pending;  // node, children done
  if (order.root_) pending.emplace_back(order.root_, false);
  while (!pending.empty()) {
    auto [node, children_done] = pending.back();
    pending.pop_back();
    if (children_done) {
      order.resize(node);
      continue;
    }
    pending.emplace_back(node, true);
    if (order.nodes_[node].left) pending.emplace_back(order.nodes_[node].left, false);
    if (order.nodes_[node].right) pending.emplace_back(order.nodes_[node].right, false);
  }
  return order;
}

void LeaderboardOrder::split(Index node, const BoardKey& key, Index& above, Index& rest) {
  if (!node) {
    above = rest = 0;
    return;
  }
  if (ranks_above(nodes_[node].key, key)) {
    split(nodes_[node].right, key, nodes_[node].right, rest);
    above = node;
  } else {
    split(nodes_[node].left, key, above, nodes_[node].left);
    rest = node;
  }
  resize(node);
}

LeaderboardOrder::Index LeaderboardOrder::merge(Index above, Index below) {
  if (!above || !below) return above ? above : below;
  if (nodes_[above].priority > nodes_[below].priority) {
    nodes_[above].right = merge(nodes_[above].right, below);
    resize(above);
    return above;
  }
  nodes_[below].left = merge(above, nodes_[below].left);
  resize(below);
  return below;
}

bool LeaderboardOrder::contains(const BoardKey& key) const {
  Index node = root_;
  while (node) {
    const BoardKey& here = nodes_[node].key;
    if (here == key) return true;
    node = ranks_above(key, here) ? nodes_[node].left : nodes_[node].right;
  }
  return false;
}

bool LeaderboardOrder::insert(const BoardKey& key) {
  if (contains(key)) return false;
  Index above = 0;
  Index rest = 0;
  split(root_, key, above, rest);
  root_ = merge(merge(above, make(key)), rest);
  return true;
}

LeaderboardOrder::Index LeaderboardOrder::erase(Index node, const BoardKey& key, bool& found) {
  if (!node) return 0;
  if (nodes_[node].key == key) {
    found = true;
    const Index joined = merge(nodes_[node].left, nodes_[node].right);
    free_.push_back(node);
    return joined;
  }
  if (ranks_above(key, nodes_[node].key)) {
    nodes_[node].left = erase(nodes_[node].left, key, found);
  } else {
    nodes_[node].right = erase(nodes_[node].right, key, found);
  }
  if (found) resize(node);
  return node;
}

bool LeaderboardOrder::erase(const BoardKey& key) {
  bool found = false;
  root_ = erase(root_, key, found);
  return found;
}

std::size_t LeaderboardOrder::size() const { return size_of(root_); }

std::vector<BoardKey> LeaderboardOrder::page(std::int64_t start, int count) const {
  std::vector<BoardKey> keys;
  if (start < 0 || count <= 0 || start >= static_cast<std::int64_t>(size())) return keys;
  keys.reserve(static_cast<std::size_t>(count));
  // Down to the entry at `start`, keeping the nodes whose left side was taken: they and their
  // right sides follow it, in order.
  std::vector<Index> after;
  Index node = root_;
  std::int64_t skip = start;
  while (node) {
    const std::int64_t left = size_of(nodes_[node].left);
    if (skip < left) {
      after.push_back(node);
      node = nodes_[node].left;
    } else if (skip == left) {
      after.push_back(node);
      break;
    } else {
      skip -= left + 1;
      node = nodes_[node].right;
    }
  }
  while (!after.empty() && keys.size() < static_cast<std::size_t>(count)) {
    node = after.back();
    after.pop_back();
    keys.push_back(nodes_[node].key);
    for (Index next = nodes_[node].right; next; next = nodes_[next].left) after.push_back(next);
  }
  return keys;
}

}  // namespace ducktrail::server
