// ducktrail-server: the backend service as a program. Parses the command line and runs the
// server library until SIGINT or SIGTERM; everything else lives in src/server/.
#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "server/seed.h"
#include "server/server.h"

namespace {

// "host:port" -> host and port; false when it is not of that form.
bool split_listen(const std::string& text, std::string& host, int& port) {
  // Splits at the last colon, so an IPv6 host keeps its own: "[::1]:8470" gives host "[::1]" and
  // port 8470. A colon in first place would leave the host empty and is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  try {
    std::size_t used = 0;
    port = std::stoi(text.substr(colon + 1), &used);
    // stoi stops at the first character that is no digit, so the whole rest must have been used:
    // "80x" uses 2 of 3 characters and is refused. An empty or overflowing number throws and ends
    // in the catch. The caller must not use `host` or `port` after false, as they may already be
    // overwritten.
    return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
  } catch (const std::exception&) {
    return false;
  }
}

// Every open connection is a file descriptor: take the hard limit, not the often small soft one.
void raise_open_file_limit() {
  rlimit limit{};
  // Raising the soft limit up to the hard one needs no privilege. Failure is not reported: the
  // server then runs with the limit it was given.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Duck Trail backend service"};
  ducktrail::server::ServerOptions options;
  // These locals hold what the command line can spell, plain text and numbers; after parsing they
  // are turned into the durations, the enum and the host and port that `options` wants.
  std::string listen = "127.0.0.1:8470";
  std::string durability = "full";
  int session_hours = 24;
  int idempotency_hours = 24;
  std::size_t seed_players = 0;
  // capture_default_str() notes the variable's value at the time of the call for --help, so each
  // default has to be set before its option is added.
  app.add_option("--listen", listen, "host:port to listen on (port 0 picks a free one)")
      ->capture_default_str();
  app.add_option("--db", options.database_path,
                 "SQLite database file, or a PostgreSQL database: postgres://user@host:port/name")
      ->required();
  app.add_option("--db-pool", options.database_pool, "PostgreSQL connections of this server")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  app.add_option("--title-config", options.title_config_path, "title config (TOML)")->required();
  app.add_option("--log-level", options.log_level, "trace, debug, info, warn, error, critical or off")
      ->capture_default_str();
  app.add_option(
      "--secret-file", options.secret_path,
      "device-id hash key file (default: <db>.secret; the DUCKTRAIL_DEVICE_SECRET environment variable, "
      "when set, is used instead)");
  // The upper bound is 8760 hours, one year.
  app.add_option("--session-hours", session_hours, "session ticket lifetime in hours")
      ->capture_default_str()
      ->check(CLI::Range(1, 24 * 365));
  app.add_option("--idempotency-hours", idempotency_hours,
                 "how long a keyed write's answer is kept for a repeat of its key (at least 24)")
      ->capture_default_str()
      ->check(CLI::Range(24, 24 * 365));
  // Both bounds are written as std::size_t so that the range has the type of the field. At about
  // 72 bytes each, 1000000 entries take about 72 MB.
  app.add_option("--session-cache-entries", options.session_cache_entries,
                 "sessions kept in memory, about 72 bytes each; past it those not found lately make room"
                 " (0: none)")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{0}, std::size_t{1} << 30));
  // Only these two words pass, which lets the conversion after parsing treat everything but "full"
  // as normal.
  app.add_option("--durability", durability, "full (survives power loss) or normal (survives a crash)")
      ->capture_default_str()
      ->check(CLI::IsMember({"full", "normal"}));
  // Rate limits of the login route (src/server/login_limit_settings.h); a rate of 0 lifts one.
  auto& limits = options.login_limits;
  // `limits` refers into `options`, so parsing writes these values straight to their place and
  // nothing has to be copied afterwards.
  app.add_option("--login-rate-per-address", limits.login_per_address.per_second,
                 "logins a second from one client address (IPv6: one /64); 0: no limit")
      ->capture_default_str();
  app.add_option("--login-burst-per-address", limits.login_per_address.burst,
                 "logins at once from one client address")
      ->capture_default_str();
  app.add_option("--login-rate-per-device", limits.login_per_device.per_second,
                 "logins a second of one device; 0: no limit")
      ->capture_default_str();
  app.add_option("--login-burst-per-device", limits.login_per_device.burst, "logins at once of one device")
      ->capture_default_str();
  app.add_option("--account-rate-per-address", limits.account_creation_per_address.per_second,
                 "new accounts a second from one client address; 0: no limit")
      ->capture_default_str();
  app.add_option("--account-burst-per-address", limits.account_creation_per_address.burst,
                 "new accounts at once from one client address")
      ->capture_default_str();
  app.add_option("--rate-limit-buckets", limits.max_buckets,
                 "clients each rate limit keeps track of; past it the bucket closest to full makes room")
      ->capture_default_str();
  // Connection handling and limits (src/server/http_settings.h says what each one bounds).
  long keep_alive_ms = options.keep_alive_timeout.count();
  // count() gives ticks in the field's own unit, so the unit in each local's name must agree with
  // the type of its field and with the conversion back after parsing. Starting from the fields
  // keeps the defaults in ServerOptions alone.
  long header_ms = options.header_timeout.count();
  long body_ms = options.body_timeout.count();
  long write_ms = options.write_timeout.count();
  long retry_after_seconds = options.retry_after.count();
  long queue_wait_ms = options.handler_queue_wait.count();
  app.add_option("--io-threads", options.io_threads, "threads that serve the connections")
      ->capture_default_str()
      ->check(CLI::Range(1, 256));
  app.add_option("--handler-threads", options.handler_threads, "threads that run requests")
      ->capture_default_str()
      ->check(CLI::Range(1, 4096));
  app.add_option("--handler-queue", options.handler_queue,
                 "requests waiting for a handler thread; beyond it 503 overloaded")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  // Zero is inside this range because it means no bound; the timeouts further down start at 1. The
  // top, 3600000 ms, is one hour.
  app.add_option(
         "--handler-queue-wait-ms", queue_wait_ms,
         "longest wait of a request, to be read and then for a handler thread; beyond it 503 overloaded"
         " (0: no bound)")
      ->capture_default_str()
      ->check(CLI::Range(0, 3600000));
  // Given in seconds, unlike the millisecond options around it, because the Retry-After header
  // counts whole seconds.
  app.add_option("--retry-after", retry_after_seconds, "Retry-After seconds of 503 answers")
      ->capture_default_str()
      ->check(CLI::Range(0, 3600));
  app.add_option("--max-connections", options.max_connections, "open connections in all")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000000));
  app.add_option("--max-connections-per-address", options.max_connections_per_address,
                 "open connections from one client address")
      ->capture_default_str()
      ->check(CLI::Range(1, 10000000));
  std::string web_root;
  // The folder check runs only when the option is given, so it may be left out; a path that is no
  // existing folder is refused while parsing, before anything starts.
  app.add_option("--web-root", web_root,
                 "folder of the built game page (build-web/web) to serve on the API's origin")
      ->check(CLI::ExistingDirectory);
  app.add_option("--cors-origin", options.cors_origins,
                 "a page origin allowed to call the API from elsewhere, e.g. https://games.example.com "
                 "(repeatable; none by default)");
  // Only the last hop is used because the proxy itself appends it; the hops before it can be
  // anything the client chose to send. The limits per client address depend on this, since behind
  // a proxy all connections come from the proxy's address.
  app.add_option("--trusted-proxy", options.trusted_proxies,
                 "address of a reverse proxy whose last X-Forwarded-For hop names the client (repeatable)");
  app.add_option("--keep-alive-requests", options.keep_alive_max_requests, "requests on one connection")
      ->capture_default_str()
      ->check(CLI::Range(1, 100000000));
  // The top is 86400000 ms, a whole day, while the header, body and write timeouts stop at one
  // hour.
  app.add_option("--idle-timeout-ms", keep_alive_ms, "idle time before a connection is closed")
      ->capture_default_str()
      ->check(CLI::Range(1, 86400000));
  app.add_option("--header-timeout-ms", header_ms, "time for a whole request header")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600000));
  app.add_option("--body-timeout-ms", body_ms, "time for a whole request body")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600000));
  app.add_option("--write-timeout-ms", write_ms, "time for a whole answer")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600000));
  // Between 1 KiB and 1 MiB; the body limit below goes up to 1 GiB.
  app.add_option("--max-header-bytes", options.max_header_bytes, "request line and header fields")
      ->capture_default_str()
      ->check(CLI::Range(1024, 1048576));
  app.add_option("--max-body-bytes", options.max_body_bytes, "request body, after de-chunking")
      ->capture_default_str()
      ->check(CLI::Range(1, 1073741824));
  // HTTPS without a terminating proxy: the device identifier is a credential.
  long tls_handshake_ms = options.tls_handshake_timeout.count();
  auto* tls_cert = app.add_option("--tls-cert", options.tls_certificate_file,
                                  "serve HTTPS with this certificate (PEM, its chain leaf first)");
  auto* tls_key = app.add_option("--tls-key", options.tls_key_file, "the private key (PEM) of --tls-cert");
  // Each option needs the other, so a certificate without its key, or a key without its
  // certificate, is refused while parsing. Leaving out both is accepted.
  tls_cert->needs(tls_key);
  tls_key->needs(tls_cert);
  app.add_option("--tls-handshake-timeout-ms", tls_handshake_ms, "time for a whole TLS handshake")
      ->capture_default_str()
      ->check(CLI::Range(1, 3600000));
  app.add_option("--seed-players", seed_players, "add this many test players to the database and exit");
  // Every refusal is one line on stderr, as for a bad config.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    // CLI11 uses this text only for real errors; --help also leaves through the parser's exit but
    // prints the help and returns 0.
    return std::string("ducktrail-server: ") + error.what() + " (see --help)\n";
  });
  // The macro returns from main on a parse error or --help, so nothing below runs with options
  // that were not fully checked.
  CLI11_PARSE(app, argc, argv);
  options.web_root = web_root;
  // The hash key may also come from the environment, so it need not sit in a file or on the
  // command line, where other users could read it.
  if (const char* secret = std::getenv("DUCKTRAIL_DEVICE_SECRET"); secret && *secret) options.secret = secret;

  // A malformed address ends with exit code 2, as distinct from 1 for a failure of seeding or
  // starting. Port 0 passes the check.
  if (!split_listen(listen, options.host, options.port)) {
    std::cerr << "ducktrail-server: --listen must be host:port, got \"" << listen << "\"\n";
    return 2;
  }
  // The locals hold the user's values only after parsing, and both the seeding and the server take
  // `options` as it stands, so all these conversions belong between the two. A new option with its
  // own local needs its line here, or its value is dropped without a word.
  options.session_lifetime = std::chrono::hours(session_hours);
  options.idempotency_retention = std::chrono::hours(idempotency_hours);
  options.keep_alive_timeout = std::chrono::milliseconds(keep_alive_ms);
  options.header_timeout = std::chrono::milliseconds(header_ms);
  options.body_timeout = std::chrono::milliseconds(body_ms);
  options.write_timeout = std::chrono::milliseconds(write_ms);
  options.retry_after = std::chrono::seconds(retry_after_seconds);
  options.handler_queue_wait = std::chrono::milliseconds(queue_wait_ms);
  options.tls_handshake_timeout = std::chrono::milliseconds(tls_handshake_ms);
  options.durability =
      durability == "full" ? ducktrail::server::Durability::full : ducktrail::server::Durability::normal;

  // Seeding comes after all options are converted but before any server exists, so this path never
  // listens. An empty error text means success; the default of 0 players skips it.
  if (seed_players > 0) {
    const std::string error = ducktrail::server::seed_players(options, seed_players);
    if (!error.empty()) {
      std::cerr << "ducktrail-server: " << error << "\n";
      return 1;
    }
    return 0;
  }

  // Done before the server starts, so the raised limit already holds when the first connections
  // are accepted.
  raise_open_file_limit();
  // By default either signal would kill the process at once, without server.stop(). Blocked, it
  // stays pending until sigwait takes it, even if it arrives while the server is still starting.
  // The mask has to be set before the server creates threads, because one thread that leaves the
  // signals unblocked would be enough for the default action to strike.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread started from here inherits the mask

  ducktrail::server::Server server(options);
  if (auto started = server.start(); !started) {
    std::cerr << "ducktrail-server: " << started.error << "\n";
    return 1;
  }
  // Printed only after a successful start, so a script can take this line as the sign that the
  // server is up. std::endl flushes it, which matters when the output is a pipe or a file.
  std::cout << "ducktrail-server listening on " << server.base_url() << std::endl;
  int received = 0;
  // The main thread sleeps here for the whole life of the server. Which of the two signals came
  // makes no difference, so `received` is not looked at.
  sigwait(&signals, &received);
  // Both signals are still blocked during the stop, so a second Ctrl+C does not cut it short.
  server.stop();
  return 0;
}
