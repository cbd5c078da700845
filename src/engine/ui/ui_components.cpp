// Registers the UI component types with the component registry.
#include "engine/ui/ui_components.h"

#include "engine/core/component_registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "engine/ui/vertical_layout.h"

namespace engine {

// Ties each UI component class to the name it is registered under in the shared ComponentRegistry.
// Until a type has been added, ui_component_of cannot match it by registered type and falls back
// to the slower get_component lookup.
void register_ui_components() {
  auto& registry = ComponentRegistry::instance();
  registry.add<Canvas>("Canvas");
  registry.add<RectTransform>("RectTransform");
  registry.add<Text>("Text");
  registry.add<Image>("Image");
  registry.add<Button>("Button");
  registry.add<InputField>("InputField");
  registry.add<ScrollView>("ScrollView");
  registry.add<VerticalLayout>("VerticalLayout");
}

}  // namespace engine
