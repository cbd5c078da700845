// What the gameplay components' reports do in the hub, and what they read from it.
#include "game/hub_run_link.h"

#include "game/gamemanager.h"

namespace game {

void HubRunLink::finish_reached() { hub_.ClearLevel(); }
void HubRunLink::lasting_trap_hit() { hub_.GameOver(); }
int32_t HubRunLink::duckcount() const { return hub_.duckcount; }
int32_t HubRunLink::currentlevel() const { return hub_.currentlevel; }
engine::ObjectRef HubRunLink::mother_duck() const { return hub_.player; }

void gamemanager::on_created() { run_link_.register_for(object()); }

}  // namespace game
