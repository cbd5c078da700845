// An RGBA8 image in memory, rows bottom-up as OpenGL reads them (row 0 is the bottom, v = 0).
// (Not "Image": engine::Image is the UI image component.)
#pragma once

#include <cstdint>
#include <glm/vec4.hpp>
#include <vector>

namespace engine {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  bool empty() const { return width == 0 || height == 0; }

  // Colours in 0..1.
  glm::vec4 pixel(int x, int y) const;
  void set_pixel(int x, int y, glm::vec4 color);
  // Mean colour over all pixels.
  glm::vec4 mean() const;
};

}  // namespace engine
