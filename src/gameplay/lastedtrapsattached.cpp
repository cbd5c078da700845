// Lasting-trap contact: only the mother duck's first collider counts. The trap's text goes to the
// game-over panel's message before the hub brings the panel up.
#include "gameplay/lastedtrapsattached.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "gameplay/feedback_events.h"
#include "gameplay/gameovermessage.h"
#include "gameplay/run_hub.h"
#include "gameplay/sound_service.h"

namespace game {

void lastedtrapsattached::on_trigger_enter(engine::Collider& other) {
  engine::GameObject* duck = player.get();
  if (!duck || &other != engine::first_collider(*duck)) return;
  scene().log().info("collide with player");
  if (!gameover_text.empty())
    if (gameovermessage* message = gameovermessage::of(scene())) message->show(gameover_text);
  play_sound(scene(), engine::audio::SoundId::splash);
  if (RunHub* hub = run_hub_of(gamemanager)) hub->lasting_trap_hit();
  send_feedback(scene(), {FeedbackKind::lasting_trap, player, object().ref()});
}

void lastedtrapsattached::visit_fields(engine::FieldVisitor& v) {
  v.field("player", player);
  v.field("gamemanager", gamemanager);
  v.field("gameover_text", gameover_text);
}

}  // namespace game
