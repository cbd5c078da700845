// The desktop (and phone) window: SDL2 with an OpenGL ES 3.0 context, portrait 540x960 by
// default, resizable and high-DPI aware. install() adds the Renderer to a scene and feeds it the
// screen size. The scene is drawn into an offscreen framebuffer (begin_frame) that present()
// copies to the window, so save_screenshot() can read the last frame at any time. Events and
// frame pacing are not the window's: the window loop (engine/window_loop.h) runs the frames
// with an event source and a frame pacer.
#pragma once

#include <filesystem>
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "engine/core/result.h"
#include "engine/render/gl.h"
#include "engine/render/image.h"

struct SDL_Window;

namespace engine {

class Scene;

struct WindowOptions {
  int width = 540;
  int height = 960;
  std::string title = "Duck Trail";
  bool hidden = false;
  // Multisampling of the offscreen frame; 0 or 1 turns it off. Off by default: on software GL
  // (llvmpipe) 4x halves the frame rate of a full course.
  int msaa_samples = 0;
};

class Window {
 public:
  // Opens the window and its GL context.
  static Result<std::unique_ptr<Window>> open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Adds the Renderer to the scene (install before the UI system, so the world is drawn first)
  // and sets the scene's screen size. The window loop's install() calls this.
  void install(Scene& scene);

  // Makes the window's GL context current and binds the offscreen framebuffer to draw into.
  void begin_frame();
  // Asks the driver to wait for `vsync_count` vertical blanks per swap (0: none), when it
  // changed since the last call; vsync_active() says whether the driver accepted.
  void apply_swap_interval(int vsync_count);
  bool vsync_active() const { return swap_interval_ != 0; }
  // Waits until the frame's drawing is done, not only queued (before a frame limiter's wait).
  void finish_drawing();
  // Shows the drawn frame.
  void present();
  // Reads the window's size again (after a resize) and remakes the offscreen framebuffers when
  // the drawing surface changed; true then.
  bool refresh_size();

  // Writes the last frame as a PNG (complete or not at all).
  Result<> save_screenshot(const std::filesystem::path& png);
  // The last frame's pixels (rows bottom-up).
  RgbaImage read_pixels();

  // Size of the drawing surface in pixels (larger than the window on high-DPI screens).
  glm::ivec2 drawable_size() const { return drawable_size_; }
  SDL_Window* sdl_window() const { return window_; }

 private:
  Window() = default;
  // The window's first picture, straight after it opens: the sky (the Environment's own colours),
  // so that it is never black while the game loads and prepares its first frame.
  void show_sky();
  Result<> create_framebuffers();
  void destroy_framebuffers();

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int samples_ = 0;
  glm::ivec2 drawable_size_{0};
  // Offscreen targets: the multisampled one is drawn into and resolved into `resolved_`.
  GLuint draw_framebuffer_ = 0, draw_color_ = 0, draw_depth_ = 0;
  GLuint resolved_framebuffer_ = 0, resolved_color_ = 0;
  bool has_frame_ = false;

  int requested_vsync_ = -1;  // the clock's vsync count last applied
  int swap_interval_ = 0;     // what the driver accepted
};

}  // namespace engine
