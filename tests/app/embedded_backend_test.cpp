// The backend embedded in the game's process: it listens before start() returns, keeps the
// player's progress in the data folder across restarts, explains why it cannot start, and finds
// the default data folder from the environment.
#include "app/game/embedded_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/http_backend_client.h"
#include "support/server/test_server.h"
#include "support/temporary_folder.h"

namespace {

using namespace std::chrono_literals;
using ducktrail::test_support::shipped_title_config;

class EmbeddedBackendTest : public ::testing::Test {
 protected:
  // Logs in on `url` with `device`, adds `coins` and returns the balance the backend reports.
  int32_t add_coins(const std::string& url, const std::string& device, int32_t coins) {
    engine::MainThreadQueue queue;
    platform::HttpBackendSettings settings;
    settings.base_url = url;
    settings.title_id = "ducktrail";
    auto client = platform::HttpBackendClient::create(queue, settings).value();
    int32_t balance = -1;
    bool done = false;
    // The login is sent before anything waits: the server must already listen.
    client->login_with_device(
        device, true, [](const platform::LoginResult&) {},
        [&](const platform::BackendError& e) {
          ADD_FAILURE() << platform::error_report(e);
          done = true;
        });
    client->add_currency(
        "CO", coins, [&](const platform::CurrencyResult& r) { balance = r.balance, done = true; },
        [&](const platform::BackendError&) { done = true; });
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < until) {
      if (queue.drain() == 0) std::this_thread::sleep_for(1ms);
    }
    return balance;
  }

  ducktrail::test_support::TemporaryFolder root_;
};

// A throwaway profile's backend (nothing synced) keeps the progress across a clean stop just
// as a player's does.
TEST_F(EmbeddedBackendTest, ServesAtOnceAndKeepsProgressInTheDataFolder) {
  for (app::ProfileSync sync : {app::ProfileSync::full, app::ProfileSync::none}) {
    SCOPED_TRACE(sync == app::ProfileSync::full ? "synced" : "not synced");
    const auto data = root_.path() / (sync == app::ProfileSync::full ? "full" : "none") / "ducktrail";
    auto first = app::EmbeddedBackend::start(data, shipped_title_config(), sync);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ((*first)->base_url(), "http://127.0.0.1:" + std::to_string((*first)->port()));
    EXPECT_NE((*first)->port(), 0);
    EXPECT_EQ((*first)->database_path(), data / "backend.db");
    EXPECT_EQ((*first)->sync(), sync);
    EXPECT_EQ(add_coins((*first)->base_url(), "embedded-device-1", 30), 30);
    first->reset();
    EXPECT_TRUE(std::filesystem::exists(data / "backend.db"));

    auto second = app::EmbeddedBackend::start(data, shipped_title_config(), sync);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(add_coins((*second)->base_url(), "embedded-device-1", 5), 35);
  }
}

// The one player of the game's backend logs in at every start and after every lost session:
// however often, no rate limit turns them away (a standalone server's would, past its burst).
TEST_F(EmbeddedBackendTest, LogsThePlayerInAsOftenAsTheGameAsks) {
  auto backend = app::EmbeddedBackend::start(root_.path(), shipped_title_config());
  ASSERT_TRUE(backend) << backend.error().message;
  const int logins = 2 * static_cast<int>(ducktrail::server::LoginLimitSettings{}.login_per_device.burst);
  int32_t balance = 0;
  for (int i = 0; i < logins && balance == i; ++i)
    balance = add_coins((*backend)->base_url(), "restarting-device", 1);
  EXPECT_EQ(balance, logins);
}

// A data folder serves one game at a time: a second backend on it is refused, saying so, and
// the first keeps serving. (A second game process takes the same path: its lock is refused.)
TEST_F(EmbeddedBackendTest, ASecondBackendOnOneDataFolderIsRefused) {
  auto first = app::EmbeddedBackend::start(root_.path(), shipped_title_config());
  ASSERT_TRUE(first) << first.error().message;
  auto second = app::EmbeddedBackend::start(root_.path(), shipped_title_config());
  ASSERT_FALSE(second);
  EXPECT_NE(
      second.error().message.find((root_.path() / "backend.db").string() + " is in use by another process"),
      std::string::npos)
      << second.error().message;
  EXPECT_EQ(add_coins((*first)->base_url(), "embedded-device-2", 7), 7);
  first->reset();
  auto next = app::EmbeddedBackend::start(root_.path(), shipped_title_config());
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(add_coins((*next)->base_url(), "embedded-device-2", 1), 8);
}

TEST_F(EmbeddedBackendTest, ReportsWhyItCannotStart) {
  std::ofstream(root_.path() / "a-file") << "not a folder";
  struct Case {
    std::filesystem::path data;
    std::filesystem::path title;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {root_.path() / "a-file" / "data", shipped_title_config(), "cannot create the data folder"},
      {root_.path() / "data", root_.path() / "missing-title.toml", "missing-title.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    auto started = app::EmbeddedBackend::start(c.data, c.title);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().message.find(c.mentions), std::string::npos) << started.error().message;
  }
}

TEST(EmbeddedBackendFolderTest, TheDefaultDataFolderFollowsTheEnvironment) {
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  const std::string saved_home = old_home ? old_home : "";

  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(app::EmbeddedBackend::default_data_folder(), "/data/xdg/ducktrail");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(app::EmbeddedBackend::default_data_folder(), "/home/player/.local/share/ducktrail");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(app::EmbeddedBackend::default_data_folder(), "/home/player/.local/share/ducktrail");

  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  if (old_home)
    setenv("HOME", saved_home.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
