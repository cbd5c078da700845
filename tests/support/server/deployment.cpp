// Every instance gets the same device secret through the environment, as the systemd unit's
// environment file gives it, so that a session one instance issued is valid at the others.
#include "support/server/deployment.h"

#include <stdexcept>

namespace ducktrail::test_support {
namespace {

// Runs server processes on loopback ports with one nginx in front. The constructor takes the
// instances one at a time: pick a port, start, wait until it listens. Only then does nginx get the
// collected addresses. start_instance() serves both this first start and a later restart, because
// ports_ keeps the port of each index.
const std::string kSecret = "DUCKTRAIL_DEVICE_SECRET=deployment-test-secret-0123456789abcdef";

}  // namespace

Deployment::Deployment(const std::filesystem::path& folder, DeploymentOptions options)
    : options_(std::move(options)) {
  std::vector<std::string> addresses;
  for (int i = 0; i < options_.instances; ++i) {
    ports_.push_back(free_port());
    // An empty slot, because start_instance() assigns through at(i), which throws for an index not
    // there yet.
    processes_.emplace_back();
    start_instance(i);
    addresses.push_back(instance_address(i));
  }
  nginx_ = std::make_unique<NginxProcess>(folder / "nginx", free_port(), addresses);
}

Deployment::~Deployment() {
  // The front goes first, so nginx is gone before the instances it forwards to.
  nginx_.reset();
  for (auto& process : processes_) {
    if (process) process->stop();
  }
}

void Deployment::start_instance(int index) {
  std::vector<std::string> arguments = server_arguments(options_.database);
  arguments[1] = instance_address(index);  // --listen
  arguments.insert(arguments.end(), {"--trusted-proxy", "127.0.0.1"});
  arguments.insert(arguments.end(), options_.instance_arguments.begin(), options_.instance_arguments.end());
  // The old process object goes before its successor starts, as both use the same port.
  processes_.at(index).reset();
  processes_.at(index) = std::make_unique<ServerProcess>(arguments, std::vector<std::string>{kSecret});
  if (processes_.at(index)->wait_until_listening() != ports_.at(index)) {
    throw std::runtime_error("instance " + std::to_string(index) + " did not start on " +
                             instance_address(index) + ": " + processes_.at(index)->standard_error());
  }
}

void Deployment::kill_instance(int index) { processes_.at(index)->kill_hard(); }

int Deployment::stop_instance(int index) { return processes_.at(index)->stop(); }

}  // namespace ducktrail::test_support
