// Registers the gameplay components (steering, mother duck, camera, ducklings, trap slots, traps,
// finish line, coin and the small decorations) with the engine's component registry.
#pragma once

namespace game {

// Idempotent; called from register_game_components().
void register_gameplay_components();

}  // namespace game
