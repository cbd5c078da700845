// The game program's outbox in the data folder, end to end: a write that could not reach the
// backend before its client closed is sent by the next start of the game on that folder, before
// the profile is read, so the player sees it; afterwards nothing is left waiting.
#include <gtest/gtest.h>

#include "engine/core/main_thread_queue.h"
#include "game_process.h"
#include "platform/backend/http_backend_client.h"
#include "support/server/server_process.h"

namespace {

using namespace std::chrono_literals;

bool pump_until(engine::MainThreadQueue& queue, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!done() && std::chrono::steady_clock::now() < until) {
    if (queue.drain() == 0) std::this_thread::sleep_for(1ms);
  }
  return done();
}

TEST(OutboxNextStart, AWriteLeftWaitingIsSentAtTheNextStartBeforeTheProfileIsRead) {
  test::TemporaryFolder folder;
  const std::string device = "e2e-outbox-next-start-01";
  const std::vector<std::string> profile = {
      "--headless", "--frames", "240", "--device-id", device, "--data-dir", folder.path().string()};
  const test::GameRun first = test::run_game(profile, folder.path());
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_EQ(first.state["coins"], 0);
  EXPECT_EQ(std::filesystem::file_size(folder / "outbox.journal"), 0u)
      << "every write of a calm session answered";

  // The same account through the server binary on the game's database: 7 coins are earned, then
  // the server dies before they are saved, and the client closes with them waiting.
  {
    auto server = std::make_unique<ducktrail::test_support::ServerProcess>(
        ducktrail::test_support::server_arguments(folder / "backend.db"));
    const int port = server->wait_until_listening();
    ASSERT_GT(port, 0) << server->standard_error();
    engine::MainThreadQueue queue;
    platform::HttpBackendSettings settings;
    settings.base_url = "http://127.0.0.1:" + std::to_string(port);
    settings.title_id = "ducktrail";
    settings.outbox_journal = folder / "outbox.journal";
    auto client = platform::HttpBackendClient::create(queue, settings).value();
    bool logged_in = false;
    client->login_with_device(
        device, true, [&](const platform::LoginResult&) { logged_in = true; }, nullptr);
    ASSERT_TRUE(pump_until(queue, [&] { return logged_in; }));
    server.reset();  // SIGKILL
    client->add_currency("CO", 7, nullptr, nullptr);
    ASSERT_TRUE(pump_until(queue, [&] { return client->pending_writes().retrying; }));
  }
  EXPECT_GT(std::filesystem::file_size(folder / "outbox.journal"), 0u);

  const test::GameRun next = test::run_game(profile, folder.path());
  ASSERT_EQ(next.exit_code, 0) << next.output;
  EXPECT_EQ(next.state["coins"], 7) << "the coins were saved, and the profile read after them";
  EXPECT_EQ(std::filesystem::file_size(folder / "outbox.journal"), 0u);
}

}  // namespace
