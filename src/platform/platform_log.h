// The platform services' own diagnostics logger ("ducktrail.platform", spdlog, to stderr). The
// game's debug log never sees these lines. Device ids and session tickets are never logged.
#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace platform {

// The shared logger, made on first use; safe from any thread.
spdlog::logger& platform_log();

}  // namespace platform
