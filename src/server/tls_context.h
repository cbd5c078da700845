// The server's side of TLS: the OpenSSL context every HTTPS connection of one server shares,
// made from the operator's PEM files of a certificate (its chain, leaf first) and its private
// key. A file that is missing, unreadable or not what it should be, a key that is not the
// certificate's, or a certificate out of its validity stops the start with one clear message.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <memory>

namespace ducktrail::server {

// Throws std::runtime_error naming the file and what is wrong with it.
std::unique_ptr<boost::asio::ssl::context> make_tls_context(const std::filesystem::path& certificate,
                                                            const std::filesystem::path& key);

}  // namespace ducktrail::server
