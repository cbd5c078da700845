// A UI component of an object found by its registered type rather than by dynamic_cast. The UI
// walks run every frame over every element, and a failed dynamic_cast compares type names
// character by character; the UI types have no subclasses, so the registered type says it all.
#pragma once

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"

namespace engine {

template <class T>
T* ui_component_of(const GameObject& object) {
  static const ComponentType* registered = nullptr;
  if (!registered) registered = ComponentRegistry::instance().find_type<T>();
  if (!registered) return object.get_component<T>();  // not registered yet: the slow way
  for (const auto& component : object.components())
    if (&component->type() == registered) return static_cast<T*>(component.get());
  return nullptr;
}

}  // namespace engine
