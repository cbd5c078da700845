// The preferences file: a small JSON object in the game's data folder,
//   {"sound_effects": true, "music": true, "vibration": false}
// read at start and written atomically (a temporary file beside it, flushed to the disk, then
// renamed over it), so a crash mid-write leaves the old file or the new one, never half of one.
#pragma once

#include <filesystem>

#include "engine/core/result.h"
#include "platform/preferences/preferences.h"

namespace platform {

// Missing keys keep their default (on); unknown keys are ignored. Fails naming the file when it
// cannot be read, is not JSON, is not an object, or a known key is not true or false.
engine::Result<DevicePreferences> read_preferences_file(const std::filesystem::path& path);

// Writes `preferences` to `path`, creating its folder if needed. Fails naming what failed; the
// file already there is then untouched.
engine::Result<> write_preferences_file(const std::filesystem::path& path,
                                        const DevicePreferences& preferences);

}  // namespace platform
