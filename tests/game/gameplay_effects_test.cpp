// The effects that show a run's events (squash and wobble, view shake, edge flash, splash, pop,
// ripple, confetti, flying coins and counting balances), in the game's own scene with a renderer
// installed as a window gives it (nothing is drawn here). They are presentation only: a drawn run
// and a plain one agree frame by frame on everything the game does; each effect shows at its
// event, stands still while the game is paused, ends at rest and leaves no object behind; the
// finish's counts end on exactly what was paid.
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "gameplay/duckfeedback.h"
#include "gameplay/edgeflash.h"
#include "gameplay/finishfeedback.h"
#include "gameplay/finishinglineattached.h"
#include "gameplay/player.h"
#include "gameplay/viewshake.h"
#include "run_scene.h"

namespace game {
namespace {

using game_test::RunScene;

constexpr bool kDrawn = true;
// At 45 frames per second this is about 1.6 s. An effect made to last longer needs a larger value
// here, or the at-rest checks run too early.
constexpr int kSettle = 70;  // frames after the last event by which every effect has ended

// Requires a scene object named RunEffects that carries a T, since neither lookup is checked. The
// reference is good only as long as the run it came from.
template <class T>
T& effect(RunScene& run) {
  return *run.scene.find("RunEffects")->get_component<T>();
}

engine::Camera& view_of(RunScene& run) { return *run.hub->Camera->get_component<engine::Camera>(); }

// The view the camera object's own transform gives, with nothing added.
glm::mat4 undisplaced_view(RunScene& run) {
  // The result is compared with the camera's matrix by exact equality, so a formula that is equal
  // on paper but rounds differently would fail the tests.
  const engine::Transform& t = run.hub->Camera->transform();
  return glm::lookAtLH(t.position(), t.position() + t.forward(), t.up());
}

engine::GameObject& flash_of(RunScene& run) { return *effect<edgeflash>(run).flash; }

// The local transforms of an object's children: its model's pose.
std::vector<glm::mat4> model_of(engine::GameObject& object) {
  // Local matrices leave out the object's own movement, so swimming does not change the pose while
  // a squash of the model does. Only direct children are covered.
  std::vector<glm::mat4> pose;
  for (engine::Transform* child : object.transform().children()) pose.push_back(child->local_matrix());
  return pose;
}

// What the game does, as one frame shows it.
struct GameFrame {
  glm::vec3 duck_position;
  glm::quat duck_rotation;
  glm::vec3 camera_position;
  glm::quat camera_rotation;
  size_t log_lines;
  size_t sounds;
  int light_impacts;
  int32_t coins;
  int32_t duckcount;
  size_t chain;
  bool game_over;
  bool cleared;
  uint64_t fixed_steps;
  // Compares every field exactly, with no tolerance for the floats, because the two runs must
  // agree to the bit. A new field joins the comparison by itself, but game_frame and the printer
  // must be extended by hand.
  bool operator==(const GameFrame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GameFrame& f) {
  return out << "duck " << glm::to_string(f.duck_position) << " " << glm::to_string(f.duck_rotation)
             << ", camera " << glm::to_string(f.camera_position) << " " << glm::to_string(f.camera_rotation)
             << ", log " << f.log_lines << ", sounds " << f.sounds << ", knocks " << f.light_impacts
             << ", coins " << f.coins << ", ducks " << f.duckcount << "/" << f.chain << ", over "
             << f.game_over << ", cleared " << f.cleared << ", steps " << f.fixed_steps;
}

// The values are matched to GameFrame's fields by position, so their order here must follow the
// declaration. Two neighbouring fields of the same type could be swapped without a compile error.
GameFrame game_frame(RunScene& run) {
  const engine::Transform& duck = run.duck().transform();
  const engine::Transform& camera = run.hub->Camera->transform();
  return {duck.position(),
          duck.rotation(),
          camera.position(),
          camera.rotation(),
          run.scene.log().texts().size(),
          run.sounds.requests.size(),
          run.haptics.light_impacts,
          run.hub->coins,
          run.hub->duckcount,
          run.duck().get_component<game::player>()->LittleDucks.size(),
          run.hub->gameover_UI->active_self(),
          run.hub->ClearlevelUI->active_self(),
          run.scene.clock().fixed_step_count()};
}

// Looks at root objects only and returns null if none has the component. The callers here
// dereference the result at once, so they need a scene that contains a finish line.
engine::GameObject* finish_line(RunScene& run) {
  for (const engine::ObjectRef& root : run.scene.root_objects())
    if (root->get_component<finishinglineattached>()) return root.get();
  return nullptr;
}

// Ducklings ahead of the mother duck, then the finish line just beyond them.
void place_ducklings_and_the_finish(RunScene& run, int ducklings) {
  // With three ducklings the distances are 2, 4 and 6, and the finish goes to 4 + 2 * 3 = 10. It
  // is thus 4 beyond the last duckling, or 4 ahead of the duck when there are none.
  for (int i = 0; i < ducklings; ++i) run.place_ahead("Duckling", 2.0f + 2.0f * static_cast<float>(i));
  finish_line(run)->transform().set_position(
      run.duck().transform().position() + glm::vec3(0.0f, 0.0f, 4.0f + 2.0f * static_cast<float>(ducklings)));
}

TEST(RunEffects, ADrawnRunDoesExactlyWhatAPlainRunDoesAndLeavesNoObjectBehind) {
  // Both runs take the same seed and get the same calls in the same order, so the renderer is the
  // only intended difference between them.
  RunScene plain(11);
  RunScene drawn(11, kDrawn);
  EXPECT_FALSE(effect<viewshake>(plain).enabled()) << "no renderer: the effects switch themselves off";
  EXPECT_TRUE(effect<viewshake>(drawn).enabled());

  bool view_shaken = false, objects_spawned = false, flashed_plain = false, diverged = false;
  // Advances both runs by one frame at a time and compares them after each, so a failure names the
  // first frame at which they part.
  auto step_both = [&](int frames, const std::string& when) {
    for (int i = 0; i < frames; ++i) {
      plain.scene.run_headless_frames(1);
      drawn.scene.run_headless_frames(1);
      if (!diverged && !(game_frame(drawn) == game_frame(plain))) {
        diverged = true;  // said once: after the first difference, every frame differs
        ADD_FAILURE() << when << ", frame " << plain.scene.clock().frame_count() << ":\n drawn "
                      << game_frame(drawn) << "\n plain " << game_frame(plain);
      }
      // Effects last only a few frames, so their traces are gathered at every step. The checks
      // after the last run use them to show that the comparison was not made between two runs
      // without effects.
      view_shaken |= view_of(drawn).view_matrix() != view_of(plain).view_matrix();
      objects_spawned |= drawn.scene.object_count() > plain.scene.object_count();
      flashed_plain |= flash_of(plain).active_self();
    }
  };
  // Runs that each meet two ducklings, two small traps and a lasting trap, one after another;
  // each run's objects are taken away before the next.
  std::vector<engine::ObjectRef> placed[2];
  // All six runs use the same two scenes, so anything an effect leaves behind in one run is still
  // there to be found in the next.
  for (int run = 0; run < 6; ++run) {
    const std::string when = "run " + std::to_string(run);
    for (int twin = 0; twin < 2; ++twin) {
      RunScene& scene = twin == 0 ? plain : drawn;
      for (const engine::ObjectRef& object : placed[twin]) scene.scene.destroy(object);
      scene.hub->GameOverPanelToMainPanel();
      scene.start_on_an_empty_river();
      placed[twin] = {scene.place_ahead("Duckling", 2.0f), scene.place_ahead("SmallTrapBarrel", 5.0f),
                      scene.place_ahead("Duckling", 8.0f), scene.place_ahead("SmallTrapBuoy", 11.0f),
                      scene.place_ahead("LastingTrapLog", 15.0f, 90.0f)};
    }
    // The knock counter keeps growing across the runs, so each run is judged by the difference
    // from its start.
    const int knocks_before = plain.haptics.light_impacts;
    // Watching the plain run alone is enough, because step_both reports any frame where the drawn
    // run's game-over state differs. The 600 frames, about 13 s, keep a run that never ends from
    // hanging the test.
    for (int frame = 0; frame < 600 && !plain.hub->gameover_UI->active_self(); ++frame) step_both(1, when);
    ASSERT_TRUE(plain.hub->gameover_UI->active_self()) << when;
    EXPECT_GE(plain.haptics.light_impacts - knocks_before, 2) << when;
    step_both(kSettle, when);
    EXPECT_EQ(drawn.scene.object_count(), plain.scene.object_count())
        << when << ": every effect's object is gone";
    EXPECT_EQ(effect<duckfeedback>(drawn).playing(), 0u) << when;
    EXPECT_EQ(view_of(drawn).view_matrix(), undisplaced_view(drawn)) << when << ": the view is at rest";
  }
  // And a run to the finish line, with its celebration.
  for (int twin = 0; twin < 2; ++twin) {
    RunScene& scene = twin == 0 ? plain : drawn;
    for (const engine::ObjectRef& object : placed[twin]) scene.scene.destroy(object);
    scene.hub->GameOverPanelToMainPanel();
    scene.start_on_an_empty_river();
    place_ducklings_and_the_finish(scene, 3);
  }
  for (int frame = 0; frame < 600 && !plain.hub->ClearlevelUI->active_self(); ++frame) step_both(1, "finish");
  ASSERT_TRUE(plain.hub->ClearlevelUI->active_self());
  // Five seconds rather than kSettle, since the celebration has to finish before the objects are
  // counted.
  step_both(5 * 45, "finish");
  EXPECT_EQ(drawn.scene.object_count(), plain.scene.object_count()) << "confetti and flying coins are gone";

  EXPECT_TRUE(view_shaken) << "the drawn view did shake";
  EXPECT_TRUE(objects_spawned) << "the drawn run did show particles";
  EXPECT_FALSE(flashed_plain);
  EXPECT_EQ(drawn.scene.log().texts(), plain.scene.log().texts());
  EXPECT_EQ(drawn.sounds.asked(), plain.sounds.asked());
  // One extra draw by an effect would shift the drawn run's sequence, and the next numbers would
  // differ. The wide range makes a chance match very unlikely. It stands last because it advances
  // both sources.
  EXPECT_EQ(drawn.scene.random().range(0, 1 << 30), plain.scene.random().range(0, 1 << 30))
      << "the effects never draw from the game's random source";
}

TEST(RunEffects, EachEventShowsItsOwnEffectAndThenEverythingIsAtRest) {
  struct Case {
    const char* event;
    std::string template_name;
    float turn;
    bool knock;               // a small trap: flash, squash of the mother duck
    bool duckling_pops;       // the duckling placed is posed
    size_t objects_at_least;  // particles shown at the event
    bool shakes;
  };
  const Case cases[] = {
      {"a small trap knocks", "SmallTrapBarrel", 0.0f, true, false, 0, true},
      {"a duckling joins", "Duckling", 0.0f, false, true, 1, false},
      {"a lasting trap ends the run", "LastingTrapRocks", 90.0f, false, false, 20, true},
  };
  float knock_shake = 0.0f, lasting_shake = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    RunScene run(11, kDrawn);
    run.start_on_an_empty_river();
    // Taken before anything is placed, so it is the resting pose that the model must return to
    // exactly.
    const std::vector<glm::mat4> mother_before = model_of(run.duck());
    engine::ObjectRef placed = run.place_ahead(c.template_name, 3.0f, c.turn);
    // The placed object gets one frame before its pose and the object count are recorded, so
    // whatever it does on starting belongs to the baseline and not to the effect.
    run.scene.run_headless_frames(1);
    const std::vector<glm::mat4> placed_before = model_of(*placed);
    const size_t objects_before = run.scene.object_count();
    const size_t sounds_before = run.sounds.requests.size();
    // A new sound request marks the event for all three cases, which spares the test a separate
    // condition for each kind of object.
    ASSERT_TRUE(run.run_until([&] { return run.sounds.requests.size() > sounds_before; }));

    float shake = 0.0f;
    bool flashed = false, mother_posed = false, placed_posed = false;
    size_t spawned = 0;
    // The peak over eight frames, about 0.18 s, is kept because an effect may build up or fade
    // within them and a single frame could miss it.
    for (int frame = 0; frame < 8; ++frame) {
      run.scene.run_headless_frames(1);
      const engine::Camera& view = view_of(run);
      // Joins shift and roll into one number, so either alone counts as shaking. The roll is
      // scaled down: a roll of 2 adds 0.02.
      shake = std::max(shake, glm::length(view.view_offset) + std::abs(view.view_roll) * 0.01f);
      flashed |= flash_of(run).active_self() && flash_of(run).get_component<engine::Image>()->color.a > 0.2f;
      mother_posed |= model_of(run.duck()) != mother_before;
      placed_posed |= model_of(*placed) != placed_before;
      // The counts are unsigned, so this relies on no object vanishing during these frames. One
      // fewer than before would wrap round to a huge number.
      spawned = std::max(spawned, run.scene.object_count() - objects_before);
    }
    EXPECT_EQ(flashed, c.knock);
    EXPECT_EQ(mother_posed, c.knock) << "the knock squashes and wobbles the mother duck";
    EXPECT_EQ(placed_posed, c.duckling_pops) << "a joining duckling pops";
    EXPECT_GE(spawned, c.objects_at_least);
    // "At least 0" holds for any unsigned count, so the case that must show no particles needs
    // this exact check.
    if (c.objects_at_least == 0) {
      EXPECT_EQ(spawned, 0u);
    }
    EXPECT_EQ(shake > 0.0f, c.shakes);
    if (c.knock) knock_shake = shake;
    // The threshold of 20 singles out the lasting trap's row in the table. Its shake is compared
    // with the knock's after the loop, when both have been measured.
    if (c.objects_at_least >= 20) lasting_shake = shake;

    run.scene.run_headless_frames(kSettle);
    // Exact zero, not nearly zero: an effect has to put the view back, and a small remainder would
    // tilt or shift the picture for good.
    EXPECT_EQ(view_of(run).view_offset, glm::vec3(0.0f));
    EXPECT_EQ(view_of(run).view_roll, 0.0f);
    EXPECT_EQ(view_of(run).view_matrix(), undisplaced_view(run));
    EXPECT_FALSE(flash_of(run).active_self());
    EXPECT_EQ(model_of(run.duck()), mother_before) << "her model exactly as it was";
    EXPECT_EQ(model_of(*placed), placed_before);
    EXPECT_EQ(run.scene.object_count(), objects_before);
    EXPECT_EQ(effect<duckfeedback>(run).playing(), 0u);
  }
  EXPECT_GT(lasting_shake, 2.0f * knock_shake) << "a lasting trap shakes the view harder than a knock";
}

TEST(RunEffects, EffectsStandStillWhileTheGameIsPausedAndGoOnAfterResume) {
  RunScene run(11, kDrawn);
  run.start_on_an_empty_river();
  const std::vector<glm::mat4> mother_before = model_of(run.duck());
  run.place_ahead("SmallTrapBarrel", 3.0f);
  ASSERT_TRUE(run.run_until([&] { return run.haptics.light_impacts == 1; }));
  // A few frames in, the effects are under way but not over, which the two ASSERT_NE checks below
  // confirm.
  run.scene.run_headless_frames(3);
  run.pause->Pause();
  run.scene.run_headless_frames(1);
  const engine::Camera& view = view_of(run);
  // The offset is copied while view stays a live reference, so the later comparison sets the
  // paused value against the current one.
  const glm::vec3 offset = view.view_offset;
  const float alpha = flash_of(run).get_component<engine::Image>()->color.a;
  const std::vector<glm::mat4> mother_paused = model_of(run.duck());
  // Without these two checks the test would pass trivially if the effects had already ended before
  // the pause.
  ASSERT_NE(offset, glm::vec3(0.0f));
  ASSERT_NE(mother_paused, mother_before);

  // 90 frames are more than kSettle, so an effect that ignored the pause would have run to its end
  // by now and changed these values.
  run.scene.run_headless_frames(90);
  EXPECT_EQ(view.view_offset, offset);
  EXPECT_EQ(flash_of(run).get_component<engine::Image>()->color.a, alpha);
  EXPECT_EQ(model_of(run.duck()), mother_paused);

  run.pause->Resume();
  run.scene.run_headless_frames(kSettle);
  EXPECT_EQ(view.view_offset, glm::vec3(0.0f));
  EXPECT_FALSE(flash_of(run).active_self());
  EXPECT_EQ(model_of(run.duck()), mother_before);
}

std::string text_of(const engine::ObjectRef& label) { return label->get_component<engine::Text>()->text; }

TEST(RunEffects, TheFinishCountsBothBalancesUpToExactlyWhatWasPaid) {
  struct Case {
    const char* name;
    int ducklings;
    int leave_after_coins;  // the player goes back to the menu after this many coins; -1: stays
  };
  const Case cases[] = {
      {"no duckling", 0, -1},
      {"three ducklings", 3, -1},
      {"six ducklings", 6, -1},
      {"back to the menu after the second coin", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene run(11, kDrawn);
    // A balance other than zero shows that the pill counts on from the old amount: with three
    // ducklings it goes from 7 to 10, while the panel's amount ends on 3.
    run.hub->coins = 7;  // the balance before this level
    run.start_on_an_empty_river();
    place_ducklings_and_the_finish(run, c.ducklings);
    finishfeedback& celebration = effect<finishfeedback>(run);
    ASSERT_TRUE(run.run_until([&] { return run.hub->ClearlevelUI->active_self(); }));
    ASSERT_EQ(run.hub->duckcount, c.ducklings);
    EXPECT_TRUE(celebration.celebrating());
    EXPECT_GT(celebration.confetti_in_flight(), 0u);

    const std::string paid_amount = std::to_string(c.ducklings);
    const int64_t balance_after = 7 + c.ducklings;
    std::vector<int64_t> amounts, balances;
    bool short_while_coins_fly = false;
    const auto* burst = finish_line(run)->get_component<finishinglineattached>();
    // Both labels are read before each step, so the first sample is the frame on which the panel
    // appeared. Leaving early breaks before the step, so the last sample shows the counts at that
    // moment.
    for (int frame = 0; frame < 4 * 45; ++frame) {
      amounts.push_back(std::stoll(text_of(run.hub->ClearlevelUI_duckscountUI)));
      balances.push_back(std::stoll(text_of(celebration.coin_pill_text)));
      // Catches a pill that jumps to the final balance at once: at some frame coins must be in
      // flight while the pill still shows less than was paid.
      if (celebration.coins_in_flight() > 0 && balances.back() < balance_after) short_while_coins_fly = true;
      if (c.leave_after_coins >= 0 && burst->i == c.leave_after_coins) break;
      run.scene.run_headless_frames(1);
    }
    EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end())) << "the amounts only count up";
    EXPECT_TRUE(std::is_sorted(balances.begin(), balances.end()));
    EXPECT_GE(balances.front(), 7);
    if (c.ducklings > 0) {
      EXPECT_TRUE(short_while_coins_fly) << "the pill counts as the coins land";
    }

    if (c.leave_after_coins >= 0) {
      // Makes sure the player really left in the middle: with five ducklings the amount must still
      // be below 5, or the case would not test an interrupted count.
      EXPECT_LT(amounts.back(), c.ducklings) << "left while counting";
      run.hub->ClearLevelPanelToMainPanel();
      run.scene.run_headless_frames(2);
      EXPECT_FALSE(celebration.celebrating());
      EXPECT_FALSE(celebration.overlay->active_self());
    } else {
      EXPECT_EQ(celebration.coins_landed(), c.ducklings);
      EXPECT_EQ(balances.back(), balance_after);
    }
    // Holds for the interrupted case too: leaving at a partial count must still bring the label to
    // the full 5, and the balance below must include all five coins.
    EXPECT_EQ(text_of(run.hub->ClearlevelUI_duckscountUI), paid_amount) << "exactly what the game wrote";
    EXPECT_EQ(run.hub->coins, balance_after);
    EXPECT_EQ(celebration.coins_in_flight(), 0u);
    EXPECT_EQ(celebration.confetti_in_flight(), 0u);
    EXPECT_EQ(celebration.overlay->transform().child_count(), 1u) << "only the pill is left on the layer";
  }
}

}  // namespace
}  // namespace game
