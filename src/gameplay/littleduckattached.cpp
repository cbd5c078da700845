// Joining the chain and following along the recorded path. Only the mother duck's first collider
// makes a waiting duckling join; after joining the duckling's target may be another duckling,
// but by then its own trigger is off, so it never joins twice.
#include "gameplay/littleduckattached.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/vector_math.h"
#include "engine/physics/collider.h"
#include "gameplay/feedback_events.h"
#include "gameplay/player.h"
#include "gameplay/sound_service.h"

namespace game {

void littleduckattached::on_trigger_enter(engine::Collider& other) {
  // Joined ducklings have their trigger off; the flag also guards a collider switched on again.
  if (follow) return;
  engine::GameObject* target = player.get();
  if (!target || &other != engine::first_collider(*target)) return;
  auto* chain = target->get_component<game::player>();
  if (!chain) return;  // the target before joining is always the mother duck, who carries the chain

  if (auto* trigger = object().get_component<engine::SphereCollider>()) trigger->set_enabled(false);
  scene().log().info("collide with player");
  chain->LittleDucks.push_back(object().ref());
  play_sound(scene(), engine::audio::SoundId::quack);
  send_feedback(scene(), {FeedbackKind::duckling_joined, object().ref(), player});
  const size_t length = chain->LittleDucks.size();
  if (length >= 2) player = chain->LittleDucks[length - 2];
  follow = true;
}

void littleduckattached::Littleduckbehavior() {
  engine::GameObject* target = player.get();
  if (!target) return;
  const glm::vec3 p = target->transform().position();
  transform().look_at(p);
  if (!follow) return;

  if (storedPositions.empty()) {
    scene().log().info("blank list");
    storedPositions.push_back(p);
    return;
  }

  // Signed differences: moving only backwards or only towards -x records nothing.
  const glm::vec3 last = storedPositions.back();
  if (!engine::nearly_equal(p, last)) {
    if (p.z - last.z > 0.02f)
      storedPositions.push_back(p);
    else if (p.x - last.x > 0.02f)
      storedPositions.push_back(p);
  }

  const glm::vec3 oldest = storedPositions.front();
  if (static_cast<int64_t>(storedPositions.size()) > followDistance && p.z - oldest.z > objectgap) {
    transform().set_position(oldest);
    storedPositions.pop_front();
  }
}

void littleduckattached::visit_fields(engine::FieldVisitor& v) {
  v.field("player", player);
  v.field("followDistance", followDistance);
  v.field("objectgap", objectgap);
  v.field("follow", follow);
}

}  // namespace game
