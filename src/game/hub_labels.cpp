// Writing a number or a line into one of the hub's labels: the engine::Text on the label object.
// A label without one was reported at start and is skipped.
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "game/gamemanager.h"

namespace game {

void gamemanager::set_label_text(const engine::ObjectRef& label, const std::string& text) {
  if (auto* label_text = component_of<engine::Text>(label)) label_text->text = text;
}

}  // namespace game
