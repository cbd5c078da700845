// The debug inspector (F1): an ImGui window with the scene's object tree, each object's active
// flag and each component's enabled flag and public fields, read through the field visitor.
// Flags, numbers and colours can be changed with the mouse. Call between ImGui frame begin and
// render, with the UI's ImGui context current.
#pragma once

namespace engine {

class Scene;

void draw_inspector(Scene& scene, bool* open);

}  // namespace engine
