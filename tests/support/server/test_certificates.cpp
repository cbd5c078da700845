// P-256 keys, SHA-256 signatures, X.509 v3 with the extensions a verifying client checks.
#include "support/server/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace ducktrail::test_support {
namespace {

// Builds a short-lived chain of trust: a self-signed CA, and server certificates signed with its
// key. new_certificate() fills in the basic fields, add_extension() turns OpenSSL's configuration
// text into extensions, and X509_sign() comes after both because the signature covers them. The CA
// object keeps its certificate and key in memory for issue(), which takes the issuer name and
// signing key from them. Results leave as PEM files in the CA's folder, which must already exist.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) throw std::runtime_error("bad certificate extension " + value);
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

X509* new_certificate(EVP_PKEY* key, const std::string& common_name, long from, long until) {
  // Shared by CA and server certificates and raised before use, so the first serial is 2 and later
  // ones differ.
  static long serial = 1;
  X509* certificate = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
  // Both times are offsets in seconds from now: -60 and 3600 make a certificate valid from a
  // minute ago for another hour, and a negative `until` makes one that has expired.
  X509_gmtime_adj(X509_getm_notBefore(certificate), from);
  X509_gmtime_adj(X509_getm_notAfter(certificate), until);
  X509_set_pubkey(certificate, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return certificate;
}

void write_pem(const std::filesystem::path& path, X509* certificate, EVP_PKEY* key) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write " + path.string());
  // Writes the certificate if there is one, else the key. The null cipher leaves the key
  // unencrypted.
  const bool written = certificate != nullptr
                           ? PEM_write_X509(out, certificate) == 1
                           : PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(out);
  if (!written) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder,
                                                   const std::string& name)
    : folder_(folder) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("cannot make a key");
  X509* certificate = new_certificate(key, "Duck Trail test CA " + name, -60, 3600);
  // Issuer and subject are the same name, and the key below is the certificate's own: this makes
  // it self-signed.
  X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
  add_extension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  // A hash of the public key, so the key must be set first. issue() needs this extension on the CA
  // for its authority key identifier.
  add_extension(certificate, certificate, NID_subject_key_identifier, "hash");
  X509_sign(certificate, key, EVP_sha256());
  certificate_ = certificate;
  key_ = key;
  files_ = {folder / (name + ".pem"), folder / (name + ".key")};
  write_pem(files_.certificate, certificate, nullptr);
  write_pem(files_.key, nullptr, key);
}

// The members are void pointers, so they must be cast back to reach the matching OpenSSL free
// functions.
TestCertificateAuthority::~TestCertificateAuthority() {
  X509_free(static_cast<X509*>(certificate_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

CertificateFiles TestCertificateAuthority::issue(const std::string& name, const std::string& alt_names,
                                                 long valid_from_seconds, long valid_until_seconds) const {
  X509* issuer = static_cast<X509*>(certificate_);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("cannot make a key");
  X509* certificate = new_certificate(key, name, valid_from_seconds, valid_until_seconds);
  // Must equal the CA's subject, by which a verifying client finds the issuer.
  X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
  add_extension(certificate, issuer, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(certificate, issuer, NID_key_usage, "critical,digitalSignature");
  add_extension(certificate, issuer, NID_ext_key_usage, "serverAuth");
  add_extension(certificate, issuer, NID_subject_alt_name, alt_names);
  // Copies the CA's subject key identifier; "always" makes this fail if the CA has none.
  add_extension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
  X509_sign(certificate, static_cast<EVP_PKEY*>(key_), EVP_sha256());
  // The name decides the files, so issuing the same name again overwrites the earlier pair, and
  // the CA's own name would overwrite the CA's files.
  const CertificateFiles files{folder_ / (name + ".pem"), folder_ / (name + ".key")};
  write_pem(files.certificate, certificate, nullptr);
  write_pem(files.key, nullptr, key);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return files;
}

}  // namespace ducktrail::test_support
