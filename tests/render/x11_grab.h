// What the X server shows of a window: its pixels read back with XGetImage, for tests of what
// the player sees before the game has drawn anything. Kept apart from the tests themselves, as
// X11's macros (None, Bool, ...) collide with GoogleTest's names.
#pragma once

#include <SDL.h>

#include <glm/vec3.hpp>
#include <vector>

namespace render_test {

struct WindowPicture {
  int width = 0, height = 0;
  std::vector<glm::vec3> pixels;  // rows from the top, RGB in 0..1
  glm::vec3 at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Empty when the window is not an X11 window.
WindowPicture grab_window(SDL_Window* window);

}  // namespace render_test
