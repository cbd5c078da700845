// Where texture pixels come from: "generated:<name>" from our generator, anything else a PNG file
// relative to the texture directory (the game's assets folder). CPU only; the renderer's
// TextureCache uploads the result.
#pragma once

#include <filesystem>
#include <string>

#include "engine/core/field_visitor.h"
#include "engine/core/result.h"
#include "engine/render/image.h"

namespace engine {

// The folder that file textures are relative to. Default: $DUCKTRAIL_ASSETS, else "assets".
void set_texture_directory(std::filesystem::path directory);
std::filesystem::path texture_directory();

// The pixels of a texture, or an error saying why not (unknown generated name, not a .png path,
// missing or unreadable file).
Result<RgbaImage> load_texture_image(const TextureRef& texture);

}  // namespace engine
