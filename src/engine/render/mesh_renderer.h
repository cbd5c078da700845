// Draws one procedural mesh with a material. The material is named in the scene's
// MaterialLibrary and shared until written: material() hands this renderer its own copy on the
// first call, so changing one duck's skin leaves every other renderer of that material alone.
#pragma once

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/render/material.h"

namespace engine {

class MeshRenderer : public Component {
 public:
  // "box", "sphere", "cylinder", "cone", "plane", "capsule", "torus", "smooth_sphere", "teardrop",
  // "duck_body", "duck_head", "duck_wing" (see mesh_data.h)
  std::string mesh = "box";
  // The "material" field: a name in the MaterialLibrary; empty = plain white.
  std::string material_name;
  Color color_tint{1.0f};  // multiplies the material's colour
  bool visible = true;
  int32_t layer = 0;  // drawn by the cameras whose culling_layer equals it

  // The material this renderer draws with: its own copy once it has one, else the shared one
  // from the library (plain white when the name is empty or unknown).
  const Material& shared_material() const;
  // This renderer's own material, copied from the shared one on the first call.
  Material& material();
  bool has_own_material() const { return own_material_ != nullptr; }

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;

 private:
  const Material& resolve_shared() const;

  std::unique_ptr<Material> own_material_;
  // Shared material looked up by name, refreshed when the name or the library changes.
  mutable std::shared_ptr<const Material> shared_;
  mutable std::string resolved_name_;
  mutable uint64_t resolved_revision_ = ~uint64_t{0};
};

}  // namespace engine
