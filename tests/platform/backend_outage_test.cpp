// A player's writes through the HTTP client while the real ducktrail-server binary goes away and
// comes back: killed (SIGKILL) for half a second, five seconds and thirty (on a back-off ten times
// faster, so the same number of tries fits in three seconds), stopped (SIGSTOP) with tries timing
// out, behind a proxy that fails every other answer with 500 after the server applied it, behind
// one that delays every answer 3 s, and with the client closed during the outage and started
// again on the same journal. When the backend is back, the server holds exactly what the player
// sent, nothing twice, and every callback ran once. Also a backend that is not there yet when the
// game starts, which logs in and saves the writes made meanwhile once it is.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>

#include "backend_fixture.h"
#include "platform/backend/http_backend_client.h"
#include "support/server/server_process.h"
#include "support/test_names.h"

namespace platform_test {
namespace {

using ducktrail::test_support::server_arguments;
using ducktrail::test_support::ServerProcess;
using platform::HttpBackendClient;
using platform::HttpBackendSettings;

// The server binary on one database, restarted on the same port (or first started on a port
// chosen beforehand).
class ServerBinary {
 public:
  explicit ServerBinary(std::filesystem::path database, int port = 0, bool started = true)
      : database_(std::move(database)), port_(port) {
    if (started) start(port_);
  }
  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void kill() { process_.reset(); }  // SIGKILL: nothing flushed, nothing closed
  void restart() { start(port_); }
  void pause() { ::kill(process_->pid(), SIGSTOP); }
  void resume() { ::kill(process_->pid(), SIGCONT); }

 private:
  void start(int port) {
    std::vector<std::string> arguments = server_arguments(database_);
    arguments[1] = "127.0.0.1:" + std::to_string(port);
    process_ = std::make_unique<ServerProcess>(arguments);
    port_ = process_->wait_until_listening();
    if (port_ == 0) throw std::runtime_error("the server did not start: " + process_->standard_error());
  }
  std::filesystem::path database_;
  std::unique_ptr<ServerProcess> process_;
  int port_ = 0;
};

enum class Fault { killed, stopped, every_other_answer_500, every_answer_3s_late, closed_and_started_again };

struct OutageCase {
  const char* name;
  Fault fault;
  std::chrono::milliseconds outage;                 // how long the server is away
  std::chrono::milliseconds first_backoff = 200ms;  // the game's own back-off
  std::chrono::milliseconds backoff_cap = 8000ms;
  std::chrono::milliseconds read_timeout = 10000ms;
};

void PrintTo(const OutageCase& outage, std::ostream* out) { *out << outage.name; }

// Each write's callbacks, counted by name.
struct Callbacks {
  std::map<std::string, int> successes;
  std::map<std::string, int> errors;
  std::map<std::string, std::string> reports;

  template <class T>
  platform::OnSuccess<T> ok(const std::string& name) {
    return [this, name](const T&) { ++successes[name]; };
  }
  platform::OnError fail(const std::string& name) {
    return [this, name](const platform::BackendError& error) {
      ++errors[name];
      reports[name] = platform::error_report(error);
    };
  }
  int calls(const std::string& name) { return successes[name] + errors[name]; }
};

const std::vector<std::string> kWrites = {"coins",    "level",       "ducks",       "prize",
                                          "duck fee", "duck bought", "duck choice", "display name"};

class BackendOutageTest : public ::testing::TestWithParam<OutageCase> {
 protected:
  std::unique_ptr<HttpBackendClient> client(const std::string& url, bool journaled = true) {
    const OutageCase& outage = GetParam();
    HttpBackendSettings settings = settings_for(url);
    settings.retry_backoff = outage.first_backoff;
    settings.retry_backoff_cap = outage.backoff_cap;
    settings.read_timeout = outage.read_timeout;
    settings.connect_timeout = 1000ms;
    if (journaled) settings.outbox_journal = folder / "outbox.journal";
    return http_client(queue, settings);
  }

  void login(HttpBackendClient& c) {
    Outcome<platform::LoginResult> outcome;
    c.login_with_device(device, true, outcome.ok(), outcome.fail());
    ASSERT_TRUE(pump_until(queue, [&] { return outcome.done(); }));
    ASSERT_EQ(outcome.successes, 1) << platform::error_report(*outcome.error);
  }

  // Pumps the main thread for `time`, noting whether the client said its writes were retried.
  void play_for(std::chrono::milliseconds time, HttpBackendClient& c) {
    pump_until(
        queue,
        [&] {
          retried |= c.pending_writes().retrying;
          return false;
        },
        time);
  }

  TemporaryFolder folder{"outage"};
  ServerBinary server{folder / "backend.db"};
  engine::MainThreadQueue queue;
  const std::string device = std::string("outage-device-") + GetParam().name;
  Callbacks callbacks;
  bool retried = false;
};

TEST_P(BackendOutageTest, TheServerHoldsExactlyWhatThePlayerSentOnce) {
  const OutageCase& outage = GetParam();
  const bool through_proxy =
      outage.fault == Fault::every_other_answer_500 || outage.fault == Fault::every_answer_3s_late;
  std::unique_ptr<TestProxy> proxy = through_proxy ? std::make_unique<TestProxy>(server.port()) : nullptr;
  const std::string url = proxy ? proxy->base_url() : server.base_url();
  auto player = client(url);
  login(*player);

  // A run's coins, the tutorial's level and the ducklings saved...
  player->add_currency("CO", 5, callbacks.ok<platform::CurrencyResult>("coins"), callbacks.fail("coins"));
  player->add_currency("LV", 1, callbacks.ok<platform::CurrencyResult>("level"), callbacks.fail("level"));
  player->update_statistics({{"ducks", 3}}, callbacks.ok<platform::Empty>("ducks"), callbacks.fail("ducks"));
  // ...the backend goes away...
  switch (outage.fault) {
    case Fault::killed:
    case Fault::closed_and_started_again:
      server.kill();
      break;
    case Fault::stopped:
      server.pause();
      break;
    case Fault::every_other_answer_500:
      proxy->fail_every_other(500);
      break;
    case Fault::every_answer_3s_late:
      proxy->delay_answers(3000ms);
      break;
  }
  // ...while the player wins the prize, buys a duck with it, wears it and names themselves.
  player->add_currency("CO", 100, callbacks.ok<platform::CurrencyResult>("prize"), callbacks.fail("prize"));
  player->subtract_currency("CO", 100, callbacks.ok<platform::CurrencyResult>("duck fee"),
                            callbacks.fail("duck fee"));
  player->purchase_item("1", "duck3", 0, "CO",
                        callbacks.ok<std::vector<platform::InventoryItem>>("duck bought"),
                        callbacks.fail("duck bought"));
  player->update_statistics({{"duckchoice", 3}}, callbacks.ok<platform::Empty>("duck choice"),
                            callbacks.fail("duck choice"));
  player->update_display_name("Outage Duck", callbacks.ok<std::string>("display name"),
                              callbacks.fail("display name"));
  EXPECT_GT(player->pending_writes().count, 0u);

  if (outage.fault == Fault::closed_and_started_again) {
    play_for(outage.outage / 2, *player);
    player.reset();  // the game closes with writes waiting
    std::this_thread::sleep_for(outage.outage / 2);
  } else {
    play_for(outage.outage, *player);
  }

  if (outage.fault == Fault::killed || outage.fault == Fault::closed_and_started_again) server.restart();
  if (outage.fault == Fault::stopped) server.resume();
  if (outage.fault == Fault::closed_and_started_again) {
    player = client(url);  // the next start, on the same data folder
    login(*player);
  }

  ASSERT_TRUE(pump_until(
      queue,
      [&] {
        retried |= player->pending_writes().retrying;
        if (player->pending_writes().count > 0) return false;
        if (outage.fault == Fault::closed_and_started_again) return true;
        for (const auto& name : kWrites)
          if (callbacks.calls(name) == 0) return false;
        return true;
      },
      60s))
      << "writes still waiting: " << player->pending_writes().count;
  queue.drain();
  if (outage.fault != Fault::every_answer_3s_late) {
    EXPECT_TRUE(retried) << "the outage made the client try again";
  }
  for (const auto& name : kWrites) {
    SCOPED_TRACE(name);
    EXPECT_EQ(callbacks.errors[name], 0) << callbacks.reports[name];
    if (outage.fault == Fault::closed_and_started_again) {
      EXPECT_LE(callbacks.successes[name], 1);  // answered before the close, or never (no session waits)
    } else {
      EXPECT_EQ(callbacks.successes[name], 1);
    }
  }
  EXPECT_EQ(std::filesystem::file_size(folder / "outbox.journal"), 0u) << "nothing left waiting";

  // What the server holds, read straight from it.
  auto reader = client(server.base_url(), false);
  login(*reader);
  Outcome<platform::Inventory> inventory;
  reader->get_inventory(inventory.ok(), inventory.fail());
  Outcome<std::vector<platform::StatisticValue>> statistics;
  reader->get_statistics({"ducks", "duckchoice"}, statistics.ok(), statistics.fail());
  Outcome<platform::Profile> profile;
  reader->get_profile(profile.ok(), profile.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return inventory.done() && statistics.done() && profile.done(); }));
  ASSERT_TRUE(inventory.value && statistics.value && profile.value);
  EXPECT_EQ(inventory.value->balances, (std::map<std::string, int32_t>{{"CO", 5}, {"LV", 1}, {"LA", 0}}));
  ASSERT_EQ(inventory.value->items.size(), 1u) << "one duck, bought once";
  EXPECT_EQ(inventory.value->items[0].item_id, "duck3");
  std::map<std::string, int32_t> stored;
  for (const auto& statistic : *statistics.value) stored[statistic.name] = statistic.value;
  EXPECT_EQ(stored, (std::map<std::string, int32_t>{{"ducks", 3}, {"duckchoice", 3}}))
      << "ducks sum: twice is 6";
  EXPECT_EQ(profile.value->display_name, "Outage Duck");
}

// The thirty-second outage keeps its shape at a tenth of the time: the game's back-off (200 ms
// doubling to 8 s) makes about eight tries in 30 s; 20 ms doubling to 800 ms makes as many in 3 s.
INSTANTIATE_TEST_SUITE_P(
    Outages, BackendOutageTest,
    ::testing::Values(OutageCase{"killed_for_half_a_second", Fault::killed, 500ms},
                      OutageCase{"killed_for_five_seconds", Fault::killed, 5000ms},
                      OutageCase{"killed_for_thirty_seconds_at_a_tenth_of_the_time", Fault::killed, 3000ms,
                                 20ms, 800ms},
                      OutageCase{"stopped_for_three_seconds", Fault::stopped, 3000ms, 200ms, 8000ms, 1000ms},
                      OutageCase{"every_other_answer_500", Fault::every_other_answer_500, 0ms},
                      OutageCase{"every_answer_3s_late", Fault::every_answer_3s_late, 0ms},
                      OutageCase{"closed_and_started_again", Fault::closed_and_started_again, 2000ms}),
    ducktrail::test_support::NamedAfterField());

// ---- A backend that is away when the game starts ---------------------------------------------

struct LateStartCase {
  const char* name;
  bool closed_before_the_server_starts;  // the game closes, and its next start finds the server
};

void PrintTo(const LateStartCase& late, std::ostream* out) { *out << late.name; }

class LateServerTest : public ::testing::TestWithParam<LateStartCase> {
 protected:
  std::unique_ptr<HttpBackendClient> client() {
    HttpBackendSettings settings = settings_for("http://127.0.0.1:" + std::to_string(port));
    settings.retry_backoff = 50ms;
    settings.retry_backoff_cap = 400ms;
    settings.outbox_journal = folder / "outbox.journal";
    return http_client(queue, settings);
  }

  TemporaryFolder folder{"late-server"};
  const int port = closed_port();
  engine::MainThreadQueue queue;
};

// The game starts while nothing listens at its backend's address: the login is tried again
// without end, reads are refused meanwhile, and the run's writes wait (journaled, for the device).
// Once the real server starts, the login opens the session, its callback runs, and the writes
// reach the server once each, in order.
TEST_P(LateServerTest, TheLoginIsTriedAgainUntilTheServerStartsAndTheWritesMadeMeanwhileReachIt) {
  const std::string device = std::string("late-server-device-") + GetParam().name;
  auto game = client();
  Outcome<platform::LoginResult> login;
  game->login_with_device(device, true, login.ok(), login.fail());
  Callbacks callbacks;
  game->add_currency("CO", 5, callbacks.ok<platform::CurrencyResult>("coins"), callbacks.fail("coins"));
  game->add_currency("LV", 1, callbacks.ok<platform::CurrencyResult>("level"), callbacks.fail("level"));
  game->update_statistics({{"ducks", 3}}, callbacks.ok<platform::Empty>("ducks"), callbacks.fail("ducks"));
  Outcome<platform::Inventory> read;
  game->get_inventory(read.ok(), read.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return read.done(); }));
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->code, "not_logged_in");
  pump_until(
      queue, [] { return false; }, 1500ms);
  EXPECT_FALSE(login.done()) << platform::error_report(*login.error);
  EXPECT_EQ(game->pending_writes().count, 3u);
  EXPECT_TRUE(game->pending_writes().retrying);
  EXPECT_GT(std::filesystem::file_size(folder / "outbox.journal"), 0u) << "kept on disk while waiting";

  if (GetParam().closed_before_the_server_starts) {
    game.reset();
    game = client();  // the next start, before the server is back
    game->login_with_device(device, true, login.ok(), login.fail());
  }
  ServerBinary server(folder / "backend.db", port);

  ASSERT_TRUE(pump_until(
      queue, [&] { return login.done() && game->pending_writes().count == 0; }, 30s))
      << "writes still waiting: " << game->pending_writes().count;
  queue.drain();
  ASSERT_EQ(login.successes, 1) << platform::error_report(*login.error);
  EXPECT_EQ(login.errors, 0);
  for (const char* name : {"coins", "level", "ducks"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(callbacks.errors[name], 0) << callbacks.reports[name];
    // A write left by the closed game has no callback to run any more.
    EXPECT_EQ(callbacks.successes[name], GetParam().closed_before_the_server_starts ? 0 : 1);
  }
  EXPECT_EQ(std::filesystem::file_size(folder / "outbox.journal"), 0u) << "nothing left waiting";

  Outcome<platform::Inventory> inventory;
  game->get_inventory(inventory.ok(), inventory.fail());
  Outcome<std::vector<platform::StatisticValue>> statistics;
  game->get_statistics({"ducks"}, statistics.ok(), statistics.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return inventory.done() && statistics.done(); }));
  ASSERT_TRUE(inventory.value && statistics.value);
  EXPECT_EQ(inventory.value->balances, (std::map<std::string, int32_t>{{"CO", 5}, {"LV", 1}, {"LA", 0}}));
  ASSERT_EQ(statistics.value->size(), 1u);
  EXPECT_EQ((*statistics.value)[0].value, 3);
}

INSTANTIATE_TEST_SUITE_P(LateStarts, LateServerTest,
                         ::testing::Values(LateStartCase{"while_the_game_runs", false},
                                           LateStartCase{"after_the_game_closed_and_started_again", true}),
                         ducktrail::test_support::NamedAfterField());

}  // namespace
}  // namespace platform_test
