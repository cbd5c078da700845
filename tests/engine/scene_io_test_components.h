// A component with a field of every kind the scene loader knows, for the scene-file tests; it
// also counts its trigger entries, to show that loaded physics runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/engine_components.h"

namespace scene_io_test {

class AllFields : public engine::Component {
 public:
  bool flag = false;
  int32_t count = 0;
  int32_t untouched = 42;
  float speed = 0.0f;
  std::string label;
  std::optional<std::string> nickname = "default";
  glm::vec2 offset{0.0f};
  glm::vec3 direction{0.0f};
  engine::Color tint{1.0f};
  engine::TextureRef texture;
  engine::ObjectRef friend_object;
  std::vector<engine::ObjectRef> friends;
  int entries = 0;

  void on_trigger_enter(engine::Collider&) override { ++entries; }
  void visit_fields(engine::FieldVisitor& v) override {
    v.field("flag", flag);
    v.field("count", count);
    v.field("untouched", untouched);
    v.field("speed", speed);
    v.field("label", label);
    v.field("nickname", nickname);
    v.field("offset", offset);
    v.field("direction", direction);
    v.field("tint", tint);
    v.field("texture", texture);
    v.field("friend", friend_object);
    v.field("friends", friends);
  }
};

// The engine's components, which the test scene files use, and the test's own.
inline void register_components() {
  engine::register_engine_components();
  auto& registry = engine::ComponentRegistry::instance();
  if (registry.find("test_all_fields")) return;
  registry.add<AllFields>("test_all_fields");
}

}  // namespace scene_io_test
