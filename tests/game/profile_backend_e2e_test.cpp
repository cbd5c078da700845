// The player's profile end to end: the hub's scene talking HTTP to the real backend service
// (its own SQLite file, the shipped title) through the real client. A first start on a new
// device sets coins, a bought duck, the chosen skin, a "ducks" value and a display name; a second
// start of the game on the same device loads every one of them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/render/mesh_renderer.h"
#include "engine/ui/text.h"
#include "hub_fixture.h"
#include "platform/backend/http_backend_client.h"
#include "support/server/test_server.h"

namespace game {

namespace {

using namespace std::chrono_literals;

// One start of the game: the hub's scene with the real HTTP client in place of the fake.
class GameStart : public HubFixture {
 public:
  explicit GameStart(const std::string& base_url)
      : client_(platform::HttpBackendClient::create(scene.tasks(), settings_for(base_url)).value()) {
    scene.services().set<platform::BackendClient>(client_.get());
  }
  void TestBody() override {}

  // Runs frames until `done` holds, giving the backend real time to answer; false after 15 s.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      run_frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool logged(const std::string& line) {
    const std::vector<std::string> texts = log_texts();
    return std::find(texts.begin(), texts.end(), line) != texts.end();
  }
  bool owns(const std::string& item_id) const {
    const auto& items = hub().userinventory;
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.item_id == item_id; });
  }
  // The duck (1 to 9) whose store button is shown, or 0.
  int unlocked_duck() const {
    for (int duck = 1; duck <= 9; ++duck)
      if (shown(store_buttons[static_cast<size_t>(duck)])) return duck;
    return 0;
  }
  std::string skin() const {
    return hub()
        .playercube->get_component<engine::MeshRenderer>()
        ->shared_material()
        .texture("_MainTex")
        .name;
  }
  std::string own_row_name() const {
    const engine::ObjectRef& row = hub().leaderboard_snapmyrect;
    if (!row || row->is_being_destroyed()) return "";
    return row->transform().child(0).object().get_component<engine::Text>()->text;
  }
  using HubFixture::hub;
  using HubFixture::hub_object;
  using HubFixture::log_texts;
  using HubFixture::run_frames;
  using HubFixture::scene;
  using HubFixture::shown;
  using HubFixture::start_game;
  using HubFixture::text_of;

 private:
  static platform::HttpBackendSettings settings_for(const std::string& base_url) {
    platform::HttpBackendSettings settings;
    settings.base_url = base_url;  // no title id: the game sets its built-in one
    return settings;
  }
  std::unique_ptr<platform::HttpBackendClient> client_;
};

TEST(ProfileEndToEnd, ASecondStartLoadsWhatTheFirstOneSet) {
  ducktrail::test_support::TestServer server;

  int bought = 0;
  {
    GameStart first(server.base_url());
    first.start_game();
    // A new account: no balances (tutorial), no "ducks" value (0 written), no choice (10 written).
    ASSERT_TRUE(first.run_until([&] {
      return first.logged("level = 0") && first.logged("stat successfully initiated") &&
             first.logged("duckchoice successfully initiated");
    })) << ::testing::PrintToString(first.log_texts());
    EXPECT_FALSE(GameStart::shown(first.hub().mainpanel_UI)) << "the tutorial run started";

    first.hub().GrantCurrency("CO", 250);
    first.hub().GrantCurrency("LV", 1);
    ASSERT_TRUE(first.run_until([&] {
      return first.logged("successfully added user currency name: CO amount 250") &&
             first.logged("successfully added user currency name: LV amount 1");
    }));

    first.hub().BuyDuck();
    EXPECT_EQ(first.unlocked_duck(), 0) << "unlocked only when the purchase succeeds";
    ASSERT_TRUE(first.run_until([&] { return first.logged("successfully decreased CO by 100"); }));
    ASSERT_TRUE(first.run_until([&] { return (bought = first.unlocked_duck()) != 0; }));
    EXPECT_EQ(first.hub().coins, 150) << "the balance the server answered";
    // The server holds the duck too: read the inventory until it lists it.
    ASSERT_TRUE(first.run_until([&] {
      if (first.owns("duck" + std::to_string(bought))) return true;
      if (first.scene.clock().frame_count() % 20 == 0) first.hub().GetPlayerInventory();
      return false;
    }));

    ASSERT_TRUE(first.hub_object->call_operation("pressstorebutton_duck" + std::to_string(bought)));
    first.hub().UpdateLeaderBoard(6);
    first.hub().InputField_text->get_component<engine::Text>()->text = "Pond Queen";
    first.hub().UpdateDisplayName_LeaderboardUI();
    ASSERT_TRUE(first.run_until([&] {
      return first.logged("duckchoice successfully updated") && first.logged("bounty successfully updated") &&
             first.text_of(first.hub().prompttext) == "Yayy! New name!";
    }));
  }

  GameStart second(server.base_url());
  second.start_game();
  ASSERT_TRUE(second.run_until([&] {
    return second.logged("got duck choice. duck choice = " + std::to_string(bought)) &&
           second.logged("stat successfully got, current stat = 6") && second.logged("Coins = 150") &&
           second.own_row_name() == "Pond Queen (ME)";
  })) << ::testing::PrintToString(second.log_texts());

  gamemanager& hub = second.hub();
  EXPECT_EQ(hub.coins, 150);
  EXPECT_EQ(hub.playerlevel, 1);
  EXPECT_TRUE(GameStart::shown(hub.mainpanel_UI)) << "no tutorial the second time";
  EXPECT_EQ(second.unlocked_duck(), bought);
  EXPECT_EQ(hub.duckchoice, bought);
  EXPECT_EQ(second.skin(), "generated:skin" + std::to_string(bought));
  EXPECT_EQ(hub.ducks_leaderboard, 6);
  EXPECT_EQ(hub.playername, "Pond Queen");
  EXPECT_TRUE(GameStart::shown(hub.UIdisplayname));
  EXPECT_EQ(second.text_of(hub.UIdisplayname), "Pond Queen");
  ASSERT_EQ(hub.leaderboardinstantiateditems.size(), 1u);
  const engine::ObjectRef& row = hub.leaderboardinstantiateditems[0];
  EXPECT_EQ(row->transform().child(1).object().get_component<engine::Text>()->text, "1");
  EXPECT_EQ(row->transform().child(2).object().get_component<engine::Text>()->text, "6");
}

}  // namespace

}  // namespace game
