// The "offline — saving…" marker: shown while a write waits and is being retried, or has waited
// about a second; hidden as soon as nothing waits; never shown for reads alone. Also that the
// game's own scene has the marker, hidden at start, with its exact text.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/scene_io/scene_loader.h"
#include "engine/ui/text.h"
#include "game/saving_marker.h"
#include "hub_fixture.h"

namespace game {

namespace {

// 45 headless frames make one second of frame time.
constexpr int kFramesPerSecond = 45;

class SavingMarker : public HubFixture {
 protected:
  void SetUp() override {
    engine::ObjectRef holder = scene.create_object("SavingMarker", canvas);
    pill = scene.create_object("Pill", holder);
    pill->set_active(false);
    holder->add_component<saving_marker>().marker = pill;
    start_game();
    log_in();
  }
  // Answers every write still waiting, as the backend does when it is back.
  void answer_every_write() {
    for (size_t index : backend.pending("currency/add"))
      backend.succeed(index, platform::CurrencyResult{"CO", 0});
  }

  engine::ObjectRef pill;
};

TEST_F(SavingMarker, ShowsWhileAWriteIsRetriedAndHidesOnceItIsAnswered) {
  hub().GrantCurrency("CO", 5);
  backend.set_retrying(true);
  run_frames(1);
  EXPECT_TRUE(shown(pill)) << "a retried write shows the marker at once";
  run_frames(3 * kFramesPerSecond);
  EXPECT_TRUE(shown(pill)) << "and it stays while the write waits";

  answer_every_write();
  run_frames(1);
  EXPECT_FALSE(shown(pill));
  backend.set_retrying(false);

  // The next write waits afresh: not shown before its second is up.
  hub().GrantCurrency("CO", 1);
  run_frames(kFramesPerSecond - 5);
  EXPECT_FALSE(shown(pill));
}

TEST_F(SavingMarker, ShowsForASlowWriteAfterAboutASecond) {
  hub().GrantCurrency("CO", 5);
  run_frames(kFramesPerSecond - 5);
  EXPECT_FALSE(shown(pill)) << "a write answered within the second shows nothing";
  run_frames(10);
  EXPECT_TRUE(shown(pill));
  // A second write behind the first keeps it up until both are answered.
  hub().GrantCurrency("CO", 2);
  backend.succeed(backend.pending("currency/add").front(), platform::CurrencyResult{"CO", 5});
  run_frames(1);
  EXPECT_TRUE(shown(pill));
  answer_every_write();
  run_frames(1);
  EXPECT_FALSE(shown(pill));
}

TEST_F(SavingMarker, ReadsAloneNeverShowIt) {
  ASSERT_FALSE(backend.pending("inventory").empty()) << "the profile reads wait unanswered";
  backend.set_retrying(true);
  run_frames(3 * kFramesPerSecond);
  EXPECT_FALSE(shown(pill));
}

TEST(SavingMarkerScene, TheGameSceneHasItHiddenWithItsText) {
  game_test::FakeServiceScene services(7);
  const auto loaded =
      engine::load_scene_file(services.scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/main.json");
  ASSERT_TRUE(loaded) << loaded.error().text();
  engine::ObjectRef holder = services.scene.find("SavingMarker");
  ASSERT_TRUE(holder);
  auto* marker = holder->get_component<saving_marker>();
  ASSERT_NE(marker, nullptr);
  ASSERT_TRUE(marker->marker);
  EXPECT_FALSE(marker->marker->active_self());
  const auto& children = marker->marker->transform().children();
  ASSERT_EQ(children.size(), 1u);
  const auto* text = children.front()->object().get_component<engine::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "offline — saving…");
}

}  // namespace

}  // namespace game
