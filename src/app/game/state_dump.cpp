// Builds the state dump from the hub's fields (read by name) and the mother duck's transform.
#include "app/game/state_dump.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/game/hub_view.h"
#include "engine/core/game_object.h"
#include "engine/math/rotation.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/text.h"

namespace app {
namespace {

// The text of child `index` of a leaderboard row (0 name, 1 rank, 2 value), or "".
std::string cell_text(const engine::GameObject& row, size_t index) {
  if (index >= row.transform().child_count()) return "";
  const auto* label = row.transform().child(index).object().get_component<engine::Text>();
  return label ? label->text : "";
}

// A cell that shows a whole number as that number, anything else as its text.
nlohmann::json number_or_text(const std::string& text) {
  size_t used = 0;
  try {
    const long long value = std::stoll(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  return text;
}

// The objects named by the hub and by the steering (its debug labels and the tutorial run's hand
// cursor) that are active in the scene: the hub's in its field order, then the steering's own.
std::vector<std::string> active_objects(engine::Component& hub) {
  std::vector<std::string> names = active_object_fields(hub);
  engine::ObjectRef steering_object = read_ref_field(hub, "touchmanager");
  engine::Component* steering =
      steering_object ? component_of_type(*steering_object, "touchmanager") : nullptr;
  if (steering == nullptr) return names;
  for (std::string& name : active_object_fields(*steering))
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  return names;
}

// The ducks whose store buttons are unlocked (their own flag: the store panel may be closed).
std::vector<int> unlocked_ducks(engine::Component& hub) {
  std::vector<int> ducks;
  for (int duck = 1; duck <= 9; ++duck) {
    engine::ObjectRef button = read_ref_field(hub, "storebutton_duck" + std::to_string(duck));
    if (button && button->active_self()) ducks.push_back(duck);
  }
  return ducks;
}

// The rows the leaderboard panel holds, in order, as the player reads them.
nlohmann::json leaderboard_rows(engine::Component& hub) {
  const engine::ObjectRef own_row = read_ref_field(hub, "leaderboard_snapmyrect");
  nlohmann::json rows = nlohmann::json::array();
  for (const engine::ObjectRef& row : read_ref_list_field(hub, "leaderboardinstantiateditems")) {
    if (!row || row->is_being_destroyed()) continue;
    rows.push_back({{"rank", number_or_text(cell_text(*row, 1))},
                    {"name", cell_text(*row, 0)},
                    {"value", number_or_text(cell_text(*row, 2))},
                    {"own", row == own_row}});
  }
  return rows;
}

}  // namespace

nlohmann::json game_state(const engine::Scene& scene) {
  nlohmann::json state = nlohmann::json::object();
  engine::Component* hub = find_component_by_type(scene, "gamemanager");
  if (hub) {
    for (const char* name : {"coins", "playerlevel", "playerlevel_adjustment", "duckcount"})
      state[name] = read_int_field(*hub, name);
    state["active"] = active_objects(*hub);
    state["unlocked_ducks"] = unlocked_ducks(*hub);
    state["leaderboard"] = leaderboard_rows(*hub);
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
  state["log_lines_dropped"] = scene.log().dropped();  // older lines the bounded log let go
  return state;
}

}  // namespace app
