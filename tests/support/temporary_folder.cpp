// Temporary folders: the name comes from the pid, gtest's running test and a process-wide
// counter; create_directory refusing an existing name (a kept folder of an earlier process with
// the same pid) moves on to the next number, so a folder is never shared.
#include "support/temporary_folder.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "support/test_names.h"

namespace ducktrail::test_support {
namespace {

std::atomic<unsigned> folders_made{0};

}  // namespace

bool keep_test_files() {
  const char* keep = std::getenv("DUCKTRAIL_KEEP_TEST_FILES");
  return keep && *keep && std::string(keep) != "0";
}

TemporaryFolder::TemporaryFolder(const std::string& label) {
  const std::filesystem::path root = std::filesystem::temp_directory_path();
  // Long test names are cut: the path must stay well within the system's limits.
  const std::string test = running_test_name().substr(0, 120);
  const std::string stem = "ducktrail-" + test_name(label) + "-" + std::to_string(::getpid()) + "-" +
                           (test.empty() ? "" : test + "-");
  for (int tries = 0; tries < 1000; ++tries) {
    const std::filesystem::path candidate = root / (stem + std::to_string(folders_made.fetch_add(1)));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      if (error) throw std::runtime_error("cannot set the permissions of " + candidate.string());
      path_ = candidate;
      return;
    }
    if (error && error != std::errc::file_exists)
      throw std::runtime_error("cannot create " + candidate.string() + ": " + error.message());
  }
  throw std::runtime_error("cannot find a free temporary folder name under " + root.string());
}

TemporaryFolder::~TemporaryFolder() {
  if (keep_test_files()) {
    std::fprintf(stderr, "kept test files in %s\n", path_.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ducktrail::test_support
