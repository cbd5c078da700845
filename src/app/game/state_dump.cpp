// Builds the state dump from the hub's fields (read by name) and the mother duck's transform.
#include "app/game/state_dump.h"

#include "app/game/hub_view.h"
#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/render/mesh_renderer.h"

namespace app {

nlohmann::json game_state(const engine::Scene& scene) {
  nlohmann::json state = nlohmann::json::object();
  engine::Component* hub = find_component_by_type(scene, "gamemanager");
  if (hub) {
    for (const char* name : {"coins", "playerlevel", "playerlevel_adjustment", "duckcount"})
      state[name] = read_int_field(*hub, name);
    state["active"] = active_object_fields(*hub);
    // The skin the mother duck wears (the texture of the model the store skins).
    if (engine::ObjectRef model = read_ref_field(*hub, "playercube")) {
      if (auto* renderer = model->get_component<engine::MeshRenderer>()) {
        const engine::Material& material =
            renderer->has_own_material() ? renderer->material() : renderer->shared_material();
        state["player_skin"] = material.texture("_MainTex").name;
      }
    }
    if (engine::ObjectRef player = read_ref_field(*hub, "player")) {
      const glm::vec3 position = player->transform().position();
      state["player_position"] = {position.x, position.y, position.z};
      state["player_heading"] = engine::heading_degrees(player->transform().rotation());
      engine::Component* duck = component_of_type(*player, "player");
      state["chain"] = duck ? read_ref_list_field(*duck, "LittleDucks").size() : 0;
    }
  }
  nlohmann::json log = nlohmann::json::array();
  for (const engine::LogLine& line : scene.log().lines()) log.push_back(line.text);
  state["log"] = std::move(log);
  return state;
}

}  // namespace app
