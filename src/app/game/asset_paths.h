// Where the game's assets (scenes, templates, the backend's title config) are found: the
// DUCKTRAIL_ASSETS environment variable, else the assets folder next to the build folder of
// the running binary (build/bin/ducktrail -> assets/), else the source tree it was built from.
// The sounds are made by the build, so they are found beside the binary only: build/assets/sounds.
#pragma once

#include <filesystem>

namespace app {

std::filesystem::path asset_root();
std::filesystem::path asset_path(const std::filesystem::path& relative);
// <folder of the running binary>/../assets/sounds
std::filesystem::path sounds_folder();

}  // namespace app
