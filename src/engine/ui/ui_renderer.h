// Drawing of the UI tree with Dear ImGui draw lists in the UI's own ImGui context, rendered by
// ImGui's OpenGL ES 3 backend over the 3D frame. Created on the first draw (a GL context must be
// current); holds the font atlas. UI coordinates (y up) are flipped to ImGui's (y down) here.
#pragma once

#include <vector>

#include "engine/ui/ui_fonts.h"
#include "engine/ui/ui_tree.h"

struct ImDrawList;
struct ImGuiContext;

namespace engine {

class InputField;
class Scene;

class UiRenderer {
 public:
  explicit UiRenderer(Scene& scene);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Draws one frame of the UI; F1 toggles `inspector_visible`.
  void draw(const std::vector<UiElement>& elements, const InputField* focused, bool& inspector_visible);
  // The inspector window is under the mouse: the UI should not take the press.
  bool wants_mouse() const { return wants_mouse_; }

 private:
  bool ensure_ready();
  void upload_font_atlas();
  void feed_pointer_and_keys(bool& inspector_visible);
  ImDrawList& list();

  Scene& scene_;
  ImGuiContext* context_ = nullptr;
  UiFonts fonts_;
  bool ready_ = false;
  bool failed_ = false;
  bool wants_mouse_ = false;
  int layer_count_ = 0;
  ImDrawList* current_list_ = nullptr;
  unsigned int font_texture_ = 0;
};

}  // namespace engine
