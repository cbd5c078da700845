// The panel switches between runs, as a table: which objects each operation shows and hides,
// including the store elements the tutorial prize hid, and the prompt the leaderboard clears.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "hub_fixture.h"

namespace game {

namespace {

// Puts the hub's panels into a known state, calls one panel operation, and compares what is shown
// and hidden afterwards. SetUp leaves a logged-in player with an answered inventory, so the tests
// start past the login. The two store helpers work as a pair: one produces the covered store, the
// other tells whether an operation has undone it. Several tests also compare the backend's request
// count or the leaderboard rows before and after, to show that moving between panels neither asks
// the server nor rebuilds anything.
class HubMenuPanels : public HubFixture {
 protected:
  void SetUp() override {
    start_game();
    log_in("me");
    answer_inventory({{"CO", 5}, {"LV", 1}});
  }
  // The store as the tutorial prize leaves it: elements hidden, cover shown.
  void cover_store_as_the_prize_does() {
    for (auto& element : hub().Disable_on_tutorial_Storepanel) element->set_active(false);
    hub().storepanel_cover_tutorial_prize->set_active(true);
  }
  // A single element still hidden is enough to fail; the cover is looked at only once all the
  // elements are back.
  bool store_restored() {
    for (auto& element : hub().Disable_on_tutorial_Storepanel)
      if (!shown(element)) return false;
    return !shown(hub().storepanel_cover_tutorial_prize);
  }
};

TEST_F(HubMenuPanels, EachOperationSwitchesItsPanels) {
  struct Case {
    const char* operation;
    // Null when the main panel is the only one open before the call, as in the two Open rows.
    engine::ObjectRef gamemanager::*opened_before;  // shown before the call (besides the main panel)
    engine::ObjectRef gamemanager::*shown_after;
    engine::ObjectRef gamemanager::*hidden_after;
    bool main_panel_before;
    bool prize_cover_before;
    bool store_restored_after;  // elements back, cover hidden
  };
  using G = gamemanager;
  // Read the StorePanelToMainPanel row as: main panel hidden, store open and covered; after the
  // call the main panel is shown, the store is hidden, its elements are back and the cover is
  // gone.
  const Case cases[] = {
      {"OpenStorePanel", nullptr, &G::storepanel_UI, &G::mainpanel_UI, true, false, true},
      {"OpenLeaderboardPanel", nullptr, &G::leaderboard_UI, &G::mainpanel_UI, true, false, true},
      {"StorePanelToMainPanel", &G::storepanel_UI, &G::mainpanel_UI, &G::storepanel_UI, false, true, true},
      {"ClearLevelPanelToMainPanel", &G::ClearlevelUI, &G::mainpanel_UI, &G::ClearlevelUI, false, true, true},
      {"GameOverPanelToMainPanel", &G::gameover_UI, &G::mainpanel_UI, &G::gameover_UI, false, true, true},
      {"LeaderboardPanelToMainPanel", &G::leaderboard_UI, &G::mainpanel_UI, &G::leaderboard_UI, false, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    gamemanager& h = hub();
    // All rows run on the same hub, so the panels left open by the previous row are closed first.
    // The store's elements and cover are not reset here: a row without the prize cover relies on
    // the row before having restored them.
    for (auto panel :
         {&G::mainpanel_UI, &G::storepanel_UI, &G::leaderboard_UI, &G::ClearlevelUI, &G::gameover_UI})
      (h.*panel)->set_active(false);
    h.mainpanel_UI->set_active(c.main_panel_before);
    if (c.opened_before) (h.*c.opened_before)->set_active(true);
    if (c.prize_cover_before) cover_store_as_the_prize_does();
    const size_t requests = backend.requests().size();

    // The operation is called by its name, as a string. A name that is not accepted ends the whole
    // test, not just this row.
    ASSERT_TRUE(hub_object->call_operation(c.operation));

    EXPECT_TRUE(shown(h.*c.shown_after));
    EXPECT_FALSE(shown(h.*c.hidden_after));
    EXPECT_EQ(store_restored(), c.store_restored_after);
    EXPECT_EQ(backend.requests().size(), requests) << "panel switches send nothing";
  }
}

// Both operations close a level panel, yet they must also undo the prize's changes to the store,
// which stays open here.
TEST_F(HubMenuPanels, ReturnsFromTheLevelPanelsRestoreTheStoreThoughTheStoreWasNotLeft) {
  for (const char* operation : {"ClearLevelPanelToMainPanel", "GameOverPanelToMainPanel"}) {
    SCOPED_TRACE(operation);
    hub().storepanel_UI->set_active(true);  // the prize opened it over the level panel
    // Needed on each pass, because the first operation has already restored the store.
    cover_store_as_the_prize_does();
    // The level panels' own tutorial lists are left alone.
    hub().Disable_on_tutorial_Gameoverpanel[0]->set_active(false);
    hub().Disable_on_tutorial_Clearlevelpanel[0]->set_active(false);

    hub_object->call_operation(operation);

    EXPECT_TRUE(store_restored());
    EXPECT_TRUE(shown(hub().storepanel_UI)) << "only the panel named by the operation closes";
    EXPECT_FALSE(shown(hub().Disable_on_tutorial_Gameoverpanel[0]));
    EXPECT_FALSE(shown(hub().Disable_on_tutorial_Clearlevelpanel[0]));
  }
}

TEST_F(HubMenuPanels, LeavingTheLeaderboardClearsThePromptForTheNextVisit) {
  hub().OpenLeaderboardPanel();
  // The message is written straight into the label, so the test does not depend on how a name gets
  // refused.
  hub().prompttext->get_component<engine::Text>()->text = "please use name between 3-25 chars";
  hub().LeaderboardPanelToMainPanel();
  EXPECT_EQ(text_of(hub().prompttext), "");
}

TEST_F(HubMenuPanels, OpeningTheLeaderboardTwiceShowsTheSameRowsAndAsksNothing) {
  // This request was already waiting before the test opens the panel, which is why no later
  // opening needs to send one.
  backend.succeed(backend.last("leaderboard").index,
                  std::vector<platform::LeaderboardEntry>{{"me", std::nullopt, 0, 3}, {"b", "Bea", 1, 2}});
  run_frames(1);
  // A copy, so rows rebuilt by a later opening would differ from it.
  const std::vector<engine::ObjectRef> rows = hub().leaderboardinstantiateditems;
  const size_t requests = backend.requests().size();

  hub().OpenLeaderboardPanel();
  run_frames(1);
  hub().LeaderboardPanelToMainPanel();
  hub().OpenLeaderboardPanel();
  run_frames(1);

  EXPECT_EQ(backend.requests().size(), requests);
  EXPECT_EQ(hub().leaderboardinstantiateditems, rows);
  // Equal lists could still refer to destroyed objects, so each reference is also checked to be
  // alive.
  for (const auto& row : rows) EXPECT_TRUE(row);
}

}  // namespace

}  // namespace game
