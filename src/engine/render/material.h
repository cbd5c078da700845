// Materials: a colour, a shader name and textures by property name ("_MainTex"). The scene's
// MaterialLibrary (scene.extension<MaterialLibrary>()) holds the shared materials named in the
// scene file; a MeshRenderer points at one and takes its own copy the first time it is written.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/field_visitor.h"

namespace engine {

struct Material {
  Color color{1.0f};
  std::string shader = "lit";  // "lit", "unlit" or "water"
  std::map<std::string, TextureRef, std::less<>> textures;

  void set_texture(std::string_view property, TextureRef texture);
  // The texture bound to `property`, or an empty ref when none is.
  TextureRef texture(std::string_view property) const;
  void set_color(Color value) { color = value; }
};

// True for the shader names the renderer knows.
bool is_known_shader(std::string_view shader);

class MaterialLibrary {
 public:
  // Adds or replaces the material called `name`. Renderers that already hold the old one keep it
  // until they look the name up again.
  void add(const std::string& name, Material material);
  // The shared material called `name`, or null when there is none.
  std::shared_ptr<const Material> find(std::string_view name) const;
  // The plain white lit material used when a renderer names none (or an unknown one).
  static std::shared_ptr<const Material> default_material();
  // Bumped on every add, so renderers know when to look their name up again.
  uint64_t revision() const { return revision_; }
  // True the first time a missing name is asked about, so it is reported once, not per renderer.
  bool first_miss(std::string_view name) const { return missed_.emplace(name).second; }

 private:
  std::map<std::string, std::shared_ptr<const Material>, std::less<>> materials_;
  uint64_t revision_ = 0;
  mutable std::set<std::string, std::less<>> missed_;
};

}  // namespace engine
