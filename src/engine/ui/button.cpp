// Button fields and the click: the bound operation is looked up by name on the target object at
// click time, so a scene can bind a button to any component's registered operation.
#include "engine/ui/button.h"

#include <spdlog/spdlog.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

void Button::visit_fields(FieldVisitor& visitor) {
  visitor.field("target", target);
  visitor.field("operation", operation);
  visitor.field("interactable", interactable);
  visitor.field("pressed_color", pressed_color);
}

bool Button::click() {
  if (!interactable || !is_active_and_enabled()) return false;
  GameObject* receiver = target.get();
  if (!receiver) {
    spdlog::error("Button '{}': target object is {}", object().name(),
                  target.is_unset() ? "not set" : "gone");
    return false;
  }
  if (!receiver->call_operation(operation)) {
    spdlog::error("Button '{}': object '{}' has no operation '{}'", object().name(), receiver->name(),
                  operation);
    return false;
  }
  // Even an operation that destroys the button leaves it here until the end of the frame.
  if (const auto& hook = scene().extension<ButtonClickHook>().after_click) hook(*this);
  return true;
}

}  // namespace engine
