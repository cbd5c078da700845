// postgres_test_cluster start|stop FOLDER: starts the PostgreSQL cluster a test run shares
// (writing its address to FOLDER/url, where the tests look for it), or stops it and removes
// FOLDER. CTest runs these as the set-up and clean-up of the tests that use PostgreSQL.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/server/postgres_cluster.h"

int main(int argc, char** argv) {
  using ducktrail::test_support::PostgresCluster;
  if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "stop")) {
    std::cerr << "usage: postgres_test_cluster start|stop FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  // A cluster left by a run that was cut short goes first.
  if (std::filesystem::exists(folder / "data")) PostgresCluster::stop_and_remove(folder);
  if (std::string(argv[1]) == "stop") return 0;
  try {
    std::filesystem::create_directories(folder);
    PostgresCluster cluster(folder);
    cluster.keep_running();
    std::ofstream(folder / "url") << cluster.url("postgres") << "\n";
    std::cout << "PostgreSQL test cluster at " << cluster.url("postgres") << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
