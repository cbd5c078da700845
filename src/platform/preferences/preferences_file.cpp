// Reading and the atomic write of the preferences file (POSIX: open, write, fsync, rename).
#include "platform/preferences/preferences_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace platform {
namespace {

// One table drives both reading and writing, so a preference added to DevicePreferences also needs
// a row in kKeys; without it the value is neither saved nor loaded.
struct Key {
  const char* name;
  bool DevicePreferences::*value;
};
constexpr Key kKeys[] = {{"sound_effects", &DevicePreferences::sound_effects},
                         {"music", &DevicePreferences::music},
                         {"vibration", &DevicePreferences::vibration}};

engine::Error failure(const std::filesystem::path& path, const std::string& what) {
  return engine::Error{path.string() + ": " + what};
}

// Reads errno, so it must run before any call that may change it. That is why the failure paths
// below copy the text before they close or unlink.
std::string system_error_text() { return std::strerror(errno); }

// Writes all of `text` to a new file at `path` and flushes it to the disk.
engine::Result<> write_synced(const std::filesystem::path& path, const std::string& text) {
  // O_TRUNC empties a temporary file left behind by an earlier crash, so its old bytes cannot
  // trail the new text.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failure(path, "cannot create: " + system_error_text());
  size_t written = 0;
  // write may take fewer bytes than offered: if 40 of 70 go through, the next pass offers the
  // remaining 30 from offset 40. An interrupted call is simply repeated.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = system_error_text();
      ::close(fd);
      return failure(path, "cannot write: " + why);
    }
    written += static_cast<size_t>(n);
  }
  // The flush has to come before the caller's rename; otherwise a crash could leave the new name
  // on a file whose contents never reached the disk.
  if (::fsync(fd) != 0) {
    const std::string why = system_error_text();
    ::close(fd);
    return failure(path, "cannot flush to the disk: " + why);
  }
  if (::close(fd) != 0) return failure(path, "cannot close: " + system_error_text());
  return {};
}

}  // namespace

engine::Result<DevicePreferences> read_preferences_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure(path, "cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return failure(path, "cannot be read");
  // With exceptions off, a syntax error yields a discarded value, which the next check turns into
  // an ordinary failure.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return failure(path, "is not JSON");
  if (!json.is_object()) return failure(path, "is not a JSON object");
  DevicePreferences preferences;
  for (const Key& key : kKeys) {
    const auto found = json.find(key.name);
    if (found == json.end()) continue;
    // One wrong value, such as 1 or "true" in quotes, fails the whole read, and the keys already
    // taken from the file are dropped with it.
    if (!found->is_boolean()) return failure(path, std::string("\"") + key.name + "\" is not true or false");
    preferences.*key.value = found->get<bool>();
  }
  return preferences;
}

engine::Result<> write_preferences_file(const std::filesystem::path& path,
                                        const DevicePreferences& preferences) {
  nlohmann::json json = nlohmann::json::object();
  // The object is built afresh, so unknown keys in the old file do not survive a write.
  for (const Key& key : kKeys) json[key.name] = preferences.*key.value;
  const std::filesystem::path folder = path.parent_path();
  std::error_code error;
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) return failure(folder, "cannot create the folder: " + error.message());

  // The temporary file sits in the same folder because rename cannot move a file across file
  // systems. Appending with += adds no separator: "a.json" becomes "a.json.tmp".
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  if (auto written = write_synced(temporary, json.dump(2) + "\n"); !written) {
    ::unlink(temporary.c_str());
    return written;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = system_error_text();
    ::unlink(temporary.c_str());
    return failure(path, "cannot replace: " + why);
  }
  // The rename itself reaches the disk with the folder's entry.
  const int folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open or flush the folder is not reported: the new file is already complete and in
  // place.
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return {};
}

}  // namespace platform
