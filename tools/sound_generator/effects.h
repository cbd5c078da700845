// The game's one-shot effects, each a short mono sound: built from oscillators, noise and
// filters in effects.cpp, one function per sound.
#pragma once

#include "generated_sound.h"

namespace sound_generator {

GeneratedSound make_quack();    // a duckling joins the chain: a bright, nasal cartoon quack
GeneratedSound make_bonk();     // a small trap knocks the duck: a hollow knock, pitch falling
GeneratedSound make_splash();   // game over on a lasting trap: a noise burst and bubbles
GeneratedSound make_coin();     // one coin of the finish's burst: two quick metallic strikes
GeneratedSound make_fanfare();  // the finish line: a rising brass arpeggio into a held chord
GeneratedSound make_click();    // a button: a soft, very short tick

}  // namespace sound_generator
