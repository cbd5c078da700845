// A button bound in the scene to an object and an operation name. It fires when the touch that
// pressed it is released over it (a release elsewhere, a cancel or a drag of the scroll view
// around it does nothing), during frame step 1. While held and over it, the button and its
// children are drawn multiplied by pressed_color and slightly shrunk.
// Hit area: its RectTransform (inside any scroll view's viewport that clips it).
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace engine {

class Button;

// What happens after every click of the scene's buttons whose operation ran (the app plays the
// click sound). A scene extension: scene.extension<ButtonClickHook>().after_click = ...
struct ButtonClickHook {
  std::function<void(const Button&)> after_click;
};

class Button : public Component {
 public:
  ObjectRef target;
  std::string operation;
  bool interactable = true;
  Color pressed_color{0.78f, 0.78f, 0.78f, 1.0f};

  void visit_fields(FieldVisitor& visitor) override;

  // Calls target->call_operation(operation) as a release over the button would. Does nothing
  // and returns false when the button is not interactable or not active and enabled; a missing
  // target or an operation the target does not offer is reported (engine log) and gives false.
  bool click();

  // Held by a touch that is over it now (the pressed look).
  bool pressed() const { return pressed_; }

  // UiSystem bookkeeping.
  void set_pressed(bool pressed) { pressed_ = pressed; }

 private:
  bool pressed_ = false;
};

}  // namespace engine
