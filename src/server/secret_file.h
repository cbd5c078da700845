// The server secret that keys device-id hashes. Kept in a file beside the database, created
// with mode 0600 on first start; a file that others can read is refused rather than trusted.
#pragma once

#include <filesystem>
#include <string>

namespace ducktrail::server {

// Default place of the secret for a database: "<database>.secret" in the same folder.
std::filesystem::path default_secret_path(const std::filesystem::path& database_path);

// Reads the secret, or creates it (32 random bytes, hex) if the file does not exist.
// Throws std::runtime_error with a message naming the file on any problem.
std::string load_or_create_secret(const std::filesystem::path& path);

}  // namespace ducktrail::server
