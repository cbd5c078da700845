// The desktop (and phone) window: SDL2 with an OpenGL ES 3.0 context, portrait 540x960 by
// default, resizable and high-DPI aware. install() adds the Renderer to a scene and feeds it the
// screen size; run_frame() polls events (mouse and fingers to touches, text and wheel to the UI),
// paces the frame to the scene clock's target rate or vsync, runs one frame with real time and
// presents it. The scene is drawn into an offscreen framebuffer that is copied to the window, so
// save_screenshot() can read the last frame at any time.
#pragma once

#include <filesystem>
#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/render/gl.h"
#include "engine/render/image.h"

struct SDL_Window;
union SDL_Event;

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
  // Opens the window and its GL context; on failure returns null and sets *error.
  static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Adds the Renderer to the scene (install before the UI system, so the world is drawn first)
  // and sets the scene's screen size.
  void install(Scene& scene);

  // Handles pending events and, unless paused, runs and presents one frame of real time, paced
  // to the clock's target frame rate when vsync is off. While the window is minimised or the app
  // is in the background no frame runs and the clock does not move: the call waits briefly for
  // events and returns. False once the window is asked to close.
  bool run_frame(Scene& scene);
  bool paused() const { return paused_; }

  // Writes the last frame as a PNG (complete or not at all).
  bool save_screenshot(const std::filesystem::path& png, std::string* error);
  // The last frame's pixels (rows bottom-up).
  RgbaImage read_pixels();

  // Size of the drawing surface in pixels (larger than the window on high-DPI screens).
  glm::ivec2 drawable_size() const { return drawable_size_; }
  SDL_Window* sdl_window() const { return window_; }

  // Handles one SDL event as run_frame would (tests push synthetic events through this).
  void handle_event(Scene& scene, const SDL_Event& event);

 private:
  Window() = default;
  bool create_framebuffers(std::string* error);
  void destroy_framebuffers();
  void refresh_size(Scene* scene);
  void set_paused(Scene& scene, bool paused);
  void cancel_touches(Scene& scene);
  glm::vec2 to_screen(float window_x, float window_y) const;
  int touch_index_for(int64_t source);
  void apply_swap_interval(int vsync_count);
  void present();

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int samples_ = 0;
  glm::ivec2 drawable_size_{0};
  glm::ivec2 window_size_{0};
  // Offscreen targets: the multisampled one is drawn into and resolved into `resolved_`.
  GLuint draw_framebuffer_ = 0, draw_color_ = 0, draw_depth_ = 0;
  GLuint resolved_framebuffer_ = 0, resolved_color_ = 0;
  bool has_frame_ = false;

  bool quit_ = false;
  bool paused_ = false;
  bool mouse_down_ = false;
  std::map<int64_t, int> touch_of_source_;  // mouse (-1) and SDL finger ids -> touch index
  std::map<int64_t, glm::vec2> last_position_;
  int requested_vsync_ = -1;  // the clock's vsync count last applied
  int swap_interval_ = 0;     // what the driver accepted
  bool text_input_on_ = false;
  uint64_t last_counter_ = 0;
  uint64_t next_deadline_ = 0;
};

}  // namespace engine
