// The two music loops, stereo and seamless: a calm one for the menu and a livelier one for
// runs. Each is a chord progression with bass, chords, a melody and light percussion.
#pragma once

#include "generated_sound.h"

namespace sound_generator {

GeneratedSound make_menu_music();  // F major, 84 beats a minute, 4 bars (11.4 s)
GeneratedSound make_run_music();   // C major, 140 beats a minute, 8 bars (13.7 s)

}  // namespace sound_generator
