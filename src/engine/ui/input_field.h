// A one-line text input. The typed text lives in the Text of the child named by text_component
// (the game reads that label directly); placeholder is shown while the text is empty. A tap on
// the field focuses it (caret drawn, the window's text input turned on); a tap anywhere else
// or a submit ends editing. Edits are applied by the UiSystem from TextInput or its
// type_text()/press_backspace(). Control characters are dropped; invalid UTF-8 bytes are
// dropped. character_limit counts UTF-16 code units (0 = no limit): typing past it keeps as
// many whole characters as fit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace engine {

class Text;

class InputField : public Component {
 public:
  ObjectRef text_component;
  ObjectRef placeholder;
  int32_t character_limit = 0;
  bool interactable = true;

  void visit_fields(FieldVisitor& visitor) override;

  // The text of the text_component's label ("" when it is missing).
  std::string text() const;
  // Replaces the text (sanitised and cut to the limit like typing) and refreshes the placeholder.
  void set_text(std::string_view utf8);

  // Appends typed or pasted text at the end. False when nothing could be added.
  bool insert(std::string_view utf8);
  // Removes the last character (a whole UTF-8 sequence). False when the text is empty.
  bool backspace();

  bool focused() const { return focused_; }
  // Shows the placeholder exactly while the text is empty.
  void refresh_placeholder();

  // UiSystem bookkeeping.
  void set_focused(bool focused) { focused_ = focused; }
  Text* label() const;

 private:
  bool focused_ = false;
  mutable bool reported_missing_label_ = false;
};

}  // namespace engine
