// Registration of all of the game's components with the engine's component registry.
#pragma once

namespace game {

// Registers "gamemanager" with its operations, then the course, gameplay and ad components.
// Idempotent; the app and tests call it before loading a scene.
void register_game_components();

}  // namespace game
