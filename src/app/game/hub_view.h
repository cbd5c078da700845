// Read-only access to the game's hub from the app layer (bot, replay, run reports, state dump):
// finds the `gamemanager` component by its registered name and reads its public fields through
// the field visitor, so the app needs no game header to report on the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"
#include "engine/core/scene.h"

namespace app {

// The first component of the named type among the scene's world objects, or nullptr.
engine::Component* find_component_by_type(const engine::Scene& scene, std::string_view type_name);
// Every live world object carrying a component of the named type, in creation order.
std::vector<engine::Component*> find_components_by_type(const engine::Scene& scene,
                                                        std::string_view type_name);

// The value of the component's public field of this name and type (a default value when it has
// none), read through the field visitor.
template <class T>
T read_field(engine::Component& component, std::string_view name);

inline int32_t read_int_field(engine::Component& c, std::string_view name) {
  return read_field<int32_t>(c, name);
}
inline float read_float_field(engine::Component& c, std::string_view name) {
  return read_field<float>(c, name);
}
inline bool read_bool_field(engine::Component& c, std::string_view name) { return read_field<bool>(c, name); }
inline std::string read_string_field(engine::Component& c, std::string_view name) {
  return read_field<std::string>(c, name);
}
inline engine::ObjectRef read_ref_field(engine::Component& c, std::string_view name) {
  return read_field<engine::ObjectRef>(c, name);
}
// Where the component keeps its public field of this name and type (nullptr when it has none),
// for a caller that reads the same field every frame: valid while the component lives, and for
// components whose visited fields are their members (every game component's are).
template <class T>
T* field_address(engine::Component& component, std::string_view name);

// A field read every frame through its address, found again whenever the component changes.
template <class T>
class KeptField {
 public:
  explicit KeptField(const char* name) : name_(name) {}
  T read(engine::Component& component) {
    if (&component != owner_ || &component.type() != owner_type_) {
      address_ = field_address<T>(component, name_);
      owner_ = &component;
      owner_type_ = &component.type();
    }
    return address_ ? *address_ : T{};
  }

 private:
  const char* name_;
  const engine::Component* owner_ = nullptr;
  const engine::ComponentType* owner_type_ = nullptr;
  T* address_ = nullptr;
};

inline std::vector<engine::ObjectRef> read_ref_list_field(engine::Component& c, std::string_view name) {
  return read_field<std::vector<engine::ObjectRef>>(c, name);
}

// Names of the component's object-reference fields whose objects are active in the scene (they
// and all their parents, so what a player can see: a store button is not active while the store
// panel is closed; a template lives outside the world and is never listed), in field order.
std::vector<std::string> active_object_fields(engine::Component& component);

// The named component type on an object, or nullptr.
engine::Component* component_of_type(const engine::GameObject& object, std::string_view type_name);

}  // namespace app
