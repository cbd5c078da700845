// When a write the outbox keeps is too old to send again, and how it then ends. The server
// remembers a write's Idempotency-Key for a day only: a write that may have reached it longer
// ago than `resend_within` (below that day) without an answer could be applied twice if sent
// again, so it ends instead, with an error line naming what it asked for (it may or may not have
// been saved), and so does the purchase it paid for. A write no try ever delivered (reached_ms 0)
// is sent however old it is. The desktop outbox and the browser's both follow this rule.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/backend/backend_types.h"
#include "platform/backend/outbox_journal.h"

namespace platform {

struct QueuedWrite;

// Below the server's shortest key lifetime (ducktrail-server --idempotency-hours, at least 24).
inline constexpr std::chrono::milliseconds kResendWithin = std::chrono::hours(20);

// Whether `record` may have reached the server longer than `resend_within` before `now_ms`.
bool resend_expired(const JournalRecord& record, int64_t now_ms, std::chrono::milliseconds resend_within);

// How an expired write ends: the error line to log, its error ("write_expired"), and the error of
// the purchase it paid for ("payment_refused"), when there is one.
struct ExpiredWrite {
  std::string log_line;
  BackendError error;
  std::optional<BackendError> unpaid_error;
};
ExpiredWrite expired_write(const QueuedWrite& write, const QueuedWrite* unpaid, int64_t now_ms);

}  // namespace platform
