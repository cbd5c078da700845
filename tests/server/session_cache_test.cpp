// The bounded session cache on its own (what it finds, what it evicts, that it never holds more
// than its capacity or answers with another session's data), and a real server whose cache is
// far smaller than its players: evicted sessions still authenticate, from the database.
#include "server/session_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>
#include <vector>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

std::string digest_of(std::int64_t n) {
  std::string digest(32, '\0');
  for (int i = 0; i < 8; ++i) digest[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xff);
  digest[31] = 'k';
  return digest;
}

SessionCache::Entry entry_of(SessionId id) { return {digest_of(id), {1000 + id, 5000 + id}}; }

bool cached(SessionCache& cache, SessionId id) { return cache.find(id, digest_of(id)).has_value(); }

TEST(SessionCache, FindsASessionOnlyWithItsSecret) {
  SessionCache cache(64);
  cache.insert(7, entry_of(7));
  auto found = cache.find(7, digest_of(7));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->account_id, 1007);
  EXPECT_EQ(found->expires_at_ms, 5007);
  EXPECT_FALSE(cache.find(7, digest_of(8))) << "another secret";
  EXPECT_FALSE(cache.find(7, digest_of(7).substr(0, 31))) << "a shorter secret";
  EXPECT_FALSE(cache.find(8, digest_of(8))) << "never inserted";

  // The same id again (a deleted session's id given out anew) replaces the old one.
  cache.insert(7, {digest_of(70), {42, 43}});
  EXPECT_FALSE(cache.find(7, digest_of(7)));
  ASSERT_TRUE(cache.find(7, digest_of(70)));
  EXPECT_EQ(cache.find(7, digest_of(70))->account_id, 42);
  EXPECT_EQ(cache.size(), 1u);

  cache.insert(9, {"not a digest", {1, 2}});
  EXPECT_FALSE(cache.find(9, "not a digest")) << "only 32-byte hashes are kept";
}

TEST(SessionCache, ZeroCapacityCachesNothing) {
  SessionCache cache(0);
  for (SessionId id = 1; id <= 100; ++id) cache.insert(id, entry_of(id));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cached(cache, 50));
}

TEST(SessionCache, AFullCacheKeepsTheNewestSessionsAndNoMore) {
  constexpr std::size_t capacity = 160;
  SessionCache cache(capacity);
  for (SessionId id = 1; id <= 1600; ++id) {
    cache.insert(id, entry_of(id));
    ASSERT_TRUE(cached(cache, id)) << "just inserted " << id;
    ASSERT_LE(cache.size(), capacity);
  }
  EXPECT_EQ(cache.size(), capacity) << "a full cache stays full: one session out for each one in";
  for (SessionId id = 1; id <= 1600; ++id) EXPECT_EQ(cached(cache, id), id > 1600 - 160) << id;
}

TEST(SessionCache, ASessionFoundSinceTheLastEvictionGetsASecondChance) {
  SessionCache cache(64);  // 4 a shard, ids spread round the shards
  for (SessionId id = 1; id <= 64; ++id) cache.insert(id, entry_of(id));
  for (SessionId id = 1; id <= 16; ++id) ASSERT_TRUE(cached(cache, id));  // the oldest of each shard
  for (SessionId id = 65; id <= 80; ++id) cache.insert(id, entry_of(id));
  for (SessionId id = 1; id <= 80; ++id) EXPECT_EQ(cached(cache, id), id <= 16 || id > 32) << id;
}

// Random inserts, replacements and finds against a plain map of what was last inserted: a hit
// is always the latest session of that id, the cache never grows past its capacity, and a
// session is always there right after its insert. Ids collide in the index, so evictions
// move index cells around on every path.
TEST(SessionCache, NeverAnswersWithAnotherSessionsData) {
  constexpr std::size_t capacity = 200;
  SessionCache cache(capacity);
  std::map<SessionId, SessionCache::Entry> latest;
  std::mt19937_64 random(12345);
  for (int step = 0; step < 200000; ++step) {
    const SessionId id = static_cast<SessionId>(random() % 1000);
    if (random() % 3 == 0) {
      SessionCache::Entry entry{digest_of(id + static_cast<SessionId>(random() % 2) * 100000),
                                {static_cast<AccountId>(random() % 100000), step}};
      cache.insert(id, entry);
      latest[id] = entry;
      ASSERT_TRUE(cache.find(id, entry.secret_hash));
    } else if (auto known = latest.find(id); known != latest.end()) {
      if (auto found = cache.find(id, known->second.secret_hash)) {
        ASSERT_EQ(found->account_id, known->second.session.account_id) << "step " << step;
        ASSERT_EQ(found->expires_at_ms, known->second.session.expires_at_ms) << "step " << step;
      }
    }
    ASSERT_LE(cache.size(), capacity);
  }
}

TEST(SessionCache, ThreadsInsertingAndFindingAtOnceSeeOnlyTheirOwnSessions) {
  constexpr int threads = 8;
  constexpr SessionId per_thread = 20000;
  SessionCache cache(4096);
  std::vector<std::thread> workers;
  std::vector<int> wrong(threads, 0);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&cache, &wrong, t] {
      for (SessionId n = 1; n <= per_thread; ++n) {
        const SessionId id = t * per_thread + n;  // each thread's ids go round every shard
        cache.insert(id, entry_of(id));
        for (SessionId back : {id, id - 7, id - 500}) {
          if (back <= t * per_thread) continue;
          auto found = cache.find(back, digest_of(back));
          if (found && found->account_id != 1000 + back) ++wrong[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
  EXPECT_EQ(cache.size(), 4096u);
}

TEST(SessionCache, PlayersEvictedFromASmallCacheStillAuthenticate) {
  ServerOptions options;
  options.session_cache_entries = 16;  // one a shard
  TestServer server(options);
  std::vector<Client> players;
  for (int n = 0; n < 40; ++n) players.push_back(server.player("evicted-device-" + std::to_string(n)));
  for (int round = 0; round < 2; ++round) {
    for (auto& player : players) {
      Answer answer =
          player.post(Client::route("currency/add"), nlohmann::json{{"currency", "CO"}, {"amount", 1}});
      ASSERT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(answer.json["balance"], round + 1);
    }
  }
  // A ticket with a wrong secret is refused whether or not its session is cached.
  Client& last = players.back();
  std::string forged = last.ticket();
  forged.back() = forged.back() == '0' ? '1' : '0';
  Client impostor = server.client();
  impostor.set_ticket(forged);
  EXPECT_EQ(impostor.get(Client::route("inventory")).status, 401);
  EXPECT_EQ(last.get(Client::route("inventory")).status, 200);
}

}  // namespace
}  // namespace ducktrail::server::testing
