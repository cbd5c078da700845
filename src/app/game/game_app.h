// The game program: wires the engine, the platform services (backend client on the embedded
// or a hosted backend, device identifier, haptics, the simulated ad network) and the game's
// scene together, then runs frames in a window or headless until told to stop.
#pragma once

#include "app/game/game_options.h"

namespace app {

// Returns the process exit code.
int run_game(const GameOptions& options);

}  // namespace app
