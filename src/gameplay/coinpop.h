// The coin's pop: a short animation (grow with an overshoot, rise, fade) that ends by calling
// the coin's SelfDestroy operation, so popped coins never pile up under the placeholder. On a UI
// coin it drives the RectTransform and the Image; on a 3D coin the transform's scale and height.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace game {

class coinpop : public engine::Component {
 public:
  float duration = 0.7f;   // seconds from the pop to SelfDestroy
  float rise = 240.0f;     // how far the coin climbs: reference pixels on a UI coin, world units otherwise
  float overshoot = 1.3f;  // peak scale of the pop, reached after a quarter of the duration

  void start() override;
  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // The pop's scale and rise at a fraction t of the duration (0..1), for the look and for tests.
  float scale_at(float t) const;
  float rise_at(float t) const;
  float alpha_at(float t) const;

 private:
  void apply(float t);
  float elapsed_ = 0.0f;
  bool finished_ = false;
  glm::vec2 base_anchored_{0.0f};
  glm::vec2 base_size_{0.0f};
  glm::vec3 base_local_position_{0.0f};
  glm::vec3 base_local_scale_{1.0f};
  float base_alpha_ = 1.0f;
};

}  // namespace game
