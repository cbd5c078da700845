// A scene with the unit-test fakes as its services: the in-memory backend, the fake ad network,
// the recording haptics, default game settings and a fixed device id. Game tests and benchmarks
// build their scenes on it; a test that wants another service replaces one after construction
// (scene.services().set<...>()).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/scene.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/backend/fake_backend_client.h"
#include "platform/device/device_id.h"
#include "platform/game_settings.h"
#include "platform/haptics/fake_haptics.h"

namespace game_test {

// A device id source that always answers the same text.
class FixedDeviceId : public platform::DeviceIdSource {
 public:
  explicit FixedDeviceId(std::string id) : id_(std::move(id)) {}
  std::string device_id() override { return id_; }

 private:
  std::string id_;
};

struct FakeServiceScene {
  static constexpr const char* kDeviceId = "hub-fixture-device-0001";

  // Registers the game's components, keeps the game log off stderr and installs the fakes.
  explicit FakeServiceScene(uint64_t seed, std::string device_id = kDeviceId);

  engine::Scene scene;
  platform::FakeBackendClient backend{scene.tasks()};
  platform::FakeAdNetwork ads{scene.tasks()};
  platform::FakeHaptics haptics;
  platform::GameSettings settings;
  FixedDeviceId device;
};

}  // namespace game_test
