// Registers the course-generation components (spawner, river and bank segments) with the
// engine's component registry.
#pragma once

namespace game {

// Idempotent; called from register_game_components().
void register_course_components();

}  // namespace game
