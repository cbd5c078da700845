// Registration of the UI component types under their scene-file names: "Canvas",
// "RectTransform", "Text", "Image", "Button", "InputField", "ScrollView", "VerticalLayout".
#pragma once

namespace engine {

void register_ui_components();

}  // namespace engine
