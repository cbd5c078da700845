// Lasting-trap contact: only the mother duck's first collider counts.
#include "gameplay/lastedtrapsattached.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "gameplay/run_hub.h"

namespace game {

void lastedtrapsattached::on_trigger_enter(engine::Collider& other) {
  engine::GameObject* duck = player.get();
  if (!duck || &other != engine::first_collider(*duck)) return;
  scene().log().info("collide with player");
  if (RunHub* hub = run_hub_of(gamemanager)) hub->lasting_trap_hit();
}

void lastedtrapsattached::visit_fields(engine::FieldVisitor& v) {
  v.field("player", player);
  v.field("gamemanager", gamemanager);
}

}  // namespace game
