// Finding a scene's object by name below a root, for tests that drive the game program in their
// own process and look at its scene.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace test {

// The first object named `name` below `root`, depth first; null when there is none.
inline engine::GameObject* descendant(engine::GameObject& root, const std::string& name) {
  for (engine::Transform* child : root.transform().children()) {
    if (child->object().name() == name) return &child->object();
    if (engine::GameObject* deeper = descendant(child->object(), name)) return deeper;
  }
  return nullptr;
}

}  // namespace test
