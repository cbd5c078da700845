// The sound service as the scene provides it.
#include "gameplay/sound_service.h"

#include "engine/core/scene.h"

namespace game {

void play_sound(engine::Scene& scene, engine::audio::SoundId sound) {
  if (auto* sounds = scene.services().get<SoundService>()) sounds->play(sound);
}

}  // namespace game
