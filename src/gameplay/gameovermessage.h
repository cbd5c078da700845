// The line of the game-over panel that says what ended the run. It sits on the panel's message
// label (a Text); the lasting trap that ends a run shows its own text there (its gameover_text)
// just before the panel comes up. When the panel hides, the label goes back to the scene's text,
// so a run ended otherwise shows that.
#pragma once

#include <optional>
#include <string>

#include "engine/core/component.h"

namespace engine {
class Scene;
}  // namespace engine

namespace game {

class gameovermessage : public engine::Component {
 public:
  // The scene's message label: the last one created, or nullptr when there is none.
  static gameovermessage* of(engine::Scene& scene);

  // Shows `text` on the label until the panel hides.
  void show(const std::string& text);
  const std::string& shown() const;

  void on_created() override;
  void on_active_changed() override;

 private:
  std::optional<std::string> scene_text_;  // the label's own text, kept while another is shown
};

}  // namespace game
