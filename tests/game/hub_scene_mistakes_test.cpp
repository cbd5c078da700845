// A scene with mistakes in the hub's references: the start names each one on the engine log,
// and the flow skips the steps that need the missing pieces instead of stopping the game.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "hub_fixture.h"
#include "platform/backend/offline_backend_client.h"

namespace game {

namespace {

class HubSceneMistakes : public HubFixture {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    spdlog::default_logger()->sinks().push_back(sink_);
  }
  void TearDown() override {
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  bool engine_log_mentions(const std::string& text) const {
    for (const auto& line : sink_->last_formatted())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(HubSceneMistakes, MistakesAreNamedAndTheFlowGoesOn) {
  gamemanager& h = hub();
  h.adx2_button = {};
  h.Camera = {};
  h.Disable_on_tutorial_Gameoverpanel.push_back({});
  // A label object without its Text.
  h.ClearlevelUI_duckscountUI = scene.create_object("BareLabel", canvas);

  start_game();
  EXPECT_TRUE(engine_log_mentions("adx2_button is not set"));
  EXPECT_TRUE(engine_log_mentions("Camera is not set"));
  EXPECT_TRUE(engine_log_mentions("Disable_on_tutorial_Gameoverpanel[2] is not set"));
  EXPECT_TRUE(engine_log_mentions("ClearlevelUI_duckscountUI ('BareLabel') has no Text"));
  EXPECT_FALSE(engine_log_mentions("mainpanel_UI")) << "only the mistakes are reported";

  // A tutorial run lost, then an ordinary run cleared, through the broken pieces.
  log_in("me");
  answer_inventory({});
  h.GameOver();
  EXPECT_TRUE(shown(h.tutorial_prize_button_gameoverUI));
  EXPECT_EQ(h.playerlevel, 1);
  h.GameOverPanelToMainPanel();
  press_start();
  fill_chain(2);
  run_frames(1);
  h.ClearLevel();
  EXPECT_TRUE(shown(h.ClearlevelUI));
  EXPECT_EQ(h.coins, 2);
  EXPECT_EQ(h.playerlevel_adjustment, 1);
}

TEST_F(HubSceneMistakes, ACompleteSceneReportsNothing) {
  start_game();
  EXPECT_FALSE(engine_log_mentions("gamemanager on")) << "the fixture's scene is complete";
}

}  // namespace

namespace {

// No backend to reach, no ad network, no device id source: the app then installs the offline
// client (as the game program does), the game still runs, the login takes its failure path and
// the watch-ad button finds no ad.
class HubWithoutServices : public HubFixture {
 protected:
  void SetUp() override {
    scene.services().set<platform::BackendClient>(&offline);
    scene.services().set<platform::AdNetwork>(nullptr);
    scene.services().set<platform::DeviceIdSource>(nullptr);
  }
  platform::OfflineBackendClient offline{scene.tasks()};
};

TEST_F(HubWithoutServices, LoginFailsCleanlyAndTheAdButtonShowsThePrompt) {
  start_game();
  run_frames(1);
  const std::vector<std::string> expected = {
      "0", "Login Failure.",
      "Here's some debug information:", "/login/device: no_backend: the game runs without a backend client"};
  EXPECT_EQ(log_texts(), expected);
  EXPECT_TRUE(backend.requests().empty());
  EXPECT_EQ(ads.ad_count(), 0u);

  press_start();
  fill_chain(1);
  run_frames(1);
  hub().ClearLevel();
  EXPECT_EQ(hub().coins, 1) << "local copies change as the request is sent";
  run_frames(1);
  EXPECT_TRUE(shown(hub().ClearlevelUI));
  EXPECT_EQ(hub().coins, 0) << "and the refused grant is taken back";
  EXPECT_EQ(log_texts().back(), "error at adding other currencies");

  hub().adx2_button->get_component<engine::Button>()->click();
  EXPECT_TRUE(shown(noads_prompt));
}

// A scene with no backend client at all (a wiring mistake): the hub says so once on the engine
// log, skips every request, and the flow and the local mirrors go on.
class HubWithoutBackendClient : public HubSceneMistakes {
 protected:
  void SetUp() override {
    HubSceneMistakes::SetUp();
    scene.services().set<platform::BackendClient>(nullptr);
  }
};

TEST_F(HubWithoutBackendClient, RequestsAreSkippedAndTheFlowGoesOn) {
  start_game();
  run_frames(1);
  EXPECT_EQ(log_texts(), std::vector<std::string>{"0"}) << "no login answer ever comes";
  EXPECT_TRUE(engine_log_mentions("no backend client is installed"));

  press_start();
  fill_chain(2);
  run_frames(1);
  hub().ClearLevel();
  run_frames(1);
  EXPECT_TRUE(shown(hub().ClearlevelUI));
  EXPECT_EQ(hub().coins, 2);
  EXPECT_EQ(hub().playerlevel_adjustment, 1);
  EXPECT_TRUE(backend.requests().empty());
  size_t reports = 0;
  for (const auto& line : sink_->last_formatted())
    if (line.find("no backend client is installed") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1u) << "the missing client is reported once, not per request";
}

}  // namespace

}  // namespace game
