// Short-lived 3D particles (splash droplets, ripples on the water): copies of a template that
// carries only meshes, moved by code on game time (never by physics: no body, no collider) and
// destroyed when their life ends, so a run leaves none behind.
#pragma once

#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/object_ref.h"

namespace engine {
class Scene;
}  // namespace engine

namespace game {

class MeshParticles {
 public:
  struct Launch {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float gravity = 0.0f;  // downward acceleration, world units per second squared
    float life = 1.0f;     // seconds
    glm::vec3 start_scale{1.0f};
    glm::vec3 end_scale{1.0f};  // reached at the end of the life, easing out
    float start_alpha = 1.0f;   // of the renderers' tint; below 1 they draw see-through
    float end_alpha = 1.0f;
    float floor = -1e9f;  // a falling particle below this height ends at once
  };

  // A copy of `original` (a template) with this launch. False when the copy failed.
  bool spawn(engine::Scene& scene, const engine::ObjectRef& original, const Launch& launch);
  // Moves every particle by `seconds` and destroys those whose life is over.
  void advance(engine::Scene& scene, float seconds);
  // Destroys every particle now.
  void clear(engine::Scene& scene);
  size_t size() const { return particles_.size(); }

 private:
  struct Particle {
    engine::ObjectRef object;
    Launch launch;
    glm::vec3 position;
    glm::vec3 velocity;
    float age = 0.0f;
  };
  static void pose(const Particle& particle);
  std::vector<Particle> particles_;
};

}  // namespace game
