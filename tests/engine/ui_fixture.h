// A scene with one portrait canvas and helpers to build UI trees in code, for the UI tests.
// Sizes and positions are in the canvas's reference units (1080x1920).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/engine_components.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_components.h"

namespace ui_test {

// Counts the operations a button calls on it.
class Counter : public engine::Component {
 public:
  // Operation names in the order they were called, repeats included.
  std::vector<std::string> calls;
  void Hit() { calls.push_back("Hit"); }
  void Other() { calls.push_back("Other"); }
};

// The registry is a single object for the whole process while the fixture is built anew for each
// test, so the flag lets only the first call register.
inline void register_test_components() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::register_engine_components();
  engine::ComponentRegistry::instance()
      .add<Counter>("ui_test_counter")
      .operation("Hit", &Counter::Hit)
      .operation("Other", &Counter::Other);
}

// The default is a 100x100 box centred in its parent. Tests fill this by position, as {anchor_min,
// anchor_max, pivot, position, size}, so the order of the fields must not change.
struct RectSpec {
  glm::vec2 anchor_min{0.5f};
  glm::vec2 anchor_max{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 position{0.0f};
  glm::vec2 size{100.0f};
};

class UiFixture : public ::testing::Test {
 protected:
  UiFixture() {
    register_test_components();
    // Half the reference size in both directions, so one pixel is two reference units: a centred
    // 600x120 box covers x 120..420 and y 450..510 on the screen, the coordinates that taps use.
    scene.input().set_screen_size({540.0f, 960.0f});
    canvas = scene.create_object("Canvas");
    canvas->add_component<engine::Canvas>();
    canvas->add_component<engine::RectTransform>();
  }

  engine::ObjectRef add_rect(const std::string& name, engine::ObjectRef parent, const RectSpec& placement) {
    engine::ObjectRef object = scene.create_object(name, parent);
    auto& rect = object->add_component<engine::RectTransform>();
    rect.anchor_min = placement.anchor_min;
    rect.anchor_max = placement.anchor_max;
    rect.pivot = placement.pivot;
    rect.anchored_position = placement.position;
    rect.size_delta = placement.size;
    return object;
  }

  // The object must be set and have a RectTransform, as the canvas and everything from add_rect
  // do; the result is dereferenced without a check.
  static engine::RectTransform& rect_of(engine::ObjectRef object) {
    return *object->get_component<engine::RectTransform>();
  }

  engine::Scene scene;
  engine::ObjectRef canvas;
};

}  // namespace ui_test
