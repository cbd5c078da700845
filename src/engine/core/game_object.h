// A scene object: a name, an active flag, a transform and an ordered list of components.
// Objects are owned by their Scene; refer to them with ObjectRef across frames.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"
#include "engine/core/transform.h"

namespace engine {

class GameObject {
 public:
  GameObject(Scene& scene, std::string name) : scene_(scene), name_(std::move(name)), transform_(*this) {}

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // Own flag only.
  bool active_self() const { return active_self_; }
  // Active with all its parents: only then do its components run, render or collide.
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene& scene() const { return scene_; }
  ObjectRef ref() const { return self_; }
  // A template object lives outside the world: it never runs, renders or collides, and is
  // only copied by Scene::instantiate.
  bool is_template() const { return is_template_; }
  // Marked for destruction at the end of this frame.
  bool is_being_destroyed() const { return being_destroyed_; }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // The first component of type T (or derived from it), or nullptr. The answer per component
  // type is kept by the type, so this walk costs no dynamic_cast once each type was asked once.
  template <class T>
  T* get_component() const;
  template <class T>
  std::vector<T*> get_components() const;
  // Adds a component of a registered type; it starts at a later frame step 3.
  template <class T>
  T& add_component();
  Component& add_component(const struct ComponentType& type);

  // Calls the named operation on the first component whose type offers it. False when none does.
  bool call_operation(std::string_view operation);

 private:
  friend class Scene;
  friend class Transform;
  friend class SceneBuilder;  // scene loading adds components before on_created, like template copies
  void refresh_active_in_hierarchy();
  // Adds without calling on_created: scene loading and template copies set the fields first.
  Component& add_component_internal(const ComponentType& type);

  Scene& scene_;
  std::string name_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  ObjectRef self_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool is_template_ = false;
  bool being_destroyed_ = false;
};

}  // namespace engine

#include "engine/core/component_registry.h"

namespace engine {
template <class T>
T* GameObject::get_component() const {
  if constexpr (!std::is_base_of_v<Component, T>) {  // an interface beside Component
    for (auto& component : components_)
      if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
  } else {
    for (auto& component : components_)
      if (component->type().template is_a<T>(*component)) return static_cast<T*>(component.get());
  }
  return nullptr;
}
template <class T>
std::vector<T*> GameObject::get_components() const {
  std::vector<T*> found;
  for (auto& component : components_) {
    if constexpr (!std::is_base_of_v<Component, T>) {
      if (auto* typed = dynamic_cast<T*>(component.get())) found.push_back(typed);
    } else if (component->type().template is_a<T>(*component)) {
      found.push_back(static_cast<T*>(component.get()));
    }
  }
  return found;
}
template <class T>
T& GameObject::add_component() {
  const ComponentType* type = ComponentRegistry::instance().find_type<T>();
  return static_cast<T&>(add_component(*type));
}
}  // namespace engine
