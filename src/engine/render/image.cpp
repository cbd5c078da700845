// Pixel access of in-memory images.
#include "engine/render/image.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Converts between stored bytes and 0..1 colours; pixel (x, y) starts at byte (y * width + x) * 4,
// and callers must keep both coordinates inside the image.
glm::vec4 RgbaImage::pixel(int x, int y) const {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

void RgbaImage::set_pixel(int x, int y, glm::vec4 color) {
  uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  // Clamping first keeps the result within a byte: 1.2 stores 255, and 0.5 gives 127.5, stored as
  // 128.
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(std::lround(std::clamp(color[i], 0.0f, 1.0f) * 255.0f));
}

glm::vec4 RgbaImage::mean() const {
  glm::dvec4 sum(0.0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) sum += glm::dvec4(pixel(x, y));
  // The divisor is at least 1, so an empty image yields zero.
  return glm::vec4(sum / static_cast<double>(std::max(1, width * height)));
}

}  // namespace engine
