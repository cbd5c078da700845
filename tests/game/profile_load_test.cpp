// The profile load after login: balances into the hub's mirrors (a missing code counts as 0),
// the tutorial for a player level of 0, and store buttons unlocked by exact item ids only.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gameplay/touchmanager.h"
#include "hub_fixture.h"

namespace game {

namespace {

class ProfileLoad : public HubFixture {
 protected:
  void SetUp() override {
    start_game();
    log_in("player-1");
  }

  std::vector<engine::ObjectRef> buyable_buttons() const {
    const gamemanager& h = hub();
    return {h.storebutton_duck1, h.storebutton_duck2, h.storebutton_duck3,
            h.storebutton_duck4, h.storebutton_duck5, h.storebutton_duck6,
            h.storebutton_duck7, h.storebutton_duck8, h.storebutton_duck9};
  }
  // Numbers (1 to 9) of the ducks whose store button is active.
  std::vector<int> unlocked() const {
    std::vector<int> ducks;
    const std::vector<engine::ObjectRef> buttons = buyable_buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
      if (shown(buttons[i])) ducks.push_back(static_cast<int>(i) + 1);
    return ducks;
  }
  bool in_tutorial() const {
    return !shown(hub().mainpanel_UI) && shown(steering_object) && steering().tutorialmode &&
           shown(hand_cursor);
  }
};

TEST_F(ProfileLoad, FreshAccountStartsTheTutorialWithEverythingAtZero) {
  struct Case {
    const char* label;
    std::map<std::string, int32_t> balances;
  };
  const Case cases[] = {
      {"balances absent", {}},
      {"balances all 0", {{"CO", 0}, {"LV", 0}, {"LA", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Start values that a load must overwrite, whatever the scene gave.
    hub().coins = 9;
    hub().playerlevel = 4;
    hub().playerlevel_adjustment = 3;
    hub().mainpanel_UI->set_active(true);
    steering_object->set_active(false);
    steering().tutorialmode = false;
    hand_cursor->set_active(false);
    const size_t mark = log_texts().size();

    backend.succeed(backend.last("inventory").index, platform::Inventory{{}, c.balances});
    run_frames(1);

    EXPECT_EQ(hub().coins, 0);
    EXPECT_EQ(hub().playerlevel, 0);
    EXPECT_EQ(hub().playerlevel_adjustment, 0);
    EXPECT_EQ(log_since(mark), (std::vector<std::string>{"Coins = 0", "level = 0"}));
    EXPECT_TRUE(in_tutorial());
    EXPECT_TRUE(unlocked().empty());
    EXPECT_TRUE(hub().userinventory.empty());
    hub().GetPlayerInventory();  // a second read for the next case
  }
}

TEST_F(ProfileLoad, ReturningPlayerGetsBalancesAndOwnedDucksWithoutTutorial) {
  hub().storebutton_duck5->set_active(true);  // unlocked earlier in this run of the app
  const size_t mark = log_texts().size();

  answer_inventory({{"CO", 250}, {"LV", 1}, {"LA", 4}}, {"duck3", "duck3", "duck7"});

  EXPECT_EQ(hub().coins, 250);
  EXPECT_EQ(hub().playerlevel, 1);
  EXPECT_EQ(hub().playerlevel_adjustment, 4);
  EXPECT_EQ(log_since(mark), (std::vector<std::string>{"Coins = 250", "level = 1"}));
  EXPECT_FALSE(in_tutorial());
  EXPECT_TRUE(shown(hub().mainpanel_UI));
  EXPECT_FALSE(shown(steering_object));
  // 3 and 7 unlocked by the inventory; 5 keeps its state: the load never locks a button.
  EXPECT_EQ(unlocked(), (std::vector<int>{3, 5, 7}));
  ASSERT_EQ(hub().userinventory.size(), 3u);
  EXPECT_EQ(hub().userinventory[2].item_id, "duck7");
  // The coin label follows from the next frame on.
  run_frames(1);
  EXPECT_EQ(text_of(hub().mainUI_coin_text), "250");
}

TEST_F(ProfileLoad, OnlyExactIdsOfDucksOneToNineUnlock) {
  answer_inventory({{"LV", 1}}, {"Duck3", "DUCK7", "duck0", "duck10", "duck", "duck03", " duck4", "duck4 ",
                                 "duck-1", "trail_hat", ""});
  EXPECT_TRUE(unlocked().empty());
  EXPECT_EQ(hub().userinventory.size(), 11u);
}

TEST_F(ProfileLoad, NegativeAndLargeBalancesAreTakenAsTheyAre) {
  answer_inventory({{"CO", -20}, {"LV", 2147483647}, {"LA", 61}});
  EXPECT_EQ(hub().coins, -20);
  EXPECT_EQ(hub().playerlevel, 2147483647);
  EXPECT_EQ(hub().playerlevel_adjustment, 61);
  EXPECT_FALSE(in_tutorial());
}

TEST_F(ProfileLoad, FailedReadKeepsStartValuesAndStartsNoTutorial) {
  hub().coins = 12;
  const size_t mark = log_texts().size();

  backend.fail_network(backend.last("inventory").index);
  run_frames(1);

  EXPECT_TRUE(log_since(mark).empty());
  EXPECT_EQ(hub().coins, 12);
  EXPECT_EQ(hub().playerlevel, 0);  // a first-time level, yet no tutorial: the answer never came
  EXPECT_FALSE(in_tutorial());
  EXPECT_TRUE(unlocked().empty());
  EXPECT_EQ(backend.count("inventory"), 1u);  // not retried
}

TEST_F(ProfileLoad, AnswerReplacesCoinsRaisedLocallyBeforeIt) {
  hub().GrantCurrency("CO", 5);  // a level cleared before the profile answered
  EXPECT_EQ(hub().coins, 5);
  answer_inventory({{"CO", 40}, {"LV", 1}});
  EXPECT_EQ(hub().coins, 40);
}

}  // namespace

}  // namespace game
