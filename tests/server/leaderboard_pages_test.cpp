// Leaderboard pages at any depth: the in-memory order against a sorted reference under random
// changes, and the storage's pages (from that order, and from the page cache near the top)
// against the plain OFFSET query on the same database, after rounds of concurrent writes with
// many ties, and again after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include "server/leaderboard_order.h"
#include "server/sqlite_schema.h"
#include "server/sqlite_storage.h"
#include "support/temporary_folder.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

struct RanksAbove {
  bool operator()(const BoardKey& a, const BoardKey& b) const { return ranks_above(a, b); }
};

std::vector<BoardKey> reference_page(const std::set<BoardKey, RanksAbove>& all, std::int64_t start,
                                     int count) {
  std::vector<BoardKey> page;
  auto it = all.begin();
  for (std::int64_t i = 0; i < start && it != all.end(); ++i) ++it;
  for (; it != all.end() && static_cast<int>(page.size()) < count; ++it) page.push_back(*it);
  return page;
}

TEST(LeaderboardOrder, MatchesASortedReferenceUnderRandomChanges) {
  std::mt19937 random(11);
  std::set<BoardKey, RanksAbove> reference;
  std::vector<BoardKey> initial;
  for (AccountId account = 1; account <= 500; ++account)
    initial.push_back(
        {static_cast<std::int32_t>(random() % 20), static_cast<std::int64_t>(random() % 50), account});
  reference.insert(initial.begin(), initial.end());
  LeaderboardOrder order = LeaderboardOrder::from_board_order({reference.begin(), reference.end()});
  ASSERT_EQ(order.size(), reference.size());

  std::int64_t sequence = 1000;
  for (int step = 0; step < 4000; ++step) {
    // A player's entry moves: out at its old key, in at the new one (many ties on value).
    auto it = reference.begin();
    std::advance(it, static_cast<long>(random() % reference.size()));
    const BoardKey before = *it;
    const BoardKey after{static_cast<std::int32_t>(random() % 20), ++sequence, before.account};
    ASSERT_TRUE(order.erase(before));
    EXPECT_FALSE(order.erase(before));
    reference.erase(it);
    ASSERT_TRUE(order.insert(after));
    EXPECT_FALSE(order.insert(after));
    reference.insert(after);
    if (step % 7 == 0) {  // now and then a new player
      const BoardKey fresh{static_cast<std::int32_t>(random() % 20), ++sequence, 1000 + step};
      ASSERT_TRUE(order.insert(fresh));
      reference.insert(fresh);
    }
    if (step % 50 == 0) {
      ASSERT_EQ(order.size(), reference.size());
      const auto size = static_cast<std::int64_t>(reference.size());
      for (const std::int64_t start :
           {std::int64_t{0}, static_cast<std::int64_t>(random() % size), size - 1, size, size + 20}) {
        const int count = 1 + static_cast<int>(random() % 100);
        EXPECT_EQ(order.page(start, count), reference_page(reference, start, count)) << start << " " << count;
      }
    }
  }
}

// The page exactly as the OFFSET query over the board index cuts it.
std::vector<LeaderboardRow> query_page(sqlite::Connection& connection, std::int64_t start, int count) {
  auto select = connection.prepare(
      "SELECT s.account_id, a.display_name, s.value FROM statistics s JOIN accounts a ON a.id = s.account_id "
      "WHERE s.name = 'ducks' ORDER BY s.value DESC, s.reached_seq, s.account_id LIMIT ? OFFSET ?");
  select->bind(1, count).bind(2, start);
  std::vector<LeaderboardRow> rows;
  while (select->step()) {
    rows.push_back({select->column_int(0), select->column_optional_text(1),
                    static_cast<std::int32_t>(select->column_int(2))});
  }
  return rows;
}

std::string describe(const std::vector<LeaderboardRow>& rows) {
  std::string text;
  for (const auto& row : rows)
    text += std::to_string(row.account_id) + ":" + row.display_name.value_or("-") + ":" +
            std::to_string(row.value) + " ";
  return text;
}

TEST(LeaderboardPages, AnyPageEqualsTheOffsetQuery) {
  test_support::TemporaryFolder dir("server");
  const auto path = dir.path() / "board.db";
  constexpr int players = 2000;
  {
    // Players straight into a migrated database, with values from a narrow range: many ties.
    sqlite::Connection setup(path.string(), 1000);
    setup.execute("PRAGMA journal_mode=WAL");
    sqlite::migrate(setup);
    setup.execute("BEGIN");
    std::mt19937 random(3);
    for (int i = 1; i <= players; ++i) {
      setup
          .prepare("INSERT INTO accounts (id, device_hash, display_name, created_at_ms) VALUES (?, ?, ?, 0)")
          ->bind(1, i)
          .bind_blob(2, "device-" + std::to_string(i))
          .bind(3, "Player " + std::to_string(i))
          .run();
      if (i % 10 == 0) continue;  // some players have no value yet
      setup
          .prepare("INSERT INTO statistics (account_id, name, value, reached_seq) VALUES (?, 'ducks', ?, ?)")
          ->bind(1, i)
          .bind(2, static_cast<std::int64_t>(random() % 30))
          .bind(3, static_cast<std::int64_t>(random() % 100000))
          .run();
    }
    setup.execute("COMMIT");
  }
  SqliteOptions options;
  options.path = path;
  options.durability = Durability::normal;
  auto storage = std::make_unique<SqliteStorage>(options);
  sqlite::Connection reference(path.string(), 1000);
  std::mt19937 random(5);

  auto check_pages = [&](const std::string& when) {
    SCOPED_TRACE(when);
    std::int64_t size = 0;
    {
      auto select = reference.prepare("SELECT COUNT(*) FROM statistics WHERE name = 'ducks'");
      ASSERT_TRUE(select->step());
      size = select->column_int(0);
    }
    std::vector<std::pair<std::int64_t, int>> pages = {
        {0, 20}, {0, 100}, {20, 20}, {size - 1, 20}, {size, 20}, {size + 50, 20}, {INT32_MAX, 20}};
    for (int i = 0; i < 40; ++i)
      pages.emplace_back(static_cast<std::int64_t>(random() % size), 1 + static_cast<int>(random() % 100));
    for (const auto& [start, count] : pages) {
      const auto want = query_page(reference, start, count);
      const auto got = storage->read_leaderboard("ducks", start, count);
      EXPECT_EQ(describe(got), describe(want)) << "start " << start << ", " << count;
    }
  };
  check_pages("as stored");

  const AnswerRenderer render = [](const CommandResult&) { return StoredAnswer{}; };
  for (int round = 0; round < 3; ++round) {
    // Eight writers at once: values that move up, down and back to where they were, no-op
    // updates, players getting their first value, and new names for the page cache to notice.
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
      writers.emplace_back([&, t] {
        std::mt19937 own(static_cast<unsigned>(round * 100 + t));
        for (int i = 0; i < 80; ++i) {
          const AccountId account = 1 + static_cast<AccountId>(own() % players);
          const int kind = static_cast<int>(own() % 10);
          if (kind == 0) {
            const std::string name = "Renamed " + std::to_string(account) + "-" + std::to_string(round);
            storage->apply(account, DisplayNameCommand{name, name}, nullptr, render);
            continue;
          }
          StatisticsCommand command;
          const auto value = static_cast<std::int32_t>(own() % 30);
          if (kind == 1) {
            command.updates = {{"ducks", 0, Combine::sum}};  // no change
          } else if (kind == 2) {
            command.updates = {{"ducks", 3, Combine::sum}, {"ducks", -3, Combine::sum}};  // back again
          } else if (kind <= 5) {
            command.updates = {{"ducks", value, Combine::max}};
          } else {
            command.updates = {{"ducks", value, Combine::last}};
          }
          storage->apply(account, command, nullptr, render);
        }
      });
    }
    // Readers at the same time, at every depth (their answers are checked after the writes).
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
      readers.emplace_back([&, r] {
        for (int i = 0; i < 200; ++i) storage->read_leaderboard("ducks", (i * 97 + r * 13) % players, 20);
      });
    }
    for (auto& writer : writers) writer.join();
    for (auto& reader : readers) reader.join();
    check_pages("after round " + std::to_string(round));
  }

  storage.reset();
  storage = std::make_unique<SqliteStorage>(options);
  check_pages("after a restart");
}

}  // namespace
}  // namespace ducktrail::server::testing
