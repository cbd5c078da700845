// `--dump-state`: one JSON object with the hub's profile mirrors, which of the objects the hub
// and the steering name are active in the scene (what a player can see), the ducks unlocked in
// the store, the leaderboard panel's rows ({"rank", "name", "value", "own"} each, in order), the
// mother duck's place, heading, chain and skin, and the game's debug log in order (its latest lines;
// "log_lines_dropped" counts the older ones it let go).
#pragma once

#include <nlohmann/json.hpp>

#include "engine/core/scene.h"

namespace app {

nlohmann::json game_state(const engine::Scene& scene);

}  // namespace app
