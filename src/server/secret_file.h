// The server secret that keys device-id hashes, kept in a file beside the database. A new one is
// written atomically at mode 0600; a file that others can read is refused rather than trusted.
// Which secret a database may be served with is decided in device_secret.h.
#pragma once

#include <filesystem>
#include <string>

namespace ducktrail::server {

// Default place of the secret for a database: "<database>.secret" in the same folder.
std::filesystem::path default_secret_path(const std::filesystem::path& database_path);

// Reads the secret. Throws std::runtime_error with a message naming the file on any problem
// (missing, readable by others, shorter than 32 characters).
std::string read_secret_file(const std::filesystem::path& path);

// Writes a new secret (32 random bytes, hex) and returns it: into a temporary file of the same
// folder created at mode 0600, synced, then renamed over `path`, so that no reader ever sees a
// half-written secret. Throws std::runtime_error naming the file.
std::string create_secret_file(const std::filesystem::path& path);

}  // namespace ducktrail::server
