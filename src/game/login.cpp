// The backend login at start-up and its two answers, and the first-time player's entry into the
// tutorial run. The device identifier is a credential: it goes into the login request only and
// is never written to any log.
#include <spdlog/spdlog.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"
#include "gameplay/touchmanager.h"
#include "platform/device/device_id.h"
#include "platform/game_settings.h"

namespace game {

void gamemanager::send_login() {
  std::string device_id;
  if (auto* source = scene().services().get<platform::DeviceIdSource>()) {
    device_id = source->device_id();
  } else {
    spdlog::error("gamemanager: no device identifier service is installed; logging in with an empty one");
  }

  platform::BackendClient* client = backend();
  if (client == nullptr) return;
  if (client->title_id().empty()) {
    auto* settings = scene().services().get<platform::GameSettings>();
    client->set_title_id(settings ? settings->title_id : platform::GameSettings{}.title_id);
  }

  // The answers reach the hub through its object's handle, never through a pointer kept meanwhile.
  client->login_with_device(
      device_id, /*create_account=*/true,
      hub_callback(*this,
                   [](gamemanager& hub, const platform::LoginResult& result) { hub.OnLoginSuccess(result); }),
      hub_callback(*this,
                   [](gamemanager& hub, const platform::BackendError& error) { hub.OnLoginFailure(error); }));
}

void gamemanager::OnLoginSuccess(const platform::LoginResult& result) {
  // The "ducks" read goes out before myid is set: only the leaderboard list needs myid.
  GetLeaderBoardstat();
  scene().log().info("Login Success.");
  myid = result.account_id;
  ListLeaderboard();
  GetPlayerInventory();
  GetDuckChoice();
  GetPlayerName();
}

void gamemanager::OnLoginFailure(const platform::BackendError& error) {
  scene().log().warning("Login Failure.");
  scene().log().error("Here's some debug information:");
  scene().log().error(platform::error_report(error));
}

void gamemanager::SetFirstLogin() {
  set_object_active(mainpanel_UI, false);
  set_object_active(touchmanager, true);
  if (auto* steering = component_of<game::touchmanager>(touchmanager)) {
    steering->tutorialmode = true;
    set_object_active(steering->tutorial_handcursor, true);
  }
}

}  // namespace game
