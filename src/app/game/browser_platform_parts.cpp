// The browser's parts: the fetch client with its outbox in the page's storage, the identifier
// kept there, and navigator.vibrate.
#include "app/game/platform_parts.h"
#include "platform/backend/browser_backend_client.h"
#include "platform/device/browser_device_id.h"
#include "platform/haptics/browser_haptics.h"

namespace app {

engine::Result<std::unique_ptr<platform::BackendClient>> connect_hosted_backend(
    engine::MainThreadQueue& tasks, const HostedBackend& backend) {
  platform::BrowserBackendSettings settings;
  settings.base_url = backend.base_url;
  auto client = platform::BrowserBackendClient::create(tasks, settings);
  if (!client) return client.error();
  return std::unique_ptr<platform::BackendClient>(std::move(*client));
}

std::unique_ptr<platform::DeviceIdSource> make_device_id(const std::string& override_id) {
  return std::make_unique<platform::BrowserDeviceId>(override_id);
}

std::unique_ptr<platform::Haptics> make_haptics() { return std::make_unique<platform::BrowserHaptics>(); }

}  // namespace app
