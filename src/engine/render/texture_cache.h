// GL textures by TextureRef, made on first use and kept for the life of the GL context. An empty
// ref gives plain white; a texture that cannot be made gives the magenta/white checkerboard and
// one warning naming it (once per name, not per frame).
#pragma once

#include <map>
#include <string>

#include "engine/core/field_visitor.h"
#include "engine/render/gl.h"

namespace engine {

struct GpuTexture {
  GLuint id = 0;
  int width = 0;
  int height = 0;
  bool has_alpha = false;    // some pixel is not fully opaque
  bool missing = false;      // the checkerboard stands in for it
  bool plain_white = false;  // sampling it changes nothing: shaders may skip the lookup
};

class TextureCache {
 public:
  TextureCache() = default;
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;
  ~TextureCache();

  const GpuTexture& get(const TextureRef& texture);
  size_t size() const { return textures_.size(); }

 private:
  std::map<std::string, GpuTexture, std::less<>> textures_;
};

}  // namespace engine
