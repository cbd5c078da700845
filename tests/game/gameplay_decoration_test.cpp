// The small decorations: a steady spin whatever the frame rate, the one-second hide, and the
// coin's pop that ends by removing the coin.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/math/rotation.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_components.h"
#include "game/game_components.h"
#include "gameplay/coinpop.h"
#include "gameplay/popcoin_prefab.h"
#include "gameplay/rotate.h"
#include "gameplay/selfdestroy.h"

namespace game {

namespace {

// Fixture with one scene for the selfdestroy test. The rotate and coin tests build a fresh scene
// for each case instead, so no clock time or objects carry over between cases.
class Decoration : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the registration calls repeat within one process and
  // have to tolerate that.
  void SetUp() override {
    engine::register_engine_components();
    engine::register_ui_components();
    register_game_components();
    scene.log().set_echo_to_stderr(false);
  }
  engine::Scene scene;
};

TEST_F(Decoration, RotateTurnsFortyDegreesPerSecondAtAnyFrameRate) {
  for (float fps : {45.0f, 30.0f, 60.0f, 144.0f}) {
    SCOPED_TRACE(fps);
    engine::Scene local;
    engine::ObjectRef spinner = local.create_object("Spinner");
    // Lying on its side, the spinner's own +y is no longer the world's +y, so a spin about the
    // world's vertical would fail the axis check below.
    spinner->transform().set_rotation(engine::quat_from_euler({0.0f, 0.0f, 90.0f}));  // on its side
    spinner->add_component<rotate>();
    local.run_frame(1.0f / fps);  // starts; the first frame turns it too
    const glm::quat begin = spinner->transform().rotation();
    // Each listed rate gives a whole number of frames, 90 at 45 fps and 288 at 144 fps, so the
    // loop covers two seconds.
    const int frames = static_cast<int>(fps * 2.0f);  // two seconds
    for (int n = 0; n < frames; ++n) local.run_frame(1.0f / fps);
    // About its own vertical axis: the local +y stays put while the rest turns 80 degrees.
    const glm::quat turn = glm::inverse(begin) * spinner->transform().rotation();
    // Two seconds at 40 degrees is 80, well under 180, so neither the angle nor the sign of the
    // axis is ambiguous.
    EXPECT_NEAR(glm::degrees(glm::angle(turn)), 80.0f, 0.05f);
    const glm::vec3 axis = glm::axis(turn);
    EXPECT_NEAR(axis.y, 1.0f, 1e-3f) << "positive sense about its own +y";
  }
}

TEST_F(Decoration, SelfdestroyHidesOnceAfterOneSecond) {
  engine::ObjectRef object = scene.create_object("Banner");
  object->add_component<selfdestroy>();
  scene.run_headless_frames(1);
  const double started = scene.clock().time();
  while (object->active_self()) {
    scene.run_headless_frames(1);
    ASSERT_LT(scene.clock().time(), 3.0);
  }
  // The tiny slack absorbs rounding in the summed clock. The upper bound allows one frame of 1/45
  // s, because the hide can only be seen at a frame's end.
  EXPECT_GE(scene.clock().time() - started, 1.0 - 1e-9);
  EXPECT_LT(scene.clock().time() - started, 1.0 + 1.0 / 45.0);
  EXPECT_TRUE(object) << "hidden, not destroyed";
  object->set_active(true);
  // 120 frames are about 2.7 s, so a second one-second countdown would have hidden it again by
  // now.
  scene.run_headless_frames(120);
  EXPECT_TRUE(object->active_self()) << "it starts only once, so it stays visible";
}

TEST_F(Decoration, CoinPopEndsBySelfDestroying) {
  struct Case {
    const char* what;
    bool ui;
  };
  for (const Case& c : {Case{"UI coin", true}, Case{"3D coin", false}}) {
    SCOPED_TRACE(c.what);
    engine::Scene local;
    engine::ObjectRef coin = local.create_object("Coin");
    if (c.ui) {
      coin->add_component<engine::RectTransform>().size_delta = {100.0f, 100.0f};
      coin->add_component<engine::Image>();
    }
    coin->add_component<popcoin_prefab>();
    auto& pop = coin->add_component<coinpop>();
    pop.duration = 0.5f;
    local.run_headless_frames(1);
    float biggest = 0.0f;
    const double began = local.clock().time();
    double gone = -1.0;
    // The 60 frames, about 1.3 s, bound the wait at more than twice the duration. The size is read
    // before each step, so a removed coin is never dereferenced.
    for (int n = 0; n < 60 && gone < 0; ++n) {
      // The UI coin is measured by its size against the 100 it started with, so a width of 130
      // counts as 1.3, comparable with the 3D coin's scale.
      if (c.ui)
        biggest = std::max(biggest, coin->get_component<engine::RectTransform>()->size_delta.x / 100.0f);
      else
        biggest = std::max(biggest, coin->transform().local_scale().x);
      local.run_headless_frames(1);
      if (!coin) gone = local.clock().time();
    }
    ASSERT_GE(gone, 0.0) << "the coin removed itself";
    EXPECT_NEAR(gone - began, 0.5, 2.0 / 45.0);
    EXPECT_GT(biggest, 1.1f) << "the pop overshoots";
  }
}

// The curves take the elapsed fraction, 0 to 1, and are checked on a bare component without a
// scene or clock.
TEST(CoinPopCurve, GrowsOvershootsSettlesRisesAndFades) {
  coinpop pop;
  EXPECT_LT(pop.scale_at(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(pop.scale_at(0.25f), pop.overshoot);
  EXPECT_FLOAT_EQ(pop.scale_at(0.8f), 1.0f);
  EXPECT_FLOAT_EQ(pop.rise_at(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(pop.rise_at(1.0f), pop.rise);
  EXPECT_FLOAT_EQ(pop.alpha_at(0.3f), 1.0f);
  EXPECT_FLOAT_EQ(pop.alpha_at(1.0f), 0.0f);
  for (float t = 0.0f; t < 1.0f; t += 0.05f) EXPECT_LE(pop.rise_at(t), pop.rise_at(t + 0.05f)) << t;
}

}  // namespace

}  // namespace game
