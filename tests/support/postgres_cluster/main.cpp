// postgres_test_cluster start|stop FOLDER: starts the PostgreSQL cluster a test run shares
// (its files in a folder of /tmp, which the postgres user can reach wherever the build is;
// its address in FOLDER/url, where the tests look for it), or stops it and removes its files.
// CTest runs these as the set-up and clean-up of the tests that use PostgreSQL.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/server/postgres_cluster.h"

namespace {

using ducktrail::test_support::PostgresCluster;

// Stops the cluster FOLDER points at, if any (also one left by a run that was cut short).
void stop(const std::filesystem::path& folder) {
  std::ifstream pointer(folder / "cluster");
  std::string files;
  if (std::getline(pointer, files) && !files.empty()) PostgresCluster::stop_and_remove(files);
  std::error_code ignored;
  std::filesystem::remove(folder / "cluster", ignored);
  std::filesystem::remove(folder / "url", ignored);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "stop")) {
    std::cerr << "usage: postgres_test_cluster start|stop FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  stop(folder);
  if (std::string(argv[1]) == "stop") return 0;
  try {
    std::filesystem::create_directories(folder);
    char files[] = "/tmp/ducktrail-pg-XXXXXX";
    if (!::mkdtemp(files)) throw std::runtime_error("cannot make a folder in /tmp");
    std::ofstream(folder / "cluster") << files << "\n";
    PostgresCluster cluster{std::filesystem::path(files)};
    cluster.keep_running();
    std::ofstream(folder / "url") << cluster.url("postgres") << "\n";
    std::cout << "PostgreSQL test cluster at " << cluster.url("postgres") << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
