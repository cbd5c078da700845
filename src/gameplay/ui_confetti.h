// Confetti over the screen: small coloured cards shot up from both sides of a UI layer, which
// flutter (their width or height swings, as a turning card would look) and drift down, then fade.
// Each piece is a copy of a UI template (a RectTransform and an Image) under the layer, moved by
// code on game time and destroyed when its life ends.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

#include "engine/core/field_visitor.h"
#include "engine/core/object_ref.h"

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace game {

class UiConfetti {
 public:
  // Shoots `count` pieces from the two sides of `layer` (a full-screen rect of `layer_size`
  // reference units), copies of `piece`.
  void burst(engine::Scene& scene, const engine::ObjectRef& piece, engine::GameObject& layer,
             glm::vec2 layer_size, int32_t count);
  void advance(engine::Scene& scene, float seconds);
  void clear(engine::Scene& scene);
  size_t size() const { return pieces_.size(); }

 private:
  struct Piece {
    engine::ObjectRef object;
    glm::vec2 position, velocity, size;
    engine::Color color;
    float flip, flip_speed, sway, fall_speed;
    bool flips_across;  // the width swings (else the height)
    float age = 0.0f, life = 1.0f;
  };
  void pose(Piece& piece) const;
  float random(float low, float high);

  std::vector<Piece> pieces_;
  glm::vec2 layer_size_{0.0f};
  uint32_t random_state_ = 0x2545f491u;  // the effects' own: the scene's random source is the game's
};

}  // namespace game
