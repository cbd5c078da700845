// Editing of an input field's text, which lives in its child label so that the game reads and
// writes it like any other label.
#include "engine/ui/input_field.h"

#include <spdlog/spdlog.h>

#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "engine/ui/utf8_text.h"

namespace engine {

// The label's string is the only copy of the text: reads and edits look the label up each time and
// do nothing when it is missing. set_text clears it and then goes through insert, so typing and
// replacing share one cleaning and limit.
void InputField::visit_fields(FieldVisitor& visitor) {
  visitor.field("text_component", text_component);
  visitor.field("placeholder", placeholder);
  visitor.field("character_limit", character_limit);
  visitor.field("interactable", interactable);
}

Text* InputField::label() const {
  GameObject* holder = text_component.get();
  Text* found = holder ? holder->get_component<Text>() : nullptr;
  // The flag is never reset, so a field warns once although every edit comes through here.
  if (!found && !reported_missing_label_) {
    reported_missing_label_ = true;
    spdlog::warn("InputField '{}': text_component {}; typing is ignored", object().name(),
                 holder ? "'" + holder->name() + "' has no Text" : std::string("is not set"));
  }
  return found;
}

std::string InputField::text() const {
  const Text* text_label = label();
  return text_label ? text_label->text : std::string();
}

void InputField::set_text(std::string_view utf8) {
  Text* text_label = label();
  if (!text_label) return;
  text_label->text.clear();
  insert(utf8);
  // insert skips its own refresh when nothing is added, yet the label was just emptied.
  refresh_placeholder();
}

bool InputField::insert(std::string_view utf8) {
  Text* text_label = label();
  if (!text_label) return false;
  const std::string clean = utf8::clean_single_line(utf8);
  std::string_view added = clean;
  if (character_limit > 0) {
    const size_t used = utf8::utf16_length(text_label->text);
    const size_t limit = static_cast<size_t>(character_limit);
    // With limit 5 and 3 units used, 2 remain; testing used first keeps the unsigned subtraction
    // from wrapping when the label already exceeds the limit.
    added = used >= limit ? std::string_view() : utf8::prefix_within_utf16(added, limit - used);
  }
  if (added.empty()) return false;
  text_label->text.append(added);
  refresh_placeholder();
  return true;
}

bool InputField::backspace() {
  Text* text_label = label();
  if (!text_label || text_label->text.empty()) return false;
  text_label->text.resize(utf8::last_code_point_start(text_label->text));
  refresh_placeholder();
  return true;
}

void InputField::refresh_placeholder() {
  GameObject* shown = placeholder.get();
  // A missing label reads as empty, so the placeholder shows then too.
  if (shown) shown->set_active(text().empty());
}

}  // namespace engine
