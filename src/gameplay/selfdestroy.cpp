// One-shot hide, one second after start, through the engine's scheduler.
#include "gameplay/selfdestroy.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace game {

void selfdestroy::start() { scene().scheduler().schedule_once(*this, "DestroySelf", 1.0); }

void selfdestroy::DestroySelf() { object().set_active(false); }

}  // namespace game
