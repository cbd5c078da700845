// A browser has no embedded backend: the page talks to the server that served it. start() says
// so, and the program goes on with the offline client, as when a desktop's embedded one fails.
#include "app/game/embedded_backend.h"

namespace ducktrail::server {
class Server {};
}  // namespace ducktrail::server

namespace app {

engine::Result<std::unique_ptr<EmbeddedBackend>> EmbeddedBackend::start(const std::filesystem::path&,
                                                                        const std::filesystem::path&,
                                                                        ProfileSync) {
  return engine::Error{"a page has no embedded backend: it uses the server that served it"};
}

std::filesystem::path EmbeddedBackend::default_data_folder() { return "/data"; }

EmbeddedBackend::EmbeddedBackend(std::unique_ptr<ducktrail::server::Server> server,
                                 std::filesystem::path database_path, ProfileSync sync)
    : server_(std::move(server)), database_path_(std::move(database_path)), sync_(sync) {}

EmbeddedBackend::~EmbeddedBackend() = default;

std::string EmbeddedBackend::base_url() const { return ""; }
int EmbeddedBackend::port() const { return 0; }

}  // namespace app
