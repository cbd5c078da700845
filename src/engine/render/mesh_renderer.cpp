// MeshRenderer: fields, material lookup and the copy on first write.
#include "engine/render/mesh_renderer.h"

#include <spdlog/spdlog.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render_world.h"

namespace engine {

void MeshRenderer::visit_fields(FieldVisitor& visitor) {
  visitor.field("mesh", mesh);
  visitor.field("material", material_name);
  visitor.field("color_tint", color_tint);
  visitor.field("visible", visible);
  visitor.field("layer", layer);
}

void MeshRenderer::on_created() {
  if (object().is_template()) return;
  RenderWorld& world = scene().extension<RenderWorld>();
  world.add(world.renderers, object().ref(), this);
}

// The cache key is the name plus the library's revision, so a renamed field or a changed library
// triggers a new lookup. The returned reference points into shared_ and may stop being valid once
// a later call resolves again.
const Material& MeshRenderer::resolve_shared() const {
  const MaterialLibrary& library = scene().extension<MaterialLibrary>();
  if (shared_ && resolved_name_ == material_name && resolved_revision_ == library.revision()) return *shared_;
  // The key is stored even if the lookup then fails. The default material fills shared_ below, so
  // a missing name is not searched for again until the name or revision changes.
  resolved_name_ = material_name;
  resolved_revision_ = library.revision();
  shared_ = material_name.empty() ? nullptr : library.find(material_name);
  if (!shared_) {
    if (!material_name.empty() && library.first_miss(material_name))
      spdlog::warn("MeshRenderer on '{}': no material named '{}', drawing plain white", object().name(),
                   material_name);
    shared_ = MaterialLibrary::default_material();
  }
  return *shared_;
}

const Material& MeshRenderer::shared_material() const {
  return own_material_ ? *own_material_ : resolve_shared();
}

Material& MeshRenderer::material() {
  // After this copy, changes to material_name or the library no longer affect what this renderer
  // draws with.
  if (!own_material_) own_material_ = std::make_unique<Material>(resolve_shared());
  return *own_material_;
}

}  // namespace engine
