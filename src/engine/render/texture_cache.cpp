// Texture uploads: RGBA8 with mipmaps (nearest level: much cheaper on software GL, and the
// low-poly look hides the difference) and repeat wrapping; the checkerboard stays sharp.
#include "engine/render/texture_cache.h"

#include <spdlog/spdlog.h>

#include "engine/render/texture_generator.h"
#include "engine/render/texture_source.h"

namespace engine {
namespace {

// The caller owns the returned id. The new texture stays bound on the active unit and the unpack
// alignment stays at 1, so code that draws afterwards must bind its own texture.
GpuTexture upload(const RgbaImage& image, bool sharp) {
  GpuTexture texture;
  texture.width = image.width;
  texture.height = image.height;
  // Alpha is every fourth byte, starting at index 3. The scan stops at the first pixel that is not
  // opaque.
  for (size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) {
      texture.has_alpha = true;
      break;
    }
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.rgba.data());
  // Without mipmaps the minifying filter must be set to one that does not use them, because GL's
  // default does and the texture would count as incomplete.
  if (sharp) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  } else {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return texture;
}

}  // namespace

// Deletes GL objects, so the context must still be current here.
TextureCache::~TextureCache() {
  for (auto& [name, texture] : textures_) glDeleteTextures(1, &texture.id);
}

const GpuTexture& TextureCache::get(const TextureRef& texture) {
  // An empty ref and an explicit "generated:white" share one entry.
  const std::string_view key =
      texture.empty() ? std::string_view("generated:white") : std::string_view(texture.name);
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  const Result<RgbaImage> image = load_texture_image(TextureRef{std::string(key)});
  GpuTexture made;
  if (image) {
    made = upload(*image, false);
    made.plain_white = key == "generated:white";
  } else {
    spdlog::warn("texture '{}' not found ({}): showing the checkerboard instead", key, image.error().message);
    // Stored under the requested name like any other texture, so neither the load nor the warning
    // is repeated.
    made = upload(missing_texture_image(), true);
    made.missing = true;
  }
  // Entries are not erased and map nodes do not move, so the reference stays valid for the cache's
  // lifetime.
  return textures_.emplace(std::string(key), made).first->second;
}

}  // namespace engine
