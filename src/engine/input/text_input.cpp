// The queue of typed text: consecutive text edits merge so a paste or a fast burst of typing is
// one edit, while backspaces and submits keep their place between them.
#include "engine/input/text_input.h"

namespace engine {

void TextInput::append(std::string_view utf8) {
  if (utf8.empty()) return;
  if (!pending_.empty() && pending_.back().kind == TextEdit::Kind::text) {
    pending_.back().text.append(utf8);
    return;
  }
  pending_.push_back({TextEdit::Kind::text, std::string(utf8)});
}

void TextInput::backspace() { pending_.push_back({TextEdit::Kind::backspace, {}}); }

void TextInput::submit() { pending_.push_back({TextEdit::Kind::submit, {}}); }

std::vector<TextEdit> TextInput::take() {
  std::vector<TextEdit> taken;
  taken.swap(pending_);
  return taken;
}

}  // namespace engine
