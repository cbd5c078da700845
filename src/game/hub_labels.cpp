// Writing a number or a line into one of the hub's labels: the engine::Text on the label object.
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "game/gamemanager.h"

void gamemanager::set_label_text(const engine::ObjectRef& label, const std::string& text) {
  label->get_component<engine::Text>()->text = text;
}
