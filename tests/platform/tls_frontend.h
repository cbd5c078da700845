// An HTTPS front for the test backend, as a hosted deployment's TLS terminator would be: it
// holds a freshly made self-signed certificate for 127.0.0.1 and forwards every request to the
// plain-HTTP server behind it.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace platform_test {

class TlsFrontend {
 public:
  // `ca_file`: where to write the certificate (PEM) for clients to trust.
  TlsFrontend(int upstream_port, const std::filesystem::path& ca_file);
  ~TlsFrontend();
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace platform_test
