// The game program when its backend is not there, end to end: a hosted backend that starts only
// after the game did (the login is tried again and the profile loads once it answers), an
// embedded backend that cannot start (the run's writes are kept in the data folder and saved by
// the next start), and the two setups that would keep nothing and so stop the program at once:
// a second game on a data folder another one uses, and a backend address that cannot be used.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "game_process.h"
#include "platform/backend/http_backend_client.h"
#include "support/server/server_process.h"

namespace {

using test::wait_for;

using namespace std::chrono_literals;
using ducktrail::test_support::server_arguments;
using ducktrail::test_support::ServerProcess;

// The server binary on `database` at `port` (0: any free one).
std::unique_ptr<ServerProcess> start_server(const std::filesystem::path& database, int port) {
  std::vector<std::string> arguments = server_arguments(database);
  arguments[1] = "127.0.0.1:" + std::to_string(port);
  return std::make_unique<ServerProcess>(arguments);
}

// Gives the account of `device` 7 coins and the first level, straight through a client.
void give_progress(const std::string& url, const std::string& device) {
  engine::MainThreadQueue queue;
  platform::HttpBackendSettings settings;
  settings.base_url = url;
  settings.title_id = "ducktrail";
  auto client = platform::HttpBackendClient::create(queue, settings).value();
  int answered = 0;
  client->login_with_device(
      device, true, [&](const platform::LoginResult&) { ++answered; }, nullptr);
  client->add_currency(
      "CO", 7, [&](const platform::CurrencyResult&) { ++answered; }, nullptr);
  client->add_currency(
      "LV", 1, [&](const platform::CurrencyResult&) { ++answered; }, nullptr);
  ASSERT_TRUE(wait_for(
      [&] {
        queue.drain();
        return answered == 3;
      },
      10s));
}

TEST(BackendAway, AGameStartedBeforeItsBackendLogsInOnceItAnswersAndLoadsTheProfile) {
  test::TemporaryFolder folder;
  const std::string device = "e2e-backend-started-late";
  const std::filesystem::path database = folder / "server" / "backend.db";
  std::filesystem::create_directories(database.parent_path());
  auto server = start_server(database, 0);
  const int port = server->wait_until_listening();
  ASSERT_GT(port, 0) << server->standard_error();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  give_progress(url, device);
  ASSERT_EQ(server->stop(), 0);

  // A headless game without a frame count plays until it is stopped.
  test::GameProcess game(
      {"--headless", "--backend-url", url, "--device-id", device, "--data-dir", (folder / "game").string()},
      folder.path());
  // The server comes back only once the game has been refused (a slow start, as under a
  // sanitizer, must not let its first try find the server already up).
  const std::string refused =
      "backend: /login/device failed (could not connect to " + url + "); trying again in";
  ASSERT_TRUE(wait_for([&] { return game.output_so_far().find(refused) != std::string::npos; }, 30s))
      << game.output_so_far();
  server = start_server(database, port);
  ASSERT_EQ(server->wait_until_listening(), port) << server->standard_error();
  // The profile's coins, once their answer has reached the game.
  EXPECT_TRUE(wait_for([&] { return game.output_so_far().find("Coins = 7") != std::string::npos; }, 30s))
      << "the game's profile load reached the game";
  const test::GameRun run = game.stop();
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(test::log_contains(run.state, "Login Success.")) << run.state["log"];
  EXPECT_FALSE(test::log_contains(run.state, "Login Failure."));
  EXPECT_EQ(run.state["coins"], 7);
  EXPECT_EQ(run.state["playerlevel"], 1);
}

TEST(BackendAway, WithoutItsEmbeddedBackendTheGameKeepsTheRunsWritesAndTheNextStartSavesThem) {
  test::TemporaryFolder folder;
  const std::vector<std::string> profile = {"--device-id", "e2e-no-embedded-backend", "--data-dir",
                                            folder.path().string()};
  auto with_profile = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), profile.begin(), profile.end());
    return arguments;
  };
  // A folder where the database file should be: the embedded backend cannot open it.
  std::filesystem::create_directories(folder / "backend.db");
  const test::GameRun away =
      test::run_game(with_profile({"--headless", "--autoplay", "--runs", "1", "--seed", "3"}), folder.path());
  ASSERT_EQ(away.exit_code, 0) << away.output;
  EXPECT_NE(away.output.find("ducktrail: the embedded backend did not start"), std::string::npos)
      << away.output;
  EXPECT_TRUE(test::log_contains(away.state, "Login Failure."));
  const int earned = away.state["coins"].get<int>();
  ASSERT_GT(earned, 0) << "the bot's run cleared the level and earned coins";
  EXPECT_GT(std::filesystem::file_size(folder / "outbox.journal"), 0u) << "the run's writes are kept";

  std::filesystem::remove(folder / "backend.db");
  const test::GameRun back = test::run_game(with_profile({"--headless", "--frames", "240"}), folder.path());
  ASSERT_EQ(back.exit_code, 0) << back.output;
  EXPECT_EQ(back.state["coins"], earned) << "saved before the profile was read";
  EXPECT_EQ(back.state["playerlevel"], away.state["playerlevel"]);
  EXPECT_EQ(std::filesystem::file_size(folder / "outbox.journal"), 0u);
}

TEST(BackendAway, SetupsThatCouldKeepNothingStopTheGameWithTheReason) {
  test::TemporaryFolder folder;
  const std::vector<std::string> profile = {"--headless", "--device-id", "e2e-folder-owner", "--data-dir",
                                            folder.path().string()};
  std::filesystem::create_directories(folder / "first");
  std::filesystem::create_directories(folder / "second");
  test::GameProcess first(profile, folder / "first");
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(folder / "outbox.journal"); }, 20s));

  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--headless", "--frames", "10", "--device-id", "e2e-folder-owner", "--data-dir",
        folder.path().string()},
       "ducktrail: nothing played could be kept: the outbox journal " + (folder / "outbox.journal").string() +
           " is in use by another game process on this data folder"},
      {{"--headless", "--frames", "10", "--backend-url", "ftp://127.0.0.1:1"},
       "ducktrail: the backend address \"ftp://127.0.0.1:1\" is not an http:// or https:// URL"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.says);
    const test::GameRun run = test::run_game(refused.arguments, folder / "second");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(refused.says), std::string::npos) << run.output;
  }
  const test::GameRun owner = first.stop();
  EXPECT_EQ(owner.exit_code, 0) << owner.output;
}

}  // namespace
