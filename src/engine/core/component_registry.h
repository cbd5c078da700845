// The registry of component types: each type's name (as written in scene files), how to make
// one, which hooks it overrides (so the frame loop only visits components that do something),
// and its named operations, which buttons, schedules and replays call by name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"

namespace engine {

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::map<std::string, std::function<void(Component&)>, std::less<>> operations;
  bool has_update = false;
  bool has_fixed_update = false;
  bool has_trigger_enter = false;

  const std::function<void(Component&)>* find_operation(std::string_view operation) const;

  // Whether components of this type are a Query (the type itself or derived from it), learnt from
  // the first component asked about, since every component of a type is made by the same
  // `create`: later look-ups by C++ type (GameObject::get_component) need no dynamic_cast.
  template <class Query>
  bool is_a(const Component& component) const;

 private:
  // Per C++ type asked about (a small number, in the order first asked): 0 not known yet,
  // 1 is one, 2 is not.
  mutable std::vector<unsigned char> is_a_answers_;
  static size_t next_query_index();
  template <class Query>
  static size_t query_index() {
    static const size_t index = next_query_index();
    return index;
  }
};

template <class Query>
bool ComponentType::is_a(const Component& component) const {
  if constexpr (std::is_base_of_v<Query, Component>) {
    return true;  // Component itself
  } else {
    const size_t index = query_index<Query>();
    if (index >= is_a_answers_.size()) is_a_answers_.resize(index + 1, 0);
    unsigned char& answer = is_a_answers_[index];
    if (answer == 0) answer = dynamic_cast<const Query*>(&component) ? 1 : 2;
    return answer == 1;
  }
}

template <class T>
class ComponentTypeBuilder {
 public:
  explicit ComponentTypeBuilder(ComponentType& type) : type_(type) {}
  // Registers a public operation without arguments, e.g. .operation("Pressstart", &gamemanager::Pressstart).
  ComponentTypeBuilder& operation(const std::string& name, void (T::*method)()) {
    type_.operations[name] = [method](Component& component) { (static_cast<T&>(component).*method)(); };
    return *this;
  }

 private:
  ComponentType& type_;
};

class ComponentRegistry {
 public:
  // The process-wide registry. Types are registered explicitly (the engine's
  // register_engine_components(), the game's register_game_components()), never by static
  // initialisers, which a static library's linking would drop.
  static ComponentRegistry& instance();

  template <class T>
  ComponentTypeBuilder<T> add(const std::string& name) {
    static_assert(std::is_base_of_v<Component, T>);
    auto type = std::make_unique<ComponentType>();
    type->name = name;
    type->create = [] { return std::make_unique<T>(); };
    type->has_update = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
    type->has_fixed_update = !std::is_same_v<decltype(&T::fixed_update), void (Component::*)()>;
    type->has_trigger_enter = !std::is_same_v<decltype(&T::on_trigger_enter), void (Component::*)(Collider&)>;
    ComponentType& stored = store(std::move(type), typeid(T).name());
    return ComponentTypeBuilder<T>(stored);
  }

  const ComponentType* find(std::string_view name) const;
  template <class T>
  const ComponentType* find_type() const {
    return find_by_cpp_type(typeid(T).name());
  }
  std::vector<std::string> names() const;

 private:
  ComponentType& store(std::unique_ptr<ComponentType> type, const char* cpp_type);
  const ComponentType* find_by_cpp_type(const char* cpp_type) const;

  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> by_name_;
  std::map<std::string, ComponentType*> by_cpp_type_;
};

}  // namespace engine
