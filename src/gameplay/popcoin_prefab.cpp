// The coin's self-removal.
#include "gameplay/popcoin_prefab.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace game {

void popcoin_prefab::SelfDestroy() { scene().destroy(object().ref()); }

}  // namespace game
