// Menu or run music, from the steering object's activity each frame.
#include "gameplay/musicplayer.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "gameplay/sound_service.h"

namespace game {

void musicplayer::update() {
  const engine::GameObject* run = steering.get();
  const auto wanted =
      run && run->active_in_hierarchy() ? engine::audio::MusicId::run : engine::audio::MusicId::menu;
  if (playing_ == wanted) return;
  auto* sounds = scene().services().get<SoundService>();
  if (!sounds) return;
  sounds->set_music(wanted);
  playing_ = wanted;
}

void musicplayer::visit_fields(engine::FieldVisitor& v) { v.field("steering", steering); }

}  // namespace game
