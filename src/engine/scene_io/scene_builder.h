// Carries out a checked scene plan: creates the objects (templates and world objects, in file
// order), adds their components with their fields, then lets every new component attach to its
// subsystem (on_created) once the whole tree and all references are in place. Cannot fail.
#pragma once

#include "engine/scene_io/scene_plan.h"

namespace engine {

class Scene;

class SceneBuilder {
 public:
  static void build(Scene& scene, ScenePlan& plan);
};

}  // namespace engine
