// The game's own scene file over the unit-test services, with a returning player who has cleared
// a chosen number of levels: the login and the profile load are answered through the fake
// backend (player level 1, "LA" the levels cleared), so the start button lays out the course
// that player meets. The scene's random source takes the seed, so a seed is a course.
#pragma once

#include <cstdint>
#include <vector>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/object_ref.h"
#include "game/gamemanager.h"
#include "support/game/fake_services.h"

namespace game_test {

class RealSceneRun : public FakeServiceScene {
 public:
  // Loads assets/scenes/main.json and answers the login and the profile load. A failed load is
  // a test failure (reported here); the run then has no hub.
  RealSceneRun(uint64_t seed, int32_t levels_cleared);

  game::gamemanager* hub() const { return hub_; }
  engine::ObjectRef mother_duck() const { return hub_ ? hub_->player : engine::ObjectRef{}; }

  // Presses the start button's operation and runs one frame, so the new course's slots have
  // placed their content.
  void press_start();
  // The objects of the current course that carry a component of type T, active ones only.
  template <class T>
  std::vector<engine::ObjectRef> course_objects_with() const;

  enum class Outcome { cleared, game_over, still_swimming };
  // Runs frames until the clear-level or the game-over panel shows, at most `max_frames`.
  Outcome swim(int max_frames = 45 * 90);

 private:
  game::gamemanager* hub_ = nullptr;
};

template <class T>
std::vector<engine::ObjectRef> RealSceneRun::course_objects_with() const {
  std::vector<engine::ObjectRef> found;
  if (!hub_ || !hub_->spawner) return found;
  for (const engine::ObjectRef& piece : hub_->spawner->get_component<game::spawner>()->allprefabs)
    if (piece && piece->active_in_hierarchy() && piece->get_component<T>()) found.push_back(piece);
  return found;
}

}  // namespace game_test
