// The player's display name: read once after login, and set from the leaderboard panel's name
// input. A new name must be 3 to 25 UTF-16 code units long, exactly as typed (spaces count);
// a name of another length is refused on the prompt line and never sent. The prompt line says
// how a change went, a new name in green and a refusal in red (a name someone else has, one the
// backend does not take, a failure to reach it), and clears once the player types again.
#include <string>
#include <utility>

#include "engine/core/scene.h"
#include "engine/ui/text.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"
#include "leaderboard/name_length.h"

namespace game {

namespace {

constexpr size_t kShortestName = 3;
constexpr size_t kLongestName = 25;
const engine::Color kSuccessColor{0.16f, 0.6f, 0.28f, 1.0f};
const engine::Color kErrorColor{0.86f, 0.2f, 0.2f, 1.0f};

// The prompt for a change the backend refused or never got.
std::string refusal_text(const platform::BackendError& error) {
  if (error.code == "display_name_taken") return "That name is taken.";
  if (error.code == "invalid_display_name") return "That name can't be used. Try another.";
  return "The name was not saved. Please try again.";
}

std::string label_text(const engine::ObjectRef& label) {
  const engine::Text* text = label ? label->get_component<engine::Text>() : nullptr;
  return text ? text->text : std::string();
}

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
  const std::string typed = label_text(InputField_text);
  const size_t length = utf16_length(typed);
  if (length < kShortestName || length > kLongestName) {
    show_name_prompt("please use name between 3-25 chars", false);
    return;
  }
  // A refused or failed change keeps the old name; the prompt says why.
  if (platform::BackendClient* client = backend()) {
    client->update_display_name(
        typed,
        hub_callback(*this,
                     [](gamemanager& hub, const std::string& stored) { hub.OnUpdateDisplayName(stored); }),
        hub_callback(*this, [](gamemanager& hub, const platform::BackendError& error) {
          hub.OnUpdateDisplayNameError(error);
        }));
  }
}

void gamemanager::OnUpdateDisplayName(const std::string& display_name) {
  if (UIdisplayname) UIdisplayname->set_active(true);
  set_label_text(UIdisplayname, display_name);
  playername = display_name;
  show_name_prompt("Yayy! New name!", true);
  ListLeaderboard();
}

void gamemanager::OnUpdateDisplayNameError(const platform::BackendError& error) {
  show_name_prompt(refusal_text(error), false);
}

void gamemanager::show_name_prompt(const std::string& text, bool success) {
  set_label_text(prompttext, text);
  if (engine::Text* label = component_of<engine::Text>(prompttext))
    label->color = success ? kSuccessColor : kErrorColor;
  name_at_prompt_ = label_text(InputField_text);
}

void gamemanager::clear_name_prompt_on_typing() {
  std::string typed = label_text(InputField_text);
  if (typed == name_at_prompt_) return;
  name_at_prompt_ = std::move(typed);
  set_label_text(prompttext, "");
}

}  // namespace game
