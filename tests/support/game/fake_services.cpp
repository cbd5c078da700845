// Installing the unit-test fakes as a scene's services (see fake_services.h).
#include "support/game/fake_services.h"

#include "engine/engine_components.h"
#include "game/game_components.h"

namespace game_test {

// Wires a scene to the fakes held by the same struct: the constructor registers the component
// types, then hands the scene a pointer to each fake under the interface it stands for. The sound
// recorder turns each call into a text stamped with the scene clock's frame count. A test reads
// the result from requests, or through asked() when only the texts and their order matter.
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
  scene.services().set<game::SoundService>(&sounds);
  scene.services().set<platform::Preferences>(&preferences);
}

void RecordingSounds::play(engine::audio::SoundId sound) {
  requests.push_back({scene_.clock().frame_count(), std::string(engine::audio::sound_info(sound).name)});
}

void RecordingSounds::set_music(engine::audio::MusicId music) {
  // Indexed by the enum's numeric value, so value 2 records "music run"; the order and length here
  // have to follow MusicId.
  static const char* const kNames[] = {"music none", "music menu", "music run"};
  requests.push_back({scene_.clock().frame_count(), kNames[static_cast<size_t>(music)]});
}

void RecordingSounds::set_paused(bool paused) {
  requests.push_back({scene_.clock().frame_count(), paused ? "paused" : "resumed"});
}

std::vector<std::string> RecordingSounds::asked() const {
  std::vector<std::string> what;
  for (const Request& request : requests) what.push_back(request.what);
  return what;
}

}  // namespace game_test
