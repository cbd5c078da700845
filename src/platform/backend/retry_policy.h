// How one try of a backend call is judged, and how long the next try waits. Transport failures,
// 408, 429 and 5xx (the server's own "try again later") are worth another try; 401 means the
// session must be renewed first; every other answer is final. The wait doubles from try to try
// up to a cap, with jitter so that clients which failed together do not all come back together,
// and is never shorter than the Retry-After the server asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace platform {

// One try as the transport saw it.
struct Attempt {
  int status = 0;  // 0: the transport failed
  std::string body;
  std::string transport_error;                           // what failed, when status is 0
  std::optional<std::chrono::milliseconds> retry_after;  // the answer's Retry-After, when it had one
  // True only when the request surely never reached the server: no connection could be made.
  bool not_delivered = false;
};

enum class Verdict {
  answered,       // final: a success, or a refusal the caller must see
  try_again,      // transport failure, 408, 429 or 5xx
  renew_session,  // 401: log in again, then try again
};

// `needs_session`: whether the call carried a session ticket (a 401 of the login is final).
Verdict judge(const Attempt& attempt, bool needs_session);

// Retry-After in seconds ("120"); nullopt for anything else (the HTTP-date form is not used by
// our server and is ignored). Values past an hour are held to an hour.
std::optional<std::chrono::milliseconds> parse_retry_after(const std::string& value);

// One line saying why a try failed: "could not connect to …" or "503 storage_unavailable: …".
std::string failure_text(const Attempt& attempt);

// A wait as the log lines say it: "1.4 s".
std::string retry_wait_text(std::chrono::milliseconds wait);

struct BackoffSettings {
  std::chrono::milliseconds first{200};  // the wait after the first failed try
  std::chrono::milliseconds cap{8000};   // the longest wait the doubling reaches
};

class Backoff {
 public:
  Backoff(BackoffSettings settings, uint64_t seed) : settings_(settings), random_(seed) {}

  // The wait after `failures` failed tries in a row (1 after the first): first * 2^(failures-1),
  // at most the cap, of which a random part of up to a half is left out; at least `retry_after`.
  std::chrono::milliseconds delay(int failures, std::optional<std::chrono::milliseconds> retry_after = {});

 private:
  BackoffSettings settings_;
  std::mt19937_64 random_;
};

}  // namespace platform
