// The suite's one temporary-folder helper: a new empty folder under the system's temporary
// folder whose name holds the process id, the running test and a counter, so parallel test
// processes and repeated calls never share one. It is removed with everything in it at the end
// of its scope, unless DUCKTRAIL_KEEP_TEST_FILES is set (to anything but "" or "0").
#pragma once

#include <filesystem>
#include <string>

namespace ducktrail::test_support {

class TemporaryFolder {
 public:
  // Creates <temp>/ducktrail-<label>-<pid>-<Suite.Test>-<n>, readable and writable by the owner
  // only; throws std::runtime_error when it cannot. Outside a test the test's part is left out.
  explicit TemporaryFolder(const std::string& label = "test");
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Whether DUCKTRAIL_KEEP_TEST_FILES asks to keep test files for a look after the run.
bool keep_test_files();

}  // namespace ducktrail::test_support
