// Activity through parents, adding components and calling operations by name.
#include "engine/core/game_object.h"

#include <cassert>

#include "engine/core/scene.h"

namespace engine {

void GameObject::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  // Under an inactive parent, activating a child changes only its own flag; the scene hears of it
  // once the parent becomes active.
  refresh_active_in_hierarchy();
}

void GameObject::refresh_active_in_hierarchy() {
  Transform* parent = transform_.parent();
  // Reads the parent's cached result, not the whole chain, so a parent must be updated before its
  // children.
  const bool now = active_self_ && (parent == nullptr || parent->object().active_in_hierarchy());
  if (now != active_in_hierarchy_) {
    active_in_hierarchy_ = now;
    scene_.object_activity_changed(*this);
  }
  for (Transform* child : transform_.children()) child->object().refresh_active_in_hierarchy();
}

Component& GameObject::add_component(const ComponentType& type) {
  Component& added = add_component_internal(type);
  added.on_created();
  return added;
}

Component& GameObject::add_component_internal(const ComponentType& type) {
  std::unique_ptr<Component> component = type.create();
  // These are filled in before registration, because the scene receives the component there and
  // may read them.
  component->object_ = this;
  component->type_ = &type;
  component->creation_order_ = scene_.next_creation_order();
  // Taken before the move empties the pointer; the component itself stays put when the list grows.
  Component& added = *component;
  components_.push_back(std::move(component));
  scene_.register_component(added);
  return added;
}

bool GameObject::call_operation(std::string_view operation) {
  for (auto& component : components_) {
    if (auto* op = component->type().find_operation(operation)) {
      (*op)(*component);
      // Leaving at once means the loop never resumes over a list that the operation may have
      // changed by adding a component.
      return true;
    }
  }
  return false;
}

}  // namespace engine
