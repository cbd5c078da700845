// The session cache's insert once it is full, as a login meets it: new sessions with ids
// counting up, one after another. Each insert is timed on its own in the thread's CPU time (so
// that another process taking the core adds nothing), and besides the mean the slowest one
// shows (max_us) and how many took over 100 us (slow_inserts): the work one login does while it
// holds a shard's lock. Run pinned:
//   taskset -c 8 build-release/bench/session_cache_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "server/session_cache.h"

namespace {

using ducktrail::server::SessionCache;

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void insert_into_full_cache(benchmark::State& state) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  SessionCache cache(capacity);
  SessionCache::Entry entry{std::string(32, 's'), {1, 2}};
  std::int64_t id = 1;
  for (; id <= static_cast<std::int64_t>(capacity); ++id) cache.insert(id, entry);
  double max_seconds = 0;
  std::int64_t slow = 0;
  for (auto _ : state) {
    const double start = thread_seconds();
    cache.insert(id++, entry);
    const double seconds = thread_seconds() - start;
    max_seconds = std::max(max_seconds, seconds);
    slow += seconds > 100e-6 ? 1 : 0;
  }
  state.counters["max_us"] = max_seconds * 1e6;
  state.counters["slow_inserts"] = static_cast<double>(slow);
}
// Two million inserts past full: every shard of a million-session cache overflows more than once.
BENCHMARK(insert_into_full_cache)
    ->Arg(1 << 20)
    ->Arg(1 << 18)
    ->Iterations(2'000'000)
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
