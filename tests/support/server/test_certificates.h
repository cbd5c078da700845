// Certificates made at test time with OpenSSL, written as PEM files into a folder: a private CA
// and server certificates it signs (for 127.0.0.1 and localhost unless told otherwise), so that
// HTTPS tests run the real server with a real chain of trust and no file kept in the repository.
#pragma once

#include <filesystem>
#include <string>

namespace ducktrail::test_support {

struct CertificateFiles {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM, unencrypted
};

class TestCertificateAuthority {
 public:
  // A new CA ("<name>.pem", "<name>.key") in `folder`. Throws std::runtime_error on failure.
  TestCertificateAuthority(const std::filesystem::path& folder, const std::string& name);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::filesystem::path& certificate() const { return files_.certificate; }

  // A server certificate signed by this CA for `alt_names` (OpenSSL's subjectAltName text),
  // valid from `valid_from_seconds` to `valid_until_seconds` around now, as "<name>.pem" and
  // "<name>.key" in the CA's folder.
  CertificateFiles issue(const std::string& name, const std::string& alt_names = "IP:127.0.0.1,DNS:localhost",
                         long valid_from_seconds = -60, long valid_until_seconds = 3600) const;

 private:
  std::filesystem::path folder_;
  CertificateFiles files_;
  void* certificate_ = nullptr;  // X509*
  void* key_ = nullptr;          // EVP_PKEY*
};

}  // namespace ducktrail::test_support
