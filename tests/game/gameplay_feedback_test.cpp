// What the player hears and reads at each event of a run, in the game's own scene (the sound
// service records; the mixer's capture of the same is checked end to end in the app tests):
// one sound per event in the frame it happens, the game-over panel naming the lasting trap that
// ended the run, and the music that follows the menus and the runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/gameovermessage.h"
#include "run_scene.h"

namespace game {
namespace {

using game_test::RunScene;

std::vector<std::string> without_music(const game_test::RecordingSounds& sounds) {
  std::vector<std::string> effects;
  for (const std::string& what : sounds.asked())
    if (what.rfind("music", 0) != 0) effects.push_back(what);
  return effects;
}

std::string message_of(RunScene& run) {
  auto* message = game_test::descendant(*run.hub->gameover_UI, "Message");
  return message ? message->get_component<engine::Text>()->text : "(no message label)";
}

TEST(RunFeedback, EachEventSoundsOnceInItsFrameAndTheGameOverPanelSaysWhatHappened) {
  struct Case {
    const char* event;
    std::string template_name;
    float turn;                 // lasting traps lie across the river
    std::string sound;          // heard once, in the frame of the event
    std::string gameover_text;  // empty: the run goes on
    int light_impacts;
    std::string log_line;  // the game's own record of the event
  };
  const Case cases[] = {
      {"a duckling joins", "Duckling", 0, "quack", "", 0, "collide with player"},
      {"a small trap knocks", "SmallTrapBarrel", 0, "bonk", "", 1, "handheld: vibrate"},
      {"a buoy knocks", "SmallTrapBuoy", 0, "bonk", "", 1, "handheld: vibrate"},
      {"a log ends the run", "LastingTrapLog", 90, "splash", "A log blocked the way.", 0,
       "collide with player"},
      {"rocks end the run", "LastingTrapRocks", 90, "splash", "The rocks stopped you.", 0,
       "collide with player"},
      {"a crocodile ends the run", "LastingTrapCroc", 90, "splash", "A crocodile got you!", 0,
       "collide with player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    RunScene run;
    run.start_on_an_empty_river();
    run.place_ahead(c.template_name, 3.0f, c.turn);
    run.scene.log().clear();
    ASSERT_TRUE(run.run_until([&] { return !without_music(run.sounds).empty(); }));
    const uint64_t heard_in = run.scene.clock().frame_count();
    // The event happened in the frame its sound was asked for: its log line came with it.
    EXPECT_EQ(run.scene.log().texts(), std::vector<std::string>{c.log_line});
    run.scene.run_headless_frames(60);

    EXPECT_EQ(without_music(run.sounds), std::vector<std::string>{c.sound});
    EXPECT_EQ(run.haptics.light_impacts, c.light_impacts);
    EXPECT_EQ(run.hub->gameover_UI->active_self(), !c.gameover_text.empty());
    if (!c.gameover_text.empty()) {
      EXPECT_EQ(message_of(run), c.gameover_text);
      EXPECT_FALSE(run.hub->touchmanager->active_self()) << "the run is over";
    }
    for (const auto& request : run.sounds.requests) {
      if (request.what == c.sound) {
        EXPECT_EQ(request.frame, heard_in);
      }
    }
  }
}

TEST(RunFeedback, TheGameOverMessageGoesBackWhenThePanelHides) {
  RunScene run;
  run.start_on_an_empty_river();
  run.place_ahead("LastingTrapCroc", 3.0f, 90);
  ASSERT_TRUE(run.run_until([&] { return run.hub->gameover_UI->active_self(); }));
  EXPECT_EQ(message_of(run), "A crocodile got you!");
  run.hub->GameOverPanelToMainPanel();
  EXPECT_EQ(message_of(run), "The run is over.") << "the scene's own text again";
  // A run ended without a trap (the hub called by name) shows the scene's text.
  run.start_on_an_empty_river();
  run.hub->GameOver();
  EXPECT_EQ(message_of(run), "The run is over.");
}

TEST(RunFeedback, TheFinishHasAFanfareAndOneClinkPerCoinAsItPops) {
  RunScene run;
  run.start_on_an_empty_river();
  run.place_ahead("Duckling", 2.0f);
  run.place_ahead("Duckling", 4.0f);
  run.place_ahead("Duckling", 6.0f);
  engine::GameObject* finish = nullptr;
  for (const engine::ObjectRef& root : run.scene.root_objects())
    if (root->get_component<finishinglineattached>()) finish = root.get();
  ASSERT_NE(finish, nullptr);
  finish->transform().set_position(run.duck().transform().position() + glm::vec3(0, 0, 10));
  ASSERT_TRUE(run.run_until([&] { return run.hub->ClearlevelUI->active_self(); }));
  run.scene.run_headless_frames(60);

  EXPECT_EQ(without_music(run.sounds),
            (std::vector<std::string>{"quack", "quack", "quack", "fanfare", "coin", "coin", "coin"}));
  std::vector<uint64_t> coin_frames;
  uint64_t fanfare_frame = 0;
  for (const auto& request : run.sounds.requests) {
    if (request.what == "coin") coin_frames.push_back(request.frame);
    if (request.what == "fanfare") fanfare_frame = request.frame;
  }
  ASSERT_EQ(coin_frames.size(), 3u);
  EXPECT_EQ(coin_frames[0], fanfare_frame) << "the first coin pops at once";
  EXPECT_EQ(coin_frames[1] - coin_frames[0], 9u) << "0.2 s apart";
  EXPECT_EQ(coin_frames[2] - coin_frames[1], 9u);
}

TEST(RunFeedback, MenusHaveTheCalmMusicAndRunsTheLivelyOne) {
  RunScene run;
  EXPECT_EQ(run.sounds.asked(), std::vector<std::string>{"music menu"}) << "from the first frame";
  run.start_on_an_empty_river();
  run.hub->GameOver();
  run.scene.run_headless_frames(1);
  run.hub->GameOverPanelToMainPanel();
  run.hub->Pressstart();
  run.scene.run_headless_frames(5);
  EXPECT_EQ(run.sounds.asked(),
            (std::vector<std::string>{"music menu", "music run", "music menu", "music run"}))
      << "once per change, not every frame";
}

}  // namespace
}  // namespace game
