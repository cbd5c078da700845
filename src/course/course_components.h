// Registers the course-generation components (spawner, river and bank segments) with the
// engine's component registry.
#pragma once

// Idempotent; called from register_game_components().
void register_course_components();
