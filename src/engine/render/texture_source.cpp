// Texture pixels from the generator or from PNG files (stb_image, RGBA8, flipped bottom-up).
#include "engine/render/texture_source.h"

#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "engine/render/texture_generator.h"

namespace engine {
namespace {

// Turns a texture reference into RGBA pixels: a name with this prefix goes to the generator, and
// any other must be a .png path that is decoded from disk. Relative paths are resolved against a
// directory guarded by a mutex, so one thread may set it while another loads. Failures come back
// as an Error with a message.
constexpr std::string_view kGeneratedPrefix = "generated:";

std::mutex directory_mutex;
std::optional<std::filesystem::path> configured_directory;

}  // namespace

void set_texture_directory(std::filesystem::path directory) {
  std::lock_guard lock(directory_mutex);
  configured_directory = std::move(directory);
}

std::filesystem::path texture_directory() {
  std::lock_guard lock(directory_mutex);
  if (configured_directory) return *configured_directory;
  // A variable that is set but empty counts as unset and falls through to the default.
  if (const char* env = std::getenv("DUCKTRAIL_ASSETS"); env && *env) return env;
  return "assets";
}

Result<RgbaImage> load_texture_image(const TextureRef& texture) {
  const std::string_view name = texture.name;
  if (name.starts_with(kGeneratedPrefix)) {
    std::optional<RgbaImage> image = generate_texture(name.substr(kGeneratedPrefix.size()));
    if (!image)
      return Error{"no generated texture called '" + std::string(name.substr(kGeneratedPrefix.size())) + "'"};
    return std::move(*image);
  }
  if (name.empty()) return Error{"empty texture name"};
  const std::filesystem::path relative(texture.name);
  // The match is exact and case-sensitive, so "duck.PNG" is refused.
  if (relative.extension() != ".png")
    return Error{"'" + texture.name + "' is neither a generated texture nor a .png file"};
  const std::filesystem::path file = relative.is_absolute() ? relative : texture_directory() / relative;
  int width = 0, height = 0, channels = 0;
  // The final 4 makes stb expand every file to RGBA; `channels` only receives the file's own
  // count.
  stbi_uc* pixels = stbi_load(file.c_str(), &width, &height, &channels, 4);
  if (!pixels)
    return Error{"cannot read " + file.string() + ": " +
                 (stbi_failure_reason() ? stbi_failure_reason() : "unknown error")};
  RgbaImage image(width, height);
  // stb gives rows top-down; textures are stored bottom-up (v = 0 at the bottom).
  const size_t row = static_cast<size_t>(width) * 4;
  // With height 3, file row 0 lands in image row 2 and file row 2 in image row 0.
  for (int y = 0; y < height; ++y)
    std::memcpy(&image.rgba[static_cast<size_t>(height - 1 - y) * row], pixels + static_cast<size_t>(y) * row,
                row);
  stbi_image_free(pixels);
  return image;
}

}  // namespace engine
