// The platform's own parts of the game program: the client of a hosted backend, the device's
// identifier and its vibration. desktop_platform_parts.cpp (sockets, the machine id, SDL's
// rumble) or browser_platform_parts.cpp (fetch, the page's storage, navigator.vibrate) makes
// them, whichever the build compiles; the program itself is the same on both.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/main_thread_queue.h"
#include "engine/core/result.h"
#include "platform/backend/backend_client.h"
#include "platform/device/device_id.h"
#include "platform/haptics/haptics.h"

namespace app {

struct HostedBackend {
  std::string base_url;
  std::string ca_cert_path;  // a private CA to trust instead of the system's (HTTPS); empty: the system's
  std::filesystem::path outbox_journal;  // where the writes not acknowledged yet are kept
  bool outbox_sync = true;               // whether each one waits for the disk
};

// The client of the backend at `backend.base_url`, its answers posted to `tasks`; or why it
// cannot be used (the address, or the outbox's storage).
engine::Result<std::unique_ptr<platform::BackendClient>> connect_hosted_backend(
    engine::MainThreadQueue& tasks, const HostedBackend& backend);

// The device's identifier source; `override_id`, when not empty, is the identifier.
std::unique_ptr<platform::DeviceIdSource> make_device_id(const std::string& override_id);

std::unique_ptr<platform::Haptics> make_haptics();

}  // namespace app
