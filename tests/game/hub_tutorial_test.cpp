// The first-time player's tutorial: entry when the profile finds "LV" 0, the end of the tutorial
// run lost or cleared, the prize that pays one duck's price and restores the panels, and the
// ordinary runs that follow it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"
#include "hub_fixture.h"

namespace game {

namespace {

// Plays the tutorial from the first login to the ordinary run after it. enter_tutorial() brings a
// new account into the run, and the tests then end that run through GameOver() or ClearLevel(),
// press the prize button and leave through the store. Grants are checked by position: mark()
// remembers how many requests have been sent, and currency_adds_since_mark() collects the currency
// grants sent after that point, so a test can look at one step alone. The parameterized suites
// build on the same helpers to cover both ways a run can end.
class HubTutorial : public HubFixture {
 protected:
  // A new account: logged in, inventory without any balance (so "LV" reads as 0).
  void enter_tutorial() {
    // The order is fixed: the start sends the login, the login's success sends the inventory read,
    // and the inventory's answer decides on the tutorial.
    start_game();
    log_in("new-player");
    answer_inventory({});
    mark();
  }
  void mark() { sent_before_ = backend.requests().size(); }
  // Keeps the order of sending and skips other kinds of request, so comparing with a full list
  // checks the amounts, the order and that no further grant was sent.
  std::vector<nlohmann::json> currency_adds_since_mark() const {
    std::vector<nlohmann::json> adds;
    for (size_t i = sent_before_; i < backend.requests().size(); ++i)
      if (backend.requests()[i].kind == "currency/add") adds.push_back(backend.requests()[i].arguments);
    return adds;
  }
  static nlohmann::json add(const char* currency, int amount) {
    return {{"currency", currency}, {"amount", amount}};
  }
  // An empty list passes for either expected value, so a check says something only when the scene
  // has filled that list.
  static bool all_shown(const std::vector<engine::ObjectRef>& objects, bool expected) {
    for (auto& object : objects)
      if (shown(object) != expected) return false;
    return true;
  }
  void press(const engine::ObjectRef& button) {
    button->get_component<engine::Button>()->click();
    run_frames(1);
  }

  size_t sent_before_ = 0;
};

TEST_F(HubTutorial, NewPlayerGoesStraightIntoTheTutorialRun) {
  enter_tutorial();
  EXPECT_FALSE(shown(hub().mainpanel_UI));
  EXPECT_TRUE(shown(steering_object));
  EXPECT_TRUE(steering().tutorialmode);
  EXPECT_TRUE(shown(hand_cursor));
  EXPECT_FALSE(mother_duck().enabled()) << "she waits for the first touch";
  EXPECT_FALSE(course().allprefabs.empty()) << "the run uses the course laid out at start";
}

TEST_F(HubTutorial, ReturningPlayerGetsNoTutorial) {
  start_game();
  log_in("old-player");
  answer_inventory({{"LV", 1}});
  EXPECT_TRUE(shown(hub().mainpanel_UI));
  EXPECT_FALSE(shown(steering_object));
  EXPECT_FALSE(steering().tutorialmode);
}

TEST_F(HubTutorial, StartPressedBeforeTheProfileArrivesStillEntersTheTutorial) {
  start_game();
  log_in("new-player");
  press_start();
  // An explicit "LV" of 0 leads to the tutorial just as a missing balance does.
  answer_inventory({{"LV", 0}});
  EXPECT_FALSE(shown(hub().mainpanel_UI));
  EXPECT_TRUE(steering().tutorialmode);
  // Unlike a direct entry, where she is held until the first touch, the tutorial here joins a run
  // that has already begun and must not stop her.
  EXPECT_TRUE(mother_duck().enabled()) << "the run already going keeps going";
}

TEST_F(HubTutorial, LostTutorialRunOffersThePrizeOnTheGameOverPanelAndGrantsTheLevel) {
  enter_tutorial();
  const int32_t coins = hub().coins;
  hub().GameOver();

  EXPECT_TRUE(shown(hub().gameover_UI));
  EXPECT_TRUE(shown(hub().tutorial_prize_button_gameoverUI));
  EXPECT_FALSE(shown(hub().tutorial_prize_button_ClearlevelUI));
  EXPECT_TRUE(all_shown(hub().Disable_on_tutorial_Gameoverpanel, false));
  // Each way of ending hides only its own panel's list, so the clear panel's elements stay as they
  // were.
  EXPECT_TRUE(all_shown(hub().Disable_on_tutorial_Clearlevelpanel, true));
  EXPECT_FALSE(steering().tutorialmode);
  EXPECT_EQ(currency_adds_since_mark(), std::vector<nlohmann::json>{add("LV", 1)})
      << "no coins for a lost run";
  // The level is what ends the tutorial for good: with "LV" at 1, the next login is treated as a
  // returning player's.
  EXPECT_EQ(hub().playerlevel, 1);
  EXPECT_EQ(hub().coins, coins);
}

TEST_F(HubTutorial, ClearedTutorialRunPaysItsDucklingsAndHidesTheAdButton) {
  enter_tutorial();
  fill_chain(3);
  // The hub takes duckcount from the chain once per frame, so this frame must run before the clear
  // for the 3 ducklings to be paid.
  run_frames(1);
  hub().ClearLevel();

  EXPECT_TRUE(shown(hub().ClearlevelUI));
  EXPECT_TRUE(shown(hub().tutorial_prize_button_ClearlevelUI));
  EXPECT_FALSE(shown(hub().adx2_button)) << "no coin doubling after the tutorial run";
  EXPECT_TRUE(all_shown(hub().Disable_on_tutorial_Clearlevelpanel, false));
  EXPECT_FALSE(steering().tutorialmode);
  // "CO" 3 pays the ducklings, "LA" 1 counts the cleared level and "LV" 1 ends the tutorial. A
  // lost run sends only the last of these.
  EXPECT_EQ(currency_adds_since_mark(),
            (std::vector<nlohmann::json>{add("CO", 3), add("LA", 1), add("LV", 1)}));
  // Looks at the very last request of any kind, so nothing else may follow the level grant either.
  EXPECT_EQ(backend.requests().back().arguments, add("LV", 1)) << "the level is granted last";
  EXPECT_EQ(hub().coins, 3);
  EXPECT_EQ(hub().playerlevel, 1);
  EXPECT_EQ(hub().playerlevel_adjustment, 1);
}

// The hand cursor belongs to the tutorial run: a finger lifted during it shows the hand again,
// and however the run ends the hand is gone, on the panels and in every later run.
struct HandCursorCase {
  const char* name;
  bool cleared;
  // When false, the finger is still down as the run ends and is lifted only in the next run.
  bool finger_lifted;
};
// GoogleTest finds this function by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const HandCursorCase& c, std::ostream* out) { *out << c.name; }

class HubTutorialHandCursor : public HubTutorial, public ::testing::WithParamInterface<HandCursorCase> {
 protected:
  // Touches use one finger at one spot, so a lift belongs to the press before it. A phase other
  // than began or ended only runs a frame.
  void touch(engine::TouchPhase phase) {
    if (phase == engine::TouchPhase::began) scene.input().press(0, {270, 300});
    if (phase == engine::TouchPhase::ended) scene.input().release(0, {270, 300});
    run_frames(1);
  }
  bool hand_visible() const { return hand_cursor->active_in_hierarchy(); }
};

TEST_P(HubTutorialHandCursor, EndsWithTheTutorialRun) {
  const HandCursorCase& c = GetParam();
  enter_tutorial();
  gamemanager& h = hub();
  touch(engine::TouchPhase::began);
  EXPECT_FALSE(hand_visible()) << "the touch hides it";
  if (c.finger_lifted) {
    touch(engine::TouchPhase::ended);
    ASSERT_TRUE(hand_visible()) << "the lift shows it again";
  }
  if (c.cleared) {
    h.ClearLevel();
  } else {
    h.GameOver();
  }
  run_frames(1);
  EXPECT_FALSE(hand_visible()) << "on the level panel";

  press(c.cleared ? h.tutorial_prize_button_ClearlevelUI : h.tutorial_prize_button_gameoverUI);
  // The prize button opened the store over the level panel, so the way back leaves the store
  // first.
  h.StorePanelToMainPanel();
  return_to_main_panel();
  run_frames(1);
  EXPECT_FALSE(hand_visible()) << "on the main panel";

  press_start();
  // A finger still down from the tutorial is lifted first, so that the press below is a new touch.
  if (!c.finger_lifted) touch(engine::TouchPhase::ended);
  touch(engine::TouchPhase::began);
  // Press and lift is the very sequence that brings the hand back during the tutorial; here it
  // must not.
  touch(engine::TouchPhase::ended);
  EXPECT_FALSE(hand_visible()) << "in the next run";
}

INSTANTIATE_TEST_SUITE_P(RunEnds, HubTutorialHandCursor,
                         ::testing::Values(HandCursorCase{"ClearedFingerLifted", true, true},
                                           HandCursorCase{"ClearedFingerDown", true, false},
                                           HandCursorCase{"LostFingerLifted", false, true},
                                           HandCursorCase{"LostFingerDown", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The prize, after a cleared (true) or a lost (false) tutorial run.
class HubTutorialPrize : public HubTutorial, public ::testing::WithParamInterface<bool> {};

TEST_P(HubTutorialPrize, PaysExactlyOneDuckAndRestoresThePanels) {
  const bool cleared = GetParam();
  enter_tutorial();
  gamemanager& h = hub();
  if (cleared) {
    fill_chain(2);
    run_frames(1);
    h.ClearLevel();
  } else {
    h.GameOver();
  }
  // Read after the run has ended, so the run's own pay is already in it: a clear with 2 ducklings
  // goes from 2 to 102, a lost run from 0 to 100.
  const int32_t coins = h.coins;
  // Leaves the grants of the run's end out of the comparison below.
  mark();
  const engine::ObjectRef level_panel = cleared ? h.ClearlevelUI : h.gameover_UI;
  press(cleared ? h.tutorial_prize_button_ClearlevelUI : h.tutorial_prize_button_gameoverUI);

  EXPECT_EQ(currency_adds_since_mark(), std::vector<nlohmann::json>{add("CO", 100)});
  EXPECT_EQ(h.coins, coins + 100) << "in addition to the run's own coins";
  EXPECT_TRUE(shown(h.storepanel_UI));
  EXPECT_TRUE(shown(h.storepanel_cover_tutorial_prize));
  EXPECT_TRUE(all_shown(h.Disable_on_tutorial_Storepanel, false));
  // Both lists are checked whichever way the run ended, so the prize must leave neither panel with
  // hidden elements.
  EXPECT_TRUE(all_shown(h.Disable_on_tutorial_Gameoverpanel, true));
  EXPECT_TRUE(all_shown(h.Disable_on_tutorial_Clearlevelpanel, true));
  EXPECT_FALSE(shown(h.tutorial_prize_button_gameoverUI));
  EXPECT_FALSE(shown(h.tutorial_prize_button_ClearlevelUI));
  EXPECT_TRUE(shown(level_panel)) << "the level panel stays under the store";

  // Leaving the store by its own return brings its elements back and lifts the cover.
  h.StorePanelToMainPanel();
  EXPECT_TRUE(all_shown(h.Disable_on_tutorial_Storepanel, true));
  EXPECT_FALSE(shown(h.storepanel_cover_tutorial_prize));
  EXPECT_TRUE(shown(h.mainpanel_UI));
}

INSTANTIATE_TEST_SUITE_P(RunEnds, HubTutorialPrize, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cleared" : "Lost"; });

TEST_F(HubTutorial, RunAfterTheTutorialIsAnOrdinaryRun) {
  enter_tutorial();
  hub().GameOver();
  press(hub().tutorial_prize_button_gameoverUI);
  hub().StorePanelToMainPanel();
  hub().GameOverPanelToMainPanel();

  press_start();
  fill_chain(1);
  run_frames(1);
  // Marked just before the clear, so only its own grants are compared: one duckling and one
  // cleared level, with no second "LV".
  mark();
  hub().ClearLevel();

  EXPECT_FALSE(steering().tutorialmode);
  EXPECT_TRUE(shown(hub().adx2_button));
  EXPECT_TRUE(all_shown(hub().Disable_on_tutorial_Clearlevelpanel, true));
  EXPECT_EQ(currency_adds_since_mark(), (std::vector<nlohmann::json>{add("CO", 1), add("LA", 1)}));
  // The clear has shown no prize, and a game over must not offer it again either.
  hub().GameOver();
  EXPECT_FALSE(shown(hub().tutorial_prize_button_gameoverUI));
}

}  // namespace

}  // namespace game
