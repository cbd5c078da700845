// Registration of the course-generation components under their scene names.
#include "course/course_components.h"

#include "course/environment_bank_prefab.h"
#include "course/environment_prefab_river.h"
#include "course/spawner.h"
#include "engine/core/component_registry.h"

namespace game {

void register_course_components() {
  auto& registry = engine::ComponentRegistry::instance();
  // The first name stands for all three: once "spawner" is found, a repeat call returns before any
  // add, so the components below need no check of their own.
  if (registry.find("spawner")) return;
  registry.add<spawner>("spawner");
  registry.add<environment_prefab_river>("environment_prefab_river");
  registry.add<environment_bank_prefab>("environment_bank_prefab");
}

}  // namespace game
