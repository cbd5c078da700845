// Small-trap contact: only the mother duck's first collider counts; haptics come from the
// platform service (absent in a bare scene, in which case only the log line is written), the
// bonk from the sound service.
#include "gameplay/smalltrapattached.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "gameplay/feedback_events.h"
#include "gameplay/sound_service.h"
#include "platform/haptics/haptics.h"

namespace game {

void smalltrapattached::on_trigger_enter(engine::Collider& other) {
  engine::GameObject* duck = player.get();
  if (!duck || &other != engine::first_collider(*duck)) return;
  scene().log().info("handheld: vibrate");
  if (auto* haptics = scene().services().get<platform::Haptics>()) haptics->light_impact();
  play_sound(scene(), engine::audio::SoundId::bonk);
  send_feedback(scene(), {FeedbackKind::knock, player, object().ref()});
}

void smalltrapattached::blank() {
  if (auto* haptics = scene().services().get<platform::Haptics>()) haptics->vibrate();
}

void smalltrapattached::visit_fields(engine::FieldVisitor& v) { v.field("player", player); }

}  // namespace game
