// SDL events made by hand for tests that push them into SDL's queue (SDL_PushEvent) and check
// what the event source, the window loop or the UI makes of them.
#pragma once

#include <SDL.h>

#include <cstdio>

namespace ducktrail::test_support {

// A left-button press or release, or a motion (SDL_MOUSEMOTION), at window point (x, y).
inline SDL_Event mouse_event(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// A finger down, motion or up at normalised window coordinates (0..1).
inline SDL_Event finger_event(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

inline SDL_Event key_down_event(SDL_Keycode sym, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

inline SDL_Event text_event(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof(e.text.text), "%s", utf8);
  return e;
}

inline SDL_Event wheel_event(float notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseY = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

inline SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

inline SDL_Event plain_event(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

}  // namespace ducktrail::test_support
