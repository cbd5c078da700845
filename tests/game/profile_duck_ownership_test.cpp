// Buying a duck: 100 coins taken by a subtraction, a duck 1..9 drawn uniformly (owned ones
// included), bought at the backend for price 0 and shown on the grant screen on the showcase
// model's own material; unlocked only when the purchase succeeds; the store's balance and its buy
// button, disabled while coins are short; and closing the grant screen back to the main panel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "gameplay/touchmanager.h"
#include "hub_fixture.h"
#include "profile_requests.h"

namespace game {

namespace {

class DuckOwnership : public HubFixture {
 protected:
  void SetUp() override { start_game(); }

  engine::ObjectRef store_button(int duck) const { return store_buttons.at(static_cast<size_t>(duck)); }
  static engine::TextureRef skin_of(const engine::ObjectRef& model) {
    return model->get_component<engine::MeshRenderer>()->shared_material().texture("_MainTex");
  }
  // The duck number of a purchase request ("duck4" -> 4), or -1.
  static int duck_of(const platform::FakeRequest& purchase) {
    const std::string id = purchase.arguments.value("item_id", "");
    return id.rfind("duck", 0) == 0 ? std::stoi(id.substr(4)) : -1;
  }
  // Answers every purchase still waiting with success and runs a frame.
  void purchases_succeed() {
    for (size_t index : backend.pending("purchase"))
      backend.succeed(index, std::vector<platform::InventoryItem>{});
    run_frames(1);
  }
};

TEST_F(DuckOwnership, BuyingNeedsAHundredCoins) {
  struct Case {
    int32_t coins;
    bool buys;
    int32_t coins_after;
  };
  const Case cases[] = {{99, false, 99}, {100, true, 0}, {150, true, 50}, {-5, false, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    const size_t purchases_before = backend.count("purchase");
    const size_t subtractions_before = backend.count("currency/subtract");
    hub().GrantDuckScreen->set_active(false);
    hub().coins = c.coins;

    hub().BuyDuck();

    EXPECT_EQ(hub().coins, c.coins_after);
    EXPECT_EQ(backend.count("currency/subtract") - subtractions_before, c.buys ? 1u : 0u);
    EXPECT_EQ(backend.count("purchase") - purchases_before, c.buys ? 1u : 0u);
    EXPECT_EQ(shown(hub().GrantDuckScreen), c.buys);
  }
}

TEST_F(DuckOwnership, PurchaseTakesCoinsThenBuysTheDrawnDuckAtPriceZero) {
  hub().coins = 100;
  hub().BuyDuck();

  // The subtraction goes out first, then the catalog purchase; neither waits for the other.
  const std::vector<std::string> kinds = backend.kinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2], "currency/subtract");
  EXPECT_EQ(kinds.back(), "purchase");
  EXPECT_EQ(backend.last("currency/subtract").arguments,
            (nlohmann::json{{"currency", "CO"}, {"amount", 100}}));

  const platform::FakeRequest purchase = backend.last("purchase");
  const int duck = duck_of(purchase);
  ASSERT_GE(duck, 1);
  ASSERT_LE(duck, 9);
  EXPECT_EQ(purchase.arguments, (nlohmann::json{{"catalog_version", "1"},
                                                {"item_id", "duck" + std::to_string(duck)},
                                                {"price", 0},
                                                {"currency", "CO"}}));
  // Shown on the grant screen at once; nothing unlocked before the purchase's answer.
  for (int n = 1; n <= 9; ++n) EXPECT_FALSE(shown(store_button(n))) << "duck " << n;
  EXPECT_TRUE(shown(hub().GrantDuckScreen));
  EXPECT_EQ(skin_of(hub().showcaseplayercube).name, "generated:skin" + std::to_string(duck));
  // The granted duck is not chosen: the player's model and frames keep their look.
  EXPECT_FALSE(hub().playercube->get_component<engine::MeshRenderer>()->has_own_material());
  EXPECT_TRUE(shown(hub().button_selected_frames[10]));

  // The purchase's success unlocks that duck only, and logs nothing.
  const size_t mark = log_texts().size();
  purchases_succeed();
  EXPECT_TRUE(log_since(mark).empty());
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(shown(store_button(n)), n == duck) << "duck " << n;
  EXPECT_EQ(hub().coins, 0);
}

// Behind a subtraction the backend refuses, the purchase is not sent and ends "payment_refused";
// any other final failure of the purchase ends the same way for the player: nothing unlocked.
TEST_F(DuckOwnership, AFailedPurchaseLeavesTheDuckLocked) {
  const platform::BackendError failures[] = {
      {"", 0, "payment_refused", "not sent: the subtraction paying for it was refused"},
      {"", 400, "item_not_found", "no such item"},
  };
  for (const platform::BackendError& failure : failures) {
    SCOPED_TRACE(failure.code);
    hub().GrantDuckScreen->set_active(false);
    hub().coins = 100;
    hub().BuyDuck();
    const int duck = duck_of(backend.last("purchase"));
    ASSERT_TRUE(shown(hub().GrantDuckScreen));

    const size_t mark = log_texts().size();
    backend.fail(backend.last("currency/subtract").index,
                 platform::BackendError{"", 409, "insufficient_funds", "not enough CO"});
    backend.fail(backend.last("purchase").index, failure);
    run_frames(1);

    EXPECT_TRUE(log_since(mark).empty());
    EXPECT_FALSE(shown(store_button(duck))) << "duck " << duck << " was not bought";
  }
}

TEST_F(DuckOwnership, StoreShowsTheBalanceAndTheBuyButtonSaysWhatIsMissing) {
  struct Case {
    int32_t coins;
    bool can_buy;
    const char* button;
  };
  const Case cases[] = {{0, false, "Need 100 more coins"},
                        {37, false, "Need 63 more coins"},
                        {99, false, "Need 1 more coins"},
                        {100, true, "Random duck  100"},
                        {250, true, "Random duck  100"}};
  hub().OpenStorePanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    hub().GrantDuckScreen->set_active(false);
    hub().coins = c.coins;
    run_frames(1);
    EXPECT_EQ(text_of(hub().storepanel_coin_text), std::to_string(c.coins));
    EXPECT_EQ(text_of(hub().storebuybutton_text), c.button);
    auto* buy = hub().storebuybutton->get_component<engine::Button>();
    EXPECT_EQ(buy->interactable, c.can_buy);

    const size_t requests = backend.requests().size();
    EXPECT_EQ(buy->click(), c.can_buy);
    EXPECT_EQ(shown(hub().GrantDuckScreen), c.can_buy);
    if (!c.can_buy) {
      EXPECT_EQ(backend.requests().size(), requests) << "a short balance sends nothing";
      EXPECT_EQ(hub().coins, c.coins);
    }
  }
}

// The tutorial's store: its hand points at the buy button until the duck is bought, and is gone
// from under the new duck on the grant screen.
TEST_F(DuckOwnership, TheTutorialsHandGoesOnceTheDuckIsBought) {
  log_in("new");
  answer_inventory({});
  hub().GameOver();
  hub().tutorial_prizebutton_pressed();
  run_frames(1);
  ASSERT_TRUE(shown(hub().storepanel_cover_tutorial_prize));
  ASSERT_TRUE(hub().tutorial_handcursorgroup->active_in_hierarchy());
  ASSERT_TRUE(hub().storebuybutton->get_component<engine::Button>()->click());
  EXPECT_TRUE(shown(hub().GrantDuckScreen));
  EXPECT_FALSE(hub().tutorial_handcursorgroup->active_in_hierarchy());
}

TEST_F(DuckOwnership, TwoQuickPressesWithHundredFiftyCoinsBuyOnce) {
  hub().coins = 150;
  hub().storepanel_UI->set_active(true);
  run_frames(1);  // the store is on screen before a tap can reach it
  engine::ObjectRef buy = scene.find("BuyButton");
  ASSERT_TRUE(buy);
  buy->get_component<engine::Button>()->click();
  buy->get_component<engine::Button>()->click();
  run_frames(1);
  EXPECT_EQ(hub().coins, 50);
  EXPECT_EQ(backend.count("purchase"), 1u);
  EXPECT_EQ(backend.count("currency/subtract"), 1u);
}

TEST_F(DuckOwnership, ShowcaseGetsItsOwnMaterialCopy) {
  engine::Material body;
  body.set_texture("_MainTex", engine::TextureRef{"generated:skin0"});
  scene.extension<engine::MaterialLibrary>().add("duck_body", body);
  hub().showcaseplayercube->get_component<engine::MeshRenderer>()->material_name = "duck_body";
  engine::ObjectRef other = scene.create_object("AnotherDuck");
  other->add_component<engine::MeshRenderer>().material_name = "duck_body";

  hub().coins = 100;
  hub().BuyDuck();

  const int duck = duck_of(backend.last("purchase"));
  EXPECT_EQ(skin_of(hub().showcaseplayercube).name, "generated:skin" + std::to_string(duck));
  EXPECT_EQ(skin_of(other).name, "generated:skin0");
  EXPECT_EQ(scene.extension<engine::MaterialLibrary>().find("duck_body")->texture("_MainTex").name,
            "generated:skin0");
}

TEST_F(DuckOwnership, NineDucksAreDrawnAboutEquallyAndNeverATen) {
  constexpr int kDraws = 9000;
  for (int i = 0; i < kDraws; ++i) hub().GrantDuck();
  purchases_succeed();

  std::map<int, int> drawn;
  for (const platform::FakeRequest& purchase : requests_of(backend, "purchase")) ++drawn[duck_of(purchase)];
  ASSERT_EQ(drawn.size(), 9u) << "exactly the ducks 1 to 9, nothing else";
  EXPECT_EQ(drawn.begin()->first, 1);
  EXPECT_EQ(drawn.rbegin()->first, 9);
  // 1000 expected per duck, standard deviation about 30: a wrong range or a biased draw lands
  // far outside these bounds.
  for (const auto& [duck, times] : drawn) {
    EXPECT_GT(times, 850) << "duck " << duck;
    EXPECT_LT(times, 1150) << "duck " << duck;
  }
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(shown(store_button(n)));
}

TEST_F(DuckOwnership, AnOwnedDuckDrawnAgainIsBoughtAndShownAgainForItsCoins) {
  // Ten purchases of nine ducks: at least one duck comes twice.
  hub().coins = 1000;
  std::map<int, int> seen;
  int repeated = -1;
  for (int i = 0; i < 10 && repeated < 0; ++i) {
    hub().GrantDuckScreen->set_active(false);
    hub().BuyDuck();
    const int duck = duck_of(backend.last("purchase"));
    if (++seen[duck] == 2) repeated = duck;
    EXPECT_TRUE(shown(hub().GrantDuckScreen));
    EXPECT_EQ(skin_of(hub().showcaseplayercube).name, "generated:skin" + std::to_string(duck));
  }
  ASSERT_GT(repeated, 0);
  purchases_succeed();
  const size_t bought = requests_of(backend, "purchase").size();
  EXPECT_EQ(hub().coins, 1000 - 100 * static_cast<int32_t>(bought));
  EXPECT_TRUE(shown(store_button(repeated)));
  EXPECT_EQ(statistic_writes(backend, "duckchoice").size(), 0u) << "a grant chooses nothing";
}

// Closing the grant screen after the tutorial run's prize: the store was opened over the panel
// on which the run ended, and everything but the main panel must be gone afterwards.
TEST_F(DuckOwnership, ClosingTheGrantScreenFromTheTutorialPrizeEndsOnTheMainPanel) {
  struct Case {
    const char* label;
    void (gamemanager::*end_of_run)();
    engine::ObjectRef gamemanager::*prize_button;
  };
  const Case cases[] = {
      {"tutorial lost", &gamemanager::GameOver, &gamemanager::tutorial_prize_button_gameoverUI},
      {"tutorial cleared", &gamemanager::ClearLevel, &gamemanager::tutorial_prize_button_ClearlevelUI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A first-time player: the profile load starts the tutorial run.
    hub().GetPlayerInventory();
    answer_inventory({});
    ASSERT_TRUE(steering().tutorialmode);
    (hub().*c.end_of_run)();
    ASSERT_TRUE(shown(hub().*c.prize_button));
    hub().tutorial_handcursorgroup->set_active(true);

    hub().tutorial_prizebutton_pressed();  // pays 100 and opens the store under its cover
    ASSERT_TRUE(shown(hub().storepanel_UI));
    ASSERT_EQ(hub().coins, 100);
    hub().BuyDuck();
    ASSERT_TRUE(shown(hub().GrantDuckScreen));
    EXPECT_EQ(hub().coins, 0);

    hub().CloseGrantDuckScreen();

    EXPECT_TRUE(shown(hub().mainpanel_UI));
    EXPECT_FALSE(shown(hub().GrantDuckScreen));
    EXPECT_FALSE(shown(hub().storepanel_UI));
    EXPECT_FALSE(shown(hub().storepanel_cover_tutorial_prize));
    EXPECT_FALSE(shown(hub().gameover_UI));
    EXPECT_FALSE(shown(hub().ClearlevelUI));
    EXPECT_FALSE(shown(hub().tutorial_handcursorgroup));
    for (const engine::ObjectRef& element : hub().Disable_on_tutorial_Storepanel) EXPECT_TRUE(shown(element));
  }
}

}  // namespace

}  // namespace game
