// Creates the platform logger once, or reuses one the app registered under the same name.
#include "platform/platform_log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace platform {

spdlog::logger& platform_log() {
  static const std::shared_ptr<spdlog::logger> logger = [] {
    constexpr const char* name = "ducktrail.platform";
    if (auto existing = spdlog::get(name)) return existing;
    auto made = spdlog::stderr_color_mt(name);
    return made;
  }();
  return *logger;
}

}  // namespace platform
