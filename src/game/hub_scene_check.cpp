// The start hook's check of the hub's scene references: every object field the scene must set,
// and the components the hub fetches from those objects. Each mistake is one line on the engine
// log naming the field, so a broken scene says what is wrong before any step skips over it.
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "ads/admobmanager.h"
#include "course/spawner.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text.h"
#include "game/gamemanager.h"
#include "gameplay/camera.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"

namespace game {

namespace {

// Fields the code fills in itself, or that may stay empty.
bool set_by_code(const std::string& name) {
  // The names must match the ones visit_fields passes exactly, so renaming either field means
  // changing it here too, or a correct scene gets reported.
  return name == "leaderboard_snapmyrect" || name == "leaderboardinstantiateditems";
}

// Walks the hub's fields and notes each object reference that does not resolve.
class UnsetReferences : public engine::FieldVisitor {
 public:
  // Fields are kept in visiting order; an element of a list is kept as name and index, such as
  // "labels[2]".
  std::vector<std::string> missing;

  // Plain values, strings and textures are passed over, so a wrong one is not reported by this
  // visitor.
  void field(const char*, bool&) override {}
  void field(const char*, int32_t&) override {}
  void field(const char*, float&) override {}
  void field(const char*, std::string&) override {}
  void field(const char*, std::optional<std::string>&) override {}
  void field(const char*, glm::vec2&) override {}
  void field(const char*, glm::vec3&) override {}
  void field(const char*, glm::vec4&) override {}
  void field(const char*, engine::TextureRef&) override {}
  void field(const char* name, engine::ObjectRef& value) override {
    if (!set_by_code(name) && !value) missing.push_back(name);
  }
  void field(const char* name, std::vector<engine::ObjectRef>& value) override {
    if (set_by_code(name)) return;
    // Indices count from 0, and one list can add several entries. An empty list adds none, so a
    // list the scene left unfilled passes here.
    for (size_t i = 0; i < value.size(); ++i)
      if (!value[i]) missing.push_back(std::string(name) + "[" + std::to_string(i) + "]");
  }
};

// Adds a mistake when the object is there but lacks component T. An unset reference passes without
// a line because UnsetReferences has already named it, which keeps it to one line per mistake. T
// appears in no parameter, so callers spell it out and pass its readable name separately.
template <class T>
void require(const engine::ObjectRef& object, const char* field, const char* component,
             std::vector<std::string>& mistakes) {
  if (object && object->get_component<T>() == nullptr)
    mistakes.push_back(std::string(field) + " ('" + object->name() + "') has no " + component);
}

}  // namespace

// Collects unset references first, then missing components, and logs them together at the end. It
// only reports: nothing is repaired, returned or stopped, so later steps must still cope with a
// missing object or component.
void gamemanager::report_scene_mistakes() {
  UnsetReferences unset;
  visit_fields(unset);
  std::vector<std::string> mistakes;
  for (const std::string& name : unset.missing) mistakes.push_back(name + " is not set");

  // The type needs its namespace because the member of the same name hides it inside the class;
  // camera does without, as that member is spelled Camera. Each component is checked separately,
  // so a bare player object gives three lines.
  require<game::player>(player, "player", "player component", mistakes);
  require<engine::Rigidbody>(player, "player", "Rigidbody", mistakes);
  require<engine::BoxCollider>(player, "player", "BoxCollider", mistakes);
  require<game::touchmanager>(touchmanager, "touchmanager", "touchmanager component", mistakes);
  require<camera>(Camera, "Camera", "camera component", mistakes);
  require<game::spawner>(spawner, "spawner", "spawner component", mistakes);
  require<game::admobmanager>(admobmanager, "admobmanager", "admobmanager component", mistakes);
  require<engine::MeshRenderer>(playercube, "playercube", "MeshRenderer", mistakes);
  require<engine::MeshRenderer>(showcaseplayercube, "showcaseplayercube", "MeshRenderer", mistakes);
  require<engine::ScrollView>(leaderboardpanel, "leaderboardpanel", "ScrollView", mistakes);
  require<engine::RectTransform>(leaderboardarea, "leaderboardarea", "RectTransform", mistakes);
  require<engine::Button>(storebuybutton, "storebuybutton", "Button", mistakes);
  // Pairs each label with its field name for the message. set_label_text skips a label without a
  // Text silently, so a new label belongs in this list too.
  const std::pair<const engine::ObjectRef*, const char*> labels[] = {
      {&mainUI_coin_text, "mainUI_coin_text"},
      {&duckscount_ingame, "duckscount_ingame"},
      {&ClearlevelUI_duckscountUI, "ClearlevelUI_duckscountUI"},
      {&ClearlevelUI_RewardduckscountUI, "ClearlevelUI_RewardduckscountUI"},
      {&UIdisplayname, "UIdisplayname"},
      {&InputField_text, "InputField_text"},
      {&prompttext, "prompttext"},
      {&storepanel_coin_text, "storepanel_coin_text"},
      {&storebuybutton_text, "storebuybutton_text"},
      {&leaderboard_emptystate, "leaderboard_emptystate"},
      {&leaderboard_findme_text, "leaderboard_findme_text"},
  };
  for (const auto& [label, name] : labels) require<engine::Text>(*label, name, "Text", mistakes);
  // Only the count is checked, and it must be exact: 10 or 12 frames both add a line.
  if (button_selected_frames.size() != 11)
    mistakes.push_back("button_selected_frames holds " + std::to_string(button_selected_frames.size()) +
                       " frames, one per duck (11) expected");

  // The object's name goes into each line, so every entry can be traced to its hub on its own.
  for (const std::string& mistake : mistakes)
    spdlog::error("gamemanager on '{}': {}", object().name(), mistake);
}

}  // namespace game
