// Text typed into the window, queued for the UI. The event source appends UTF-8 from its
// text-input events (and clipboard text on paste), backspace presses and Enter; the UiSystem
// takes the queued edits once per frame (step 1) and applies them to the focused input field, and
// says through wants_text() whether a field has focus, so the window loop can turn the on-screen
// keyboard / IME text input on and off. Reached by scene.extension<engine::TextInput>(). Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TextEdit {
  enum class Kind { text, backspace, submit };
  Kind kind = Kind::text;
  std::string text;  // UTF-8, for Kind::text
};

class TextInput {
 public:
  // Typed or pasted text; consecutive text is merged into one edit.
  void append(std::string_view utf8);
  void backspace();
  // Enter: ends editing of the focused field.
  void submit();

  // The edits queued since the last take, oldest first.
  std::vector<TextEdit> take();
  bool has_pending() const { return !pending_.empty(); }

  // True while an input field has focus (set by the UiSystem).
  bool wants_text() const { return wants_text_; }
  void set_wants_text(bool wants) { wants_text_ = wants; }

 private:
  std::vector<TextEdit> pending_;
  bool wants_text_ = false;
};

}  // namespace engine
