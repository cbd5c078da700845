// What backend requests cost the main thread: draining an empty main-thread queue; making one
// call and running its answer (through the offline client, and through the HTTP client with no
// session, which builds the whole request, then refuses it before sending); queueing a write in
// the outbox of a logged-in client whose backend holds the write before it; and one headless
// frame of a 400-object scene with no request pending against the same frame with 1,000 requests
// sent to a backend that takes its time (a stub that answers the login and then holds every other
// request until the benchmark ends). And what the outbox's thread spends per write on its
// journal: one record appended and acknowledged, with and without fdatasync.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/component_registry.h"
#include "engine/core/scene.h"
#include "platform/backend/http_backend_client.h"
#include "platform/backend/offline_backend_client.h"
#include "platform/backend/outbox_journal.h"

namespace {

// A frame hook with a little work, as the game's per-frame counters have.
class Ticker : public engine::Component {
 public:
  int32_t frames = 0;
  void update() override { frames += static_cast<int32_t>(transform().position().z) + 1; }
};

void register_bench_components() {
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("bench_backend_ticker")) return;
  registry.add<Ticker>("bench_backend_ticker");
}

// Answers the login at once and holds every other request until released.
class StallingBackend {
 public:
  StallingBackend() {
    server_.Post("/v1/ducktrail/login/device", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"account_id":"bench","session_ticket":"ticket","newly_created":false})",
                           "application/json");
    });
    auto hold = [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return released_flag_; });
      response.status = 503;
    };
    server_.Get(".*", hold);
    server_.Post(".*", hold);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StallingBackend() {
    {
      std::lock_guard lock(mutex_);
      released_flag_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool released_flag_ = false;
};

void BM_DrainEmptyTaskQueue(benchmark::State& state) {
  engine::MainThreadQueue queue;
  for (auto _ : state) benchmark::DoNotOptimize(queue.drain());
}
BENCHMARK(BM_DrainEmptyTaskQueue);

// Arg 0: a write (add_currency: a body and an idempotency key); arg 1: a read with route
// parameters (get_leaderboard).
void make_call(platform::BackendClient& client, int64_t which, int& answered) {
  auto answer = [&answered](const platform::BackendError&) { ++answered; };
  if (which == 0) {
    client.add_currency(
        "CO", 5, [](const platform::CurrencyResult&) {}, answer);
  } else {
    client.get_leaderboard(
        "ducks", 0, 20, [](const std::vector<platform::LeaderboardEntry>&) {}, answer);
  }
}

void BM_MakeCallOffline(benchmark::State& state) {
  engine::MainThreadQueue queue;
  platform::OfflineBackendClient client(queue);
  int answered = 0;
  for (auto _ : state) {
    make_call(client, state.range(0), answered);
    queue.drain();
  }
  if (answered != static_cast<int>(state.iterations())) state.SkipWithError("a call was not answered");
}
BENCHMARK(BM_MakeCallOffline)->Arg(0)->Arg(1);

void BM_MakeCallHttpWithoutSession(benchmark::State& state) {
  engine::MainThreadQueue queue;
  platform::HttpBackendSettings settings;
  settings.base_url = "http://127.0.0.1:1";  // never reached: there is no session
  settings.title_id = "ducktrail";
  settings.worker_threads = 1;
  auto client = platform::HttpBackendClient::create(queue, settings).value();
  int answered = 0;
  for (auto _ : state) {
    make_call(*client, state.range(0), answered);
    queue.drain();
  }
  if (answered != static_cast<int>(state.iterations())) state.SkipWithError("a call was not answered");
}
BENCHMARK(BM_MakeCallHttpWithoutSession)->Arg(0)->Arg(1);

// A folder of its own under the system's temporary folder, removed at the end.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ducktrail-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Arg 0: a throwaway profile's journal (no sync); arg 1: a player's (fdatasync per append).
void BM_JournalAppendAndAcknowledge(benchmark::State& state) {
  BenchFolder folder;
  const auto sync = state.range(0) ? platform::JournalSync::each_append : platform::JournalSync::none;
  auto opened = platform::OutboxJournal::open(folder.path() / "outbox.journal", sync);
  if (!opened) {
    state.SkipWithError(opened.error().message.c_str());
    return;
  }
  platform::JournalRecord record;
  record.call = "add_currency";
  record.request = {{"currency", "CO"}, {"amount", 5}};
  record.idempotency_key = "0123456789abcdef0123456789abcdef";
  record.owner = {"ducktrail", "account-bench", "0123456789abcdef0123456789abcdef"};
  uint64_t sequence = 1;
  for (auto _ : state) {
    record.sequence = sequence++;
    if (!opened->journal->append({record}) || !opened->journal->acknowledge(record.sequence)) {
      state.SkipWithError("the journal failed");
      return;
    }
  }
}
BENCHMARK(BM_JournalAppendAndAcknowledge)->Arg(0)->Arg(1);

// The main thread's cost of one write queued behind another that the backend holds: the outbox's
// thread journals it (synced) and keeps it waiting.
void BM_QueueWriteInTheOutbox(benchmark::State& state) {
  BenchFolder folder;
  StallingBackend backend;
  engine::MainThreadQueue queue;
  platform::HttpBackendSettings settings;
  settings.base_url = backend.base_url();
  settings.title_id = "ducktrail";
  settings.read_timeout = std::chrono::minutes(5);
  settings.outbox_journal = folder.path() / "outbox.journal";
  auto client = platform::HttpBackendClient::create(queue, settings).value();
  std::atomic<bool> logged_in{false};
  client->login_with_device(
      "bench-device-0002", true, [&](const platform::LoginResult&) { logged_in = true; },
      [](const platform::BackendError&) {});
  while (!logged_in) {
    queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto _ : state) {
    client->add_currency(
        "CO", 1, [](const platform::CurrencyResult&) {}, [](const platform::BackendError&) {});
  }
  state.counters["waiting"] = static_cast<double>(client->pending_writes().count);
  client.reset();
}
BENCHMARK(BM_QueueWriteInTheOutbox)->Iterations(20000);

// Arg: requests in flight during the measured frames.
void BM_FrameWithRequestsInFlight(benchmark::State& state) {
  register_bench_components();
  engine::Scene scene;
  scene.log().set_echo_to_stderr(false);
  for (int i = 0; i < 400; ++i) {
    auto object = scene.create_object("object");
    object->transform().set_position({0.0f, 0.0f, static_cast<float>(i % 7)});
    object->add_component<Ticker>();
  }
  scene.run_headless_frames(2);  // start hooks out of the way

  auto backend = std::make_unique<StallingBackend>();
  platform::HttpBackendSettings settings;
  settings.base_url = backend->base_url();
  settings.title_id = "ducktrail";
  settings.read_timeout = std::chrono::minutes(5);
  auto client = platform::HttpBackendClient::create(scene.tasks(), settings).value();
  std::atomic<bool> logged_in{false};
  client->login_with_device(
      "bench-device-0001", true, [&](const platform::LoginResult&) { logged_in = true; },
      [](const platform::BackendError&) {});
  while (!logged_in) scene.run_headless_frames(1);

  const int in_flight = static_cast<int>(state.range(0));
  int answered = 0;
  for (int i = 0; i < in_flight; ++i) {
    client->add_currency(
        "CO", 1, [&](const platform::CurrencyResult&) { ++answered; },
        [&](const platform::BackendError&) { ++answered; });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the workers are waiting on answers

  for (auto _ : state) scene.run_headless_frames(1);

  state.counters["answered_during_run"] = answered;
  client.reset();  // cut the held requests first, then let the stub go
  backend.reset();
}
BENCHMARK(BM_FrameWithRequestsInFlight)->Arg(0)->Arg(1000)->MinTime(2.0)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
