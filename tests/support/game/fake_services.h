// A scene with the unit-test fakes as its services: the in-memory backend, the fake ad network,
// the recording haptics and sounds, default game settings, preferences held in memory and a
// fixed device id. Game tests and benchmarks
// build their scenes on it; a test that wants another service replaces one after construction
// (scene.services().set<...>()).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scene.h"
#include "gameplay/sound_service.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/backend/fake_backend_client.h"
#include "platform/device/device_id.h"
#include "platform/game_settings.h"
#include "platform/haptics/fake_haptics.h"
#include "platform/preferences/preferences.h"

namespace game_test {

// A device id source that always answers the same text.
class FixedDeviceId : public platform::DeviceIdSource {
 public:
  explicit FixedDeviceId(std::string id) : id_(std::move(id)) {}
  std::string device_id() override { return id_; }

 private:
  std::string id_;
};

// The sound service as a list of what was asked of it, in order, each with the scene's frame:
// "quack", "music run", "paused", "resumed", ...
class RecordingSounds : public game::SoundService {
 public:
  explicit RecordingSounds(const engine::Scene& scene) : scene_(scene) {}
  struct Request {
    uint64_t frame;
    std::string what;
  };
  void play(engine::audio::SoundId sound) override;
  void set_music(engine::audio::MusicId music) override;
  void set_paused(bool paused) override;
  // What was asked, without the frames.
  std::vector<std::string> asked() const;
  std::vector<Request> requests;

 private:
  const engine::Scene& scene_;
};

// Preferences held in memory; `changes` counts the calls of change().
class MemoryPreferences : public platform::Preferences {
 public:
  const platform::DevicePreferences& current() const override { return current_; }
  void change(const platform::DevicePreferences& preferences) override {
    current_ = preferences;
    ++changes;
  }
  int changes = 0;

 private:
  platform::DevicePreferences current_;
};

struct FakeServiceScene {
  static constexpr const char* kDeviceId = "hub-fixture-device-0001";

  // Registers the game's components, keeps the game log off stderr and installs the fakes.
  explicit FakeServiceScene(uint64_t seed, std::string device_id = kDeviceId);

  engine::Scene scene;
  platform::FakeBackendClient backend{scene.tasks()};
  platform::FakeAdNetwork ads{scene.tasks()};
  platform::FakeHaptics haptics;
  RecordingSounds sounds{scene};
  MemoryPreferences preferences;
  platform::GameSettings settings;
  FixedDeviceId device;
};

}  // namespace game_test
