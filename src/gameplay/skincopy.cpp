// Copies the source's main texture when it differs; the first copy gives this renderer its own
// material, so the tint it was given (a darker wing) stays its own.
#include "gameplay/skincopy.h"

#include "engine/core/game_object.h"
#include "engine/render/mesh_renderer.h"

namespace game {

namespace {

constexpr const char* kSkin = "_MainTex";

}  // namespace

void skincopy::update() {
  engine::GameObject* from_object = source.get();
  auto* from = from_object ? from_object->get_component<engine::MeshRenderer>() : nullptr;
  auto* to = object().get_component<engine::MeshRenderer>();
  if (!from || !to) return;
  engine::TextureRef wanted = from->shared_material().texture(kSkin);
  if (to->shared_material().texture(kSkin) == wanted) return;
  to->material().set_texture(kSkin, std::move(wanted));
}

void skincopy::visit_fields(engine::FieldVisitor& v) { v.field("source", source); }

}  // namespace game
