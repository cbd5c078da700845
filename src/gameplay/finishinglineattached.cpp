// Finish and coin burst. The burst is a repeating schedule (delay 0, every 0.2 s) that the
// per-frame check cancels as soon as i reaches the hub's duckcount; with an empty chain the check
// runs in the same frame, before the first call is due, so no coin pops.
#include "gameplay/finishinglineattached.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "gameplay/feedback_events.h"
#include "gameplay/run_hub.h"
#include "gameplay/sound_service.h"

namespace game {

void finishinglineattached::on_trigger_enter(engine::Collider& other) {
  engine::GameObject* duck = player.get();
  if (!duck || &other != engine::first_collider(*duck)) return;
  scene().log().info("collide with player");
  play_sound(scene(), engine::audio::SoundId::fanfare);
  RunHub* hub = run_hub_of(gamemanager);
  if (hub) hub->finish_reached();
  if (auto* box = duck->get_component<engine::BoxCollider>()) box->set_enabled(false);
  send_feedback(scene(), {FeedbackKind::finish, player, object().ref(), hub ? hub->duckcount() : 0});
  i = 0;
  scene().scheduler().schedule_repeating(*this, "Popcoin", 0.0, 0.2);
}

void finishinglineattached::update() {
  const RunHub* hub = run_hub_of(gamemanager);
  const int32_t ducklings = hub ? hub->duckcount() : 0;
  if (i >= ducklings) scene().scheduler().cancel(*this);
}

void finishinglineattached::Popcoin() {
  // Counted even when the scene lacks the coin or its placeholder, so the burst still ends.
  ++i;
  play_sound(scene(), engine::audio::SoundId::coin);
  send_feedback(scene(), {FeedbackKind::coin_popped, player, object().ref(), i});
  engine::GameObject* place = popcoin_placeholder.get();
  if (!place) return;
  engine::ObjectRef coin = scene().instantiate(clearlevelpanel_popcoin_prefab, place->transform().position(),
                                               engine::quat_identity());
  if (coin) coin->transform().set_parent(&place->transform(), true);
}

void finishinglineattached::visit_fields(engine::FieldVisitor& v) {
  v.field("player", player);
  v.field("gamemanager", gamemanager);
  v.field("clearlevelpanel_popcoin_prefab", clearlevelpanel_popcoin_prefab);
  v.field("popcoin_placeholder", popcoin_placeholder);
  v.field("i", i);
}

}  // namespace game
