// A throwaway PostgreSQL 15 cluster for the tests, and a fresh database in it for each test
// that wants one. A test run shares one cluster: the one the test suite started before the
// tests (its address is in <build>/postgres-test/url), or else one this process starts itself
// in a temporary folder and stops at exit. PostgreSQL refuses to run as root, so as root the
// cluster runs as the `postgres` user the Debian package makes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace ducktrail::test_support {

class PostgresCluster {
 public:
  // Makes the cluster's files in `folder` (which it owns) and starts it, on a Unix socket in
  // that folder only; throws std::runtime_error, with the server's log, when it cannot.
  explicit PostgresCluster(std::filesystem::path folder);
  ~PostgresCluster();  // stops it (immediate) and removes the folder
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // postgresql:///<name>?host=<socket folder>&port=<port>&user=postgres
  std::string url(const std::string& database) const;
  void stop();   // fast shutdown; the files stay
  void start();  // again after stop()
  const std::filesystem::path& folder() const { return folder_; }
  void keep_running() { keep_running_ = true; }  // the destructor leaves the cluster and its files
  // Stops the cluster whose files are in `folder` at once and removes the folder.
  static void stop_and_remove(const std::filesystem::path& folder);

  // The shared cluster of this test run.
  static std::string shared_url(const std::string& database);

 private:
  void as_cluster_user(const std::string& command) const;
  std::filesystem::path folder_;
  int port_ = 5432;
  bool keep_running_ = false;
};

// A new, empty database in the shared cluster, dropped when this goes.
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  const std::string& url() const { return url_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string url_;
};

// The database standing for the SQLite file `path` in this process: the same one for the same
// path, new and empty the first time; dropped at exit.
std::string database_for_path(const std::filesystem::path& path);

// Runs one SQL command in `url`'s database; throws std::runtime_error when it fails.
void run_sql(const std::string& url, const std::string& sql);

// The engine the server tests run on: "postgres" when DUCKTRAIL_TEST_ENGINE says so, else
// "sqlite".
bool testing_postgres();

}  // namespace ducktrail::test_support
