// A deployment as an operator runs it, for end-to-end tests: ducktrail-server instances on one
// shared database, each on a port of its own, with nginx in front configured from deploy/. The
// database is what the instances' --db takes: a SQLite file serves one instance only (the server
// refuses a second process on it); a database engine shared by several instances serves as many
// as are asked for. Instances can be killed and started again on their port while nginx runs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/server/nginx_process.h"
#include "support/server/server_process.h"

namespace ducktrail::test_support {

struct DeploymentOptions {
  std::string database;  // every instance's --db
  int instances = 1;
  // More flags for every instance, after --listen, --db, --title-config, --log-level warn,
  // --trusted-proxy 127.0.0.1 and no time bound on the handler queue.
  std::vector<std::string> instance_arguments;
};

class Deployment {
 public:
  // Starts the instances, waits until each listens, then starts nginx in front of them; files in
  // `folder`. Throws std::runtime_error saying which part did not start.
  Deployment(const std::filesystem::path& folder, DeploymentOptions options);
  ~Deployment();

  std::string url() const { return nginx_->url(); }  // where the players connect
  NginxProcess& nginx() { return *nginx_; }
  int instances() const { return static_cast<int>(ports_.size()); }
  int instance_port(int index) const { return ports_.at(index); }
  std::string instance_address(int index) const { return "127.0.0.1:" + std::to_string(ports_.at(index)); }
  ServerProcess& instance(int index) { return *processes_.at(index); }

  void kill_instance(int index);   // SIGKILL: no chance to finish or flush anything
  void start_instance(int index);  // again, on its port and database
  int stop_instance(int index);    // SIGTERM; returns its exit status

 private:
  DeploymentOptions options_;
  std::vector<int> ports_;
  std::vector<std::unique_ptr<ServerProcess>> processes_;
  std::unique_ptr<NginxProcess> nginx_;
};

}  // namespace ducktrail::test_support
