// The leaderboard panel's list: the top 20 of the "ducks" statistic, one row per player with
// name, rank (position + 1) and value; the player's own row shows their name plus " (ME)" in red
// on a highlighted background and can be scrolled into view ("Find me"), which says where the
// player is instead when the own row is not on the page.
//
// Every refresh is numbered. The shown rows stay until a page answering a later refresh than
// theirs arrives, which replaces them all; a page older than the shown one is dropped. So the
// latest refresh that succeeds wins whatever order the answers come in (a level clear has
// several in flight), the rows of two pages are never on the panel together, and a failed
// refresh leaves the last good page in place instead of an empty panel.
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "engine/core/scene.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_layout.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"

namespace game {

namespace {

constexpr int32_t kPageStart = 0;
constexpr int32_t kPageSize = 20;
const engine::Color kOwnRowColor{1.0f, 0.0f, 0.0f, 1.0f};
const engine::Color kOwnRowBackground{1.0f, 0.9f, 0.52f, 1.0f};

// The text label of child `index` of a row (0 name, 1 rank, 2 value), or null.
engine::Text* cell(engine::GameObject& row, size_t index) {
  if (index >= row.transform().child_count()) return nullptr;
  return row.transform().child(index).object().get_component<engine::Text>();
}

// A handle to an object that exists and is not about to be destroyed at the end of the frame.
bool is_live(const engine::ObjectRef& ref) { return ref && !ref->is_being_destroyed(); }

}  // namespace

void gamemanager::ListLeaderboard() {
  const uint64_t refresh = ++leaderboard_refresh_;
  if (platform::BackendClient* client = backend()) {
    client->get_leaderboard(
        "ducks", kPageStart, kPageSize,
        hub_callback(*this,
                     [refresh](gamemanager& hub, const std::vector<platform::LeaderboardEntry>& entries) {
                       hub.OnListLeaderboard(refresh, entries);
                     }),
        [](const platform::BackendError&) {});
  }
}

void gamemanager::OnListLeaderboard(uint64_t refresh,
                                    const std::vector<platform::LeaderboardEntry>& entries) {
  // The rows shown answer a later refresh than this page: they are newer.
  if (refresh <= leaderboard_shown_refresh_) return;
  if (!leaderboardcontentprefab || !leaderboardarea) return;

  leaderboard_shown_refresh_ = refresh;
  for (const engine::ObjectRef& row : leaderboardinstantiateditems)
    if (row) scene().destroy(row);
  leaderboardinstantiateditems.clear();

  engine::Transform& area = leaderboardarea->transform();
  bool own_row_listed = false;
  for (const platform::LeaderboardEntry& entry : entries) {
    engine::ObjectRef row =
        scene().instantiate(leaderboardcontentprefab, area.position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // Parent without keeping the world placement: the template's local values now count
    // relative to the content area.
    row->transform().set_parent(&area, false);

    if (engine::Text* name = cell(*row, 0)) {
      if (entry.account_id == myid) {
        name->text = playername.value_or("") + " (ME)";
        name->color = kOwnRowColor;
        if (auto* background = row->get_component<engine::Image>()) background->color = kOwnRowBackground;
        leaderboard_snapmyrect = row;
        own_row_listed = true;
      } else {
        name->text = entry.display_name.value_or("unnamed player");
      }
    }
    if (engine::Text* rank = cell(*row, 1)) rank->text = std::to_string(int64_t{entry.position} + 1);
    if (engine::Text* value = cell(*row, 2)) value->text = std::to_string(entry.value);
    leaderboardinstantiateditems.push_back(row);
  }
  show_leaderboard_page_state(entries.size(), own_row_listed);
}

void gamemanager::SnapToMyPlace_Leaderboard() {
  engine::force_update_canvases(scene());
  // The own row may not be on the page, or thrown away by a refresh: then the content stays
  // where it is and the panel says where the player is.
  const bool own_row_listed = is_live(leaderboard_snapmyrect);
  set_label_text(leaderboard_findme_text, own_row_listed ? std::string() : own_place_text());
  if (!own_row_listed || !leaderboardarea || !leaderboardpanel) return;
  auto* content = leaderboardarea->get_component<engine::RectTransform>();
  auto* view = leaderboardpanel->get_component<engine::RectTransform>();
  auto* own_row = leaderboard_snapmyrect->get_component<engine::RectTransform>();
  if (content == nullptr || view == nullptr || own_row == nullptr) return;

  // Move the content by the offset between its pivot and the own row, in the view's space.
  const glm::vec3 a = view->inverse_transform_point(content->world_position());
  const glm::vec3 b = view->inverse_transform_point(own_row->world_position());
  content->anchored_position = glm::vec2(a.x - b.x, a.y - b.y);
}

}  // namespace game
