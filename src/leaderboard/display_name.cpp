// The player's display name: read once after login, and set from the leaderboard panel's name
// input. A new name must be 3 to 25 UTF-16 code units long, exactly as typed (spaces count);
// a name of another length is refused on the prompt line and never sent.
#include <string>

#include "engine/core/scene.h"
#include "engine/ui/text.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"
#include "leaderboard/name_length.h"

namespace game {

namespace {

constexpr size_t kShortestName = 3;
constexpr size_t kLongestName = 25;

}  // namespace

void gamemanager::GetPlayerName() {
  if (platform::BackendClient* client = backend()) {
    client->get_profile(
        hub_callback(
            *this, [](gamemanager& hub, const platform::Profile& profile) { hub.OnGetPlayerName(profile); }),
        [](const platform::BackendError&) {});
  }
}

void gamemanager::OnGetPlayerName(const platform::Profile& profile) {
  playername = profile.display_name;
  if (playername) {
    if (UIdisplayname) UIdisplayname->set_active(true);
    set_label_text(UIdisplayname, *playername);
  }
  // Rebuild the rows so the own row carries the name.
  ListLeaderboard();
}

void gamemanager::UpdateDisplayName_LeaderboardUI() {
  std::string typed;
  if (InputField_text) {
    if (auto* label = InputField_text->get_component<engine::Text>()) typed = label->text;
  }
  const size_t length = utf16_length(typed);
  if (length < kShortestName || length > kLongestName) {
    set_label_text(prompttext, "please use name between 3-25 chars");
    return;
  }
  // A refused or failed change shows and logs nothing: the old name and prompt stay.
  if (platform::BackendClient* client = backend()) {
    client->update_display_name(
        typed,
        hub_callback(*this,
                     [](gamemanager& hub, const std::string& stored) { hub.OnUpdateDisplayName(stored); }),
        [](const platform::BackendError&) {});
  }
}

void gamemanager::OnUpdateDisplayName(const std::string& display_name) {
  if (UIdisplayname) UIdisplayname->set_active(true);
  set_label_text(UIdisplayname, display_name);
  playername = display_name;
  set_label_text(prompttext, "Yayy! New name!");
  ListLeaderboard();
}

}  // namespace game
