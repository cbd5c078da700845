// The desktop's parts: the HTTP client, the machine's identifier and SDL's rumble.
#include "app/game/platform_parts.h"
#include "platform/backend/http_backend_client.h"
#include "platform/device/desktop_device_id.h"
#include "platform/haptics/desktop_haptics.h"

namespace app {

// Builds the desktop implementations behind three platform interfaces and hands each over as a
// unique_ptr to its base type, so callers need not name a desktop class. The functions share no
// state and can be called in any order. Only the backend connection reports failure through its
// return type.
engine::Result<std::unique_ptr<platform::BackendClient>> connect_hosted_backend(
    engine::MainThreadQueue& tasks, const HostedBackend& backend) {
  platform::HttpBackendSettings settings;
  settings.base_url = backend.base_url;
  settings.ca_cert_path = backend.ca_cert_path;
  settings.outbox_journal = backend.outbox_journal;
  settings.outbox_sync = backend.outbox_sync;
  auto client = platform::HttpBackendClient::create(tasks, settings);
  // A failed create() ends here, so the dereference below always has a client.
  if (!client) return client.error();
  return std::unique_ptr<platform::BackendClient>(std::move(*client));
}

std::unique_ptr<platform::DeviceIdSource> make_device_id(const std::string& override_id) {
  platform::DesktopDeviceIdSettings settings;
  settings.override_id = override_id;
  return std::make_unique<platform::DesktopDeviceId>(settings);
}

std::unique_ptr<platform::Haptics> make_haptics() { return std::make_unique<platform::DesktopHaptics>(); }

}  // namespace app
