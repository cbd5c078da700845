// Fields the app reads through their kept addresses: the address is the component's own field
// (a later change shows at the next read), a missing name or another type has none, and a kept
// field read from another component reads that component's field, not the first one's.
#include <gtest/gtest.h>

#include "app/game/hub_view.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "game/game_components.h"
#include "gameplay/touchmanager.h"

namespace app {
namespace {

class KeptFields : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::register_engine_components();
    game::register_game_components();
    scene.log().set_echo_to_stderr(false);
  }
  game::touchmanager& steering(float width) {
    auto& made = scene.create_object("Steering")->add_component<game::touchmanager>();
    made.touchcontrolfield_width = width;
    return made;
  }
  engine::Scene scene;
};

TEST_F(KeptFields, TheAddressIsTheFieldItselfAndNoneForAMissingNameOrType) {
  game::touchmanager& first = steering(400.0f);
  EXPECT_EQ(field_address<float>(first, "touchcontrolfield_width"), &first.touchcontrolfield_width);
  EXPECT_EQ(field_address<engine::ObjectRef>(first, "player"), &first.player);
  EXPECT_EQ(field_address<float>(first, "no such field"), nullptr);
  EXPECT_EQ(field_address<float>(first, "player"), nullptr) << "a reference is not a float";
}

TEST_F(KeptFields, AKeptFieldFollowsChangesAndTheComponentItIsReadFrom) {
  game::touchmanager& first = steering(400.0f);
  game::touchmanager& second = steering(250.0f);
  KeptField<float> width("touchcontrolfield_width");
  EXPECT_FLOAT_EQ(width.read(first), 400.0f);
  first.touchcontrolfield_width = 320.0f;
  EXPECT_FLOAT_EQ(width.read(first), 320.0f);
  EXPECT_FLOAT_EQ(width.read(second), 250.0f);
  EXPECT_FLOAT_EQ(width.read(first), 320.0f);
  KeptField<float> missing("no such field");
  EXPECT_FLOAT_EQ(missing.read(first), 0.0f) << "a missing field reads as its type's default";
}

}  // namespace
}  // namespace app
