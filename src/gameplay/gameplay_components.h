// Registers the gameplay components (steering, mother duck, camera, ducklings, trap slots, traps,
// finish line, coin, the small decorations and the effects that show a run's events) with the engine's
// component registry.
#pragma once

namespace game {

// Idempotent; called from register_game_components().
void register_gameplay_components();

}  // namespace game
