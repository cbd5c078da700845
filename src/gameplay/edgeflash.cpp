// The knock's flash: the image's alpha follows the envelope; the object is active only while it
// shows, so the UI draws nothing for it the rest of the time.
#include "gameplay/edgeflash.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/image.h"

namespace game {

float edgeflash::alpha_at(float seconds) const {
  if (seconds < 0.0f || seconds >= rise_seconds + fade_seconds) return 0.0f;
  if (seconds < rise_seconds) return peak_alpha * seconds / rise_seconds;
  const float fade = 1.0f - (seconds - rise_seconds) / fade_seconds;
  return peak_alpha * fade * fade;
}

void edgeflash::on_feedback(const FeedbackEvent& event) {
  if (event.kind != FeedbackKind::knock) return;
  elapsed_ = 0.0f;
  showing_ = true;
  show(alpha_at(0.0f));
}

void edgeflash::update() {
  if (!showing_) return;
  elapsed_ += scene().clock().delta_time();
  showing_ = elapsed_ < rise_seconds + fade_seconds;
  show(alpha_at(elapsed_));
}

void edgeflash::show(float alpha) {
  engine::GameObject* object = flash.get();
  if (!object) return;
  if (auto* image = object->get_component<engine::Image>()) image->color.a = alpha;
  if (object->active_self() != showing_) object->set_active(showing_);
}

void edgeflash::visit_fields(engine::FieldVisitor& v) {
  v.field("flash", flash);
  v.field("peak_alpha", peak_alpha);
  v.field("rise_seconds", rise_seconds);
  v.field("fade_seconds", fade_seconds);
}

}  // namespace game
