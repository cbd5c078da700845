// Coin pop animation on the frame clock; calls "SelfDestroy" on the coin's object once at the end.
#include "gameplay/coinpop.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace game {

// Two linear ramps, then rest. With overshoot 1.3 the scale is 0.3 at t = 0, 0.8 at 0.125, 1.3 at
// 0.25, 1.15 at 0.35 and 1 from 0.45 on.
float coinpop::scale_at(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  if (t < 0.25f) return 0.3f + (overshoot - 0.3f) * (t / 0.25f);
  if (t < 0.45f) return overshoot + (1.0f - overshoot) * ((t - 0.25f) / 0.2f);
  return 1.0f;
}

float coinpop::rise_at(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  // With rise 240, half the time already gives 240 * 0.75 = 180.
  return rise * (1.0f - (1.0f - t) * (1.0f - t));  // eases out
}

float coinpop::alpha_at(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  // Opaque until 0.6, then linear to zero: 0.8 gives 0.5.
  return t < 0.6f ? 1.0f : (1.0f - t) / 0.4f;
}

void coinpop::start() {
  if (auto* rect = object().get_component<engine::RectTransform>()) {
    // apply() computes each frame from these starting values, so scale and height do not
    // accumulate.
    base_anchored_ = rect->anchored_position;
    base_size_ = rect->size_delta;
  }
  if (auto* image = object().get_component<engine::Image>()) base_alpha_ = image->color.a;
  base_local_position_ = transform().local_position();
  base_local_scale_ = transform().local_scale();
  // Puts the coin at its small first pose right away instead of leaving it at full size until the
  // first update.
  apply(0.0f);
}

void coinpop::update() {
  if (finished_) return;
  elapsed_ += scene().clock().delta_time();
  // A zero or negative duration ends the pop on the first update and avoids the division.
  const float t = duration > 0.0f ? elapsed_ / duration : 1.0f;
  apply(t);
  if (t >= 1.0f) {
    // Set before the call, so no later update can call the operation again.
    finished_ = true;
    object().call_operation("SelfDestroy");
  }
}

void coinpop::apply(float t) {
  const float scale = scale_at(t);
  const float up = rise_at(t);
  // A RectTransform selects the UI path; the other path moves and scales but does not fade.
  if (auto* rect = object().get_component<engine::RectTransform>()) {
    rect->anchored_position = base_anchored_ + glm::vec2(0.0f, up);
    rect->size_delta = base_size_ * scale;
    if (auto* image = object().get_component<engine::Image>()) image->color.a = base_alpha_ * alpha_at(t);
    return;
  }
  transform().set_local_position(base_local_position_ + glm::vec3(0.0f, up, 0.0f));
  transform().set_local_scale(base_local_scale_ * scale);
}

void coinpop::visit_fields(engine::FieldVisitor& v) {
  v.field("duration", duration);
  v.field("rise", rise);
  v.field("overshoot", overshoot);
}

}  // namespace game
