// Registration of the render components: "MeshRenderer", "Camera", "DirectionalLight",
// "Environment". Called from register_engine_components().
#pragma once

namespace engine {

void register_render_components();

}  // namespace engine
