// Installing the unit-test fakes as a scene's services (see fake_services.h).
#include "support/game/fake_services.h"

#include "engine/engine_components.h"
#include "game/game_components.h"

namespace game_test {

FakeServiceScene::FakeServiceScene(uint64_t seed, std::string device_id)
    : scene(seed), device(std::move(device_id)) {
  engine::register_engine_components();
  game::register_game_components();
  scene.log().set_echo_to_stderr(false);
  scene.services().set<platform::BackendClient>(&backend);
  scene.services().set<platform::AdNetwork>(&ads);
  scene.services().set<platform::Haptics>(&haptics);
  scene.services().set<platform::GameSettings>(&settings);
  scene.services().set<platform::DeviceIdSource>(&device);
}

}  // namespace game_test
