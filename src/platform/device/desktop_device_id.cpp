// Derives the desktop device identifier from the machine id (or host name and user id).
#include "platform/device/desktop_device_id.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Cuts spaces, tabs and line ends at both ends: " ab\n" has first = 1 and last = 2, so two
// characters from 1 give "ab". A text of nothing but blanks gives an empty one.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A missing file, an empty file and a blank first line all give an empty text, which device_id()
// takes as a cue to try the next file.
std::string first_line_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  return trimmed(line);
}

std::string host_and_user() {
  char host[256] = {};
  // The last byte stays zero, so a host name cut to fit is still terminated. If the call fails the
  // name is empty, and user 1000 gets "/1000".
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + "/" + std::to_string(getuid());
}

}  // namespace

std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // Each byte gives two digits, high half first: 0xaf becomes "af", so the 32 bytes of SHA-256
  // make 64 digits.
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(digits[digest[i] >> 4]);
    hex.push_back(digits[digest[i] & 15]);
  }
  return hex;
}

DesktopDeviceId::DesktopDeviceId(DesktopDeviceIdSettings settings) : settings_(std::move(settings)) {}

std::string DesktopDeviceId::device_id() {
  if (cached_) return *cached_;
  if (!settings_.override_id.empty()) {
    source_ = "override";
    cached_ = settings_.override_id;
    return *cached_;
  }
  std::string machine;
  for (const auto& file : settings_.machine_id_files) {
    // The first file with a text wins, so reordering the files can change the identifier and with
    // it the player the backend sees.
    machine = first_line_of(file);
    if (!machine.empty()) break;
  }
  source_ = machine.empty() ? "host name and user id" : "machine-id file";
  if (machine.empty()) machine = host_and_user();
  // The game's name keys the hash, so other programs hashing the machine id get other texts.
  cached_ = sha256_hex(settings_.game_name + "\n" + machine);
  return *cached_;
}

// Empty until the first device_id() call, which is where the source is chosen.
std::string DesktopDeviceId::source() const { return source_; }

std::string device_id_problem(const std::string& device_id) {
  if (device_id.size() < 8 || device_id.size() > 128) {
    return "a device id must be 8 to 128 characters long (this one has " + std::to_string(device_id.size()) +
           ")";
  }
  // A space (0x20) passes; control characters and every byte of a non-ASCII UTF-8 letter (0x80 and
  // up) do not.
  for (unsigned char c : device_id) {
    if (c < 0x20 || c > 0x7e) return "a device id may hold only printable ASCII characters";
  }
  return "";
}

}  // namespace platform
