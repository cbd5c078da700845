// Trauma-style shake: a kick raises the strength, which falls off linearly; the displacement is
// the square of the strength times a sum of sines at unrelated frequencies (smooth, never
// periodic-looking, and the same in every run).
#include "gameplay/viewshake.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"

namespace game {
namespace {

// The weights 0.6 and 0.4 add up to 1, so the result stays within -1 to 1 and max_offset and
// max_roll are true limits.
float wave(float seconds, float frequency, float phase) {
  return 0.6f * std::sin(frequency * seconds + phase) +
         0.4f * std::sin(1.73f * frequency * seconds + 2.1f * phase);
}

}  // namespace

glm::vec3 viewshake::shake_at(float trauma, float seconds) const {
  const float amount = std::clamp(trauma, 0.0f, 1.0f);
  // Squaring makes weak shakes much weaker: a strength of 0.55 gives about 0.30 of the full
  // displacement.
  const float strength = amount * amount;
  return {max_offset * strength * wave(seconds, 47.0f, 0.3f),
          max_offset * strength * wave(seconds, 53.0f, 1.9f),
          max_roll * strength * wave(seconds, 31.0f, 4.2f)};
}

void viewshake::on_feedback(const FeedbackEvent& event) {
  float kick = 0.0f;
  if (event.kind == FeedbackKind::knock) kick = knock_trauma;
  if (event.kind == FeedbackKind::lasting_trap) kick = lasting_trauma;
  if (kick <= 0.0f) return;
  // The clock restarts only from rest; a kick during a shake continues the same waves, so their
  // phase doesn't jump.
  if (trauma_ <= 0.0f) elapsed_ = 0.0f;
  // The stronger value wins rather than the sum, so repeated knocks don't build up and a weak one
  // never lowers a strong shake.
  trauma_ = std::max(trauma_, std::min(kick, 1.0f));
}

void viewshake::update() {
  if (trauma_ <= 0.0f) return;
  const float dt = scene().clock().delta_time();
  elapsed_ += dt;
  trauma_ = std::max(0.0f, trauma_ - recovery * dt);
  // The frame that reaches zero writes an exact zero, because later updates return early and would
  // leave the last offset in place.
  apply(trauma_ > 0.0f ? shake_at(trauma_, elapsed_) : glm::vec3(0.0f));
}

void viewshake::apply(glm::vec3 shake) {
  engine::GameObject* object = camera.get();
  auto* view = object ? object->get_component<engine::Camera>() : nullptr;
  if (!view) return;
  view->view_offset = {shake.x, shake.y, 0.0f};
  view->view_roll = shake.z;
}

void viewshake::on_destroy() {
  // Destroyed in mid-shake, it has no later update to bring the view back to rest.
  if (trauma_ > 0.0f) apply(glm::vec3(0.0f));
  FeedbackEffect::on_destroy();
}

void viewshake::visit_fields(engine::FieldVisitor& v) {
  v.field("camera", camera);
  v.field("knock_trauma", knock_trauma);
  v.field("lasting_trauma", lasting_trauma);
  v.field("recovery", recovery);
  v.field("max_offset", max_offset);
  v.field("max_roll", max_roll);
}

}  // namespace game
