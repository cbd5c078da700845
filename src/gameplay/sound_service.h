// The game's sounds as its components ask for them: one-shot effects, the music of the menus or
// of a run, and the pause of a run's sounds. The app provides one over the mixer in the scene's
// services (and applies the player's sound settings to it); in a scene without one (tests,
// tools) nothing is heard.
#pragma once

#include "engine/audio/sound_ids.h"

namespace engine {
class Scene;
}  // namespace engine

namespace game {

class SoundService {
 public:
  virtual ~SoundService() = default;
  virtual void play(engine::audio::SoundId sound) = 0;
  // The same music again changes nothing.
  virtual void set_music(engine::audio::MusicId music) = 0;
  // Paused: the run's effects and music stand still (button clicks are still heard).
  virtual void set_paused(bool paused) = 0;
};

// Plays `sound` through the scene's sound service, if it has one.
void play_sound(engine::Scene& scene, engine::audio::SoundId sound);

}  // namespace game
