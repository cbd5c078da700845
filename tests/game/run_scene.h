// The game's own scene file on the unit-test services (recording sounds and haptics, preferences
// in memory), for the tests of a run's feel: a run started from the menu with or without its
// course, and objects from the scene's templates placed right in front of the mother duck.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "engine/scene_io/scene_loader.h"
#include "game/gamemanager.h"
#include "gameplay/lastedtrapsattached.h"
#include "gameplay/littleduckattached.h"
#include "gameplay/pausemenu.h"
#include "gameplay/smalltrapattached.h"
#include "support/game/fake_services.h"

namespace game_test {

inline engine::GameObject* descendant(engine::GameObject& root, const std::string& name) {
  for (engine::Transform* child : root.transform().children()) {
    if (child->object().name() == name) return &child->object();
    if (engine::GameObject* deeper = descendant(child->object(), name)) return deeper;
  }
  return nullptr;
}

struct RunScene : FakeServiceScene {
  // drawn: the scene gets a renderer, as a window gives it (it never draws here), so that the
  // effects that show a run's events are on.
  explicit RunScene(uint64_t seed = 11, bool drawn = false) : FakeServiceScene(seed) {
    if (drawn) scene.add_system(std::make_unique<engine::Renderer>(scene));
    const auto loaded =
        engine::load_scene_file(scene, std::string(DUCKTRAIL_SOURCE_DIR) + "/assets/scenes/main.json");
    EXPECT_TRUE(loaded) << loaded.error().text();
    scene.run_headless_frames(1);
    hub = scene.find("GameManager")->get_component<game::gamemanager>();
    pause = scene.find("PauseMenu")->get_component<game::pausemenu>();
  }

  engine::GameObject& pause_button() const { return *pause->pausebutton; }
  engine::GameObject& pause_panel() const { return *pause->pausepanel_UI; }
  engine::GameObject& duck() const { return *hub->player; }

  // Starts a run and steers: a drag to the right, lifted, then a few frames of swimming.
  void start_and_steer() {
    hub->Pressstart();
    scene.run_headless_frames(2);
    scene.input().press(0, {270, 300});
    scene.run_headless_frames(1);
    scene.input().move(0, {330, 300});
    scene.run_headless_frames(2);
    scene.input().release(0, {330, 300});
    scene.run_headless_frames(20);
  }

  // Starts a run on an empty river: the course laid out for it is taken away, and then what its
  // slots placed as they started in that frame.
  void start_on_an_empty_river() {
    hub->Pressstart();
    auto& course = hub->spawner->get_component<game::spawner>()->allprefabs;
    for (int pass = 0; pass < 2; ++pass) {
      for (const engine::ObjectRef& piece : course)
        if (piece) scene.destroy(piece);
      course.clear();
      scene.run_headless_frames(1);
    }
  }

  // A copy of the scene's template `name` whose trigger volume stands `ahead` units in front of
  // the duck (wherever the template's own origin lies), turned by `turn` degrees about +y, wired
  // to the duck (and the hub) as a trap slot would.
  engine::ObjectRef place_ahead(const std::string& name, float ahead, float turn = 0.0f) {
    engine::ObjectRef original;
    for (const engine::ObjectRef& root : scene.root_templates())
      if (root->name() == name) original = root;
    EXPECT_TRUE(original) << "no template " << name;
    if (!original) return {};
    const glm::quat rotation = engine::quat_from_euler({0.0f, turn, 0.0f});
    const engine::Collider* volume = engine::first_collider(*original);
    const glm::vec3 centre =
        volume ? rotation * (volume->center * glm::vec3(1.0f, 0.0f, 1.0f)) : glm::vec3(0.0f);
    const glm::vec3 where = duck().transform().position() + glm::vec3(0.0f, 0.0f, ahead) - centre;
    engine::ObjectRef copy = scene.instantiate(original, where, rotation);
    if (auto* duckling = copy->get_component<game::littleduckattached>()) duckling->player = hub->player;
    if (auto* small = copy->get_component<game::smalltrapattached>()) small->player = hub->player;
    if (auto* lasting = copy->get_component<game::lastedtrapsattached>()) {
      lasting->player = hub->player;
      lasting->gamemanager = hub->object().ref();
    }
    return copy;
  }

  // Runs frames until `done` holds (at most `limit`); false if it never did.
  template <class Done>
  bool run_until(Done done, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      scene.run_headless_frames(1);
    }
    return done();
  }

  game::gamemanager* hub = nullptr;
  game::pausemenu* pause = nullptr;
};

}  // namespace game_test
