// The game-over message label: found through a scene extension that holds a handle to it.
#include "gameplay/gameovermessage.h"

#include "engine/core/game_object.h"
#include "engine/core/object_ref.h"
#include "engine/core/scene.h"
#include "engine/ui/text.h"

namespace game {
namespace {

struct GameOverMessageBoard {
  engine::ObjectRef label;  // a handle: a later object in a freed slot is never taken for it
};

}  // namespace

gameovermessage* gameovermessage::of(engine::Scene& scene) {
  engine::GameObject* label = scene.extension<GameOverMessageBoard>().label.get();
  return label ? label->get_component<gameovermessage>() : nullptr;
}

void gameovermessage::on_created() {
  if (!object().is_template()) scene().extension<GameOverMessageBoard>().label = object().ref();
}

void gameovermessage::show(const std::string& text) {
  auto* label = object().get_component<engine::Text>();
  if (!label) return;
  if (!scene_text_) scene_text_ = label->text;
  label->text = text;
}

const std::string& gameovermessage::shown() const {
  static const std::string none;
  const auto* label = object().get_component<engine::Text>();
  return label ? label->text : none;
}

void gameovermessage::on_active_changed() {
  if (is_active_and_enabled() || !scene_text_) return;
  if (auto* label = object().get_component<engine::Text>()) label->text = *scene_text_;
  scene_text_.reset();
}

}  // namespace game
