// The SQLite storage layer without HTTP: the leaderboard's top 20 at 1,000,000 players (the
// query itself, and as served from the page cache), a page near the bottom of the board, the
// first page after opening (which loads the board's order), inventory and session reads, and
// group commit throughput for currency adds and logins with 1 and 64 concurrent writers. The
// seeded database is kept in $TMPDIR (ducktrail-storage-bench-<players>.db) for later runs (the
// login benchmark adds accounts to it); STORAGE_BENCH_PLAYERS changes the size. Run pinned:
//   taskset -c 0,1 build-release/bench/storage_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>

#include "server/crypto.h"
#include "server/seed.h"
#include "server/sqlite_storage.h"
#include "server/title_config.h"
#include "support/temporary_folder.h"

namespace {

using namespace ducktrail::server;

const char* title_toml = R"(
title_id = "ducktrail"
[currencies.CO]
initial_balance = 0
[currencies.LV]
initial_balance = 0
[currencies.LA]
initial_balance = 0
[statistics.ducks]
combine = "sum"
[statistics.duckchoice]
combine = "last"
)";

std::size_t player_count() {
  const char* text = std::getenv("STORAGE_BENCH_PLAYERS");
  return text ? std::strtoull(text, nullptr, 10) : 1'000'000;
}

// A database with player_count() seeded players, built once and reused. It is seeded in a
// temporary folder of its own and moved into place whole, so a run stopped half-way, or two runs
// seeding at once, never leave a partial file where later runs look for it.
const std::filesystem::path& seeded_database() {
  static const std::filesystem::path path = [] {
    const std::size_t players = player_count();
    const auto file = std::filesystem::temp_directory_path() /
                      ("ducktrail-storage-bench-" + std::to_string(players) + ".db");
    const auto done = std::filesystem::path(file.string() + ".complete");
    if (!std::filesystem::exists(done)) {
      const ducktrail::test_support::TemporaryFolder seeding("storage-bench");
      ServerOptions options;
      options.database_path = seeding / "seeded.db";
      options.title_config = parse_title_config(title_toml);
      options.secret = std::string(64, 's');
      if (const std::string error = seed_players(options, players); !error.empty()) {
        std::fprintf(stderr, "seeding failed: %s\n", error.c_str());
        std::exit(1);
      }
      std::filesystem::rename(options.database_path, file);  // the WAL was checkpointed away
      std::FILE* marker = std::fopen(done.c_str(), "w");
      if (marker) std::fclose(marker);
    }
    return file;
  }();
  return path;
}

// One storage shared by the threads of a benchmark.
struct Shared {
  std::mutex mutex;
  SqliteStorage* storage = nullptr;
  std::vector<AccountId> accounts;
  std::vector<std::pair<SessionId, std::string>> sessions;
};

// The database lock lets one storage at a time open the seeded database, so a benchmark that
// wants the other cache setting closes the open one (benchmarks run one after another).
SqliteStorage& open_storage(bool cache_leaderboard) {
  static std::mutex mutex;
  static std::unique_ptr<SqliteStorage> storage;
  static bool cached = false;
  std::lock_guard lock(mutex);
  if (!storage || cached != cache_leaderboard) {
    storage.reset();
    SqliteOptions options;
    options.path = seeded_database();
    options.cache_leaderboard = cache_leaderboard;
    storage = std::make_unique<SqliteStorage>(options);
    cached = cache_leaderboard;
  }
  return *storage;
}

SqliteStorage& open_shared(Shared& shared, bool cache_leaderboard) {
  SqliteStorage& storage = open_storage(cache_leaderboard);
  std::lock_guard lock(shared.mutex);
  shared.storage = &storage;
  return storage;
}

// Logs in `count` seeded players once and remembers their accounts and ticket digests.
void ensure_sessions(Shared& shared, std::size_t count) {
  std::lock_guard lock(shared.mutex);
  if (shared.accounts.size() >= count) return;
  const std::string secret(64, 's');
  for (std::size_t i = shared.accounts.size(); i < count; ++i) {
    DeviceLogin login;
    login.device_hash = hmac_sha256(secret, "seed-device-" + std::to_string(i * 997 % player_count()));
    login.secret_hash = sha256(to_hex(random_bytes(32)));
    login.now_ms = 0;
    login.expires_at_ms = INT64_MAX;
    const LoginResult result = shared.storage->login_device(login);
    shared.accounts.push_back(result.account_id);
    shared.sessions.emplace_back(result.session_id, login.secret_hash);
  }
}

void Top20Query(benchmark::State& state) {
  static Shared shared;
  SqliteStorage& storage = open_shared(shared, false);
  for (auto _ : state) benchmark::DoNotOptimize(storage.read_leaderboard("ducks", 0, 20));
  state.counters["players"] = static_cast<double>(player_count());
}
BENCHMARK(Top20Query)->Unit(benchmark::kMicrosecond);

void Top20Deep(benchmark::State& state) {
  static Shared shared;
  SqliteStorage& storage = open_shared(shared, false);
  for (auto _ : state) benchmark::DoNotOptimize(storage.read_leaderboard("ducks", 10'000, 20));
}
BENCHMARK(Top20Deep)->Unit(benchmark::kMicrosecond);

// A page near the bottom of the board as the server serves it (page cache on): each read starts
// at a random rank among the last 10,000, so few of them were read before.
void PageNearTheBottom(benchmark::State& state) {
  static Shared shared;
  SqliteStorage& storage = open_shared(shared, true);
  const auto players = static_cast<std::int64_t>(player_count());
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> back(100, std::min<std::int64_t>(players, 10'000));
  for (auto _ : state)
    benchmark::DoNotOptimize(storage.read_leaderboard("ducks", players - back(random), 20));
  state.counters["players"] = static_cast<double>(players);
}
BENCHMARK(PageNearTheBottom)->Unit(benchmark::kMicrosecond);

// Opening the storage and reading a first page: the board's order is loaded into memory then.
void FirstPageAfterOpen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    open_storage(false);  // closes the storage with the caches on, if one is open
    state.ResumeTiming();
    benchmark::DoNotOptimize(open_storage(true).read_leaderboard("ducks", 0, 20));
  }
}
BENCHMARK(FirstPageAfterOpen)->Iterations(3)->Unit(benchmark::kMillisecond);

void Top20Cached(benchmark::State& state) {
  static Shared shared;
  SqliteStorage& storage = open_shared(shared, true);
  for (auto _ : state) benchmark::DoNotOptimize(storage.read_leaderboard("ducks", 0, 20));
}
BENCHMARK(Top20Cached)->Unit(benchmark::kMicrosecond);

void InventoryRead(benchmark::State& state) {
  static Shared shared;
  SqliteStorage& storage = open_shared(shared, true);
  ensure_sessions(shared, 1000);
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(storage.read_inventory(shared.accounts[i++ % shared.accounts.size()]));
}
BENCHMARK(InventoryRead)->Unit(benchmark::kMicrosecond);

void SessionLookup(benchmark::State& state) {
  static Shared shared;
  SqliteStorage& storage = open_shared(shared, true);
  ensure_sessions(shared, 1000);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [id, secret_hash] = shared.sessions[i++ % shared.sessions.size()];
    benchmark::DoNotOptimize(storage.find_session(id, secret_hash));
  }
}
BENCHMARK(SessionLookup)->Unit(benchmark::kMicrosecond);

// Writes: each thread waits for its own acknowledgement, as a request does, so with 64 threads
// the writer commits up to 64 writes per fsync.
void CurrencyAdd(benchmark::State& state) {
  static Shared shared;
  SqliteStorage& storage = open_shared(shared, true);
  ensure_sessions(shared, 1000);
  std::mt19937 random(static_cast<unsigned>(state.thread_index()));
  const AnswerRenderer render = [](const CommandResult&) { return StoredAnswer{}; };
  for (auto _ : state) {
    const AccountId account = shared.accounts[random() % shared.accounts.size()];
    benchmark::DoNotOptimize(storage.apply(account, BalanceChange{"CO", 1, 0}, nullptr, render));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CurrencyAdd)->Threads(1)->Threads(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

void LoginNewDevice(benchmark::State& state) {
  static Shared shared;
  static std::atomic<std::uint64_t> counter{0};
  SqliteStorage& storage = open_shared(shared, true);
  const std::string secret(64, 's');
  for (auto _ : state) {
    DeviceLogin login;
    login.device_hash =
        hmac_sha256(secret, "bench-new-" + std::to_string(counter++) + to_hex(random_bytes(4)));
    login.create_account = true;
    login.secret_hash = sha256(to_hex(random_bytes(32)));
    login.expires_at_ms = INT64_MAX;
    benchmark::DoNotOptimize(storage.login_device(login));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LoginNewDevice)->Threads(1)->Threads(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
