// Material values and the scene's library of shared materials.
#include "engine/render/material.h"

namespace engine {

// Keeps textures by property name inside a material and shared, read-only materials by name inside
// the library, where replacing one raises a revision that tells holders to look again.
void Material::set_texture(std::string_view property, TextureRef texture) {
  auto it = textures.find(property);
  if (it == textures.end())
    textures.emplace(std::string(property), std::move(texture));
  else
    it->second = std::move(texture);
}

TextureRef Material::texture(std::string_view property) const {
  auto it = textures.find(property);
  return it == textures.end() ? TextureRef{} : it->second;
}

bool is_known_shader(std::string_view shader) {
  return shader == "lit" || shader == "unlit" || shader == "water";
}

void MaterialLibrary::add(const std::string& name, Material material) {
  // A replacement is a new object, never a write into the old one, so pointers handed out earlier
  // stay valid and unchanged.
  materials_[name] = std::make_shared<const Material>(std::move(material));
  ++revision_;
}

std::shared_ptr<const Material> MaterialLibrary::find(std::string_view name) const {
  auto it = materials_.find(name);
  return it == materials_.end() ? nullptr : it->second;
}

std::shared_ptr<const Material> MaterialLibrary::default_material() {
  // Built on the first call and shared from then on, so callers all get the same pointer.
  static const auto white = std::make_shared<const Material>();
  return white;
}

}  // namespace engine
