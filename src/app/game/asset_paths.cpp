// Asset and data folder lookup.
#include "app/game/asset_paths.h"

#include <cstdlib>
#include <system_error>

namespace app {
namespace {

std::filesystem::path executable_dir() {
  std::error_code error;
  // If the link can't be read, the empty result makes paths joined to it relative to the working
  // directory.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path{} : exe.parent_path();
}

bool has_scenes(const std::filesystem::path& root) {
  std::error_code error;
  // The error-code overload makes a missing or unreadable folder answer false instead of throwing.
  return !root.empty() && std::filesystem::is_directory(root / "scenes", error);
}

}  // namespace

std::filesystem::path asset_root() {
  // Chosen once, at the first call, so DUCKTRAIL_ASSETS must be set before then.
  static const std::filesystem::path root = [] {
    // An empty value counts as unset; any other is taken without checking for scenes.
    if (const char* env = std::getenv("DUCKTRAIL_ASSETS"); env && *env) return std::filesystem::path(env);
    const auto beside_build = executable_dir() / ".." / ".." / "assets";
    if (has_scenes(beside_build)) return beside_build.lexically_normal();
    return std::filesystem::path(DUCKTRAIL_SOURCE_ASSETS);
  }();
  return root;
}

// An absolute argument replaces the root altogether.
std::filesystem::path asset_path(const std::filesystem::path& relative) { return asset_root() / relative; }

std::filesystem::path sounds_folder() {
  return (executable_dir() / ".." / "assets" / "sounds").lexically_normal();
}

}  // namespace app
