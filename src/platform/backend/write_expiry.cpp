// The resend limit of a write that may have reached the server, and the texts it ends with.
#include "platform/backend/write_expiry.h"

#include <cstdio>

#include "platform/backend/write_outbox.h"

namespace platform {

namespace {

std::string hours_text(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f h", static_cast<double>(ms) / 3'600'000.0);
  return text;
}

}  // namespace

// The limit itself still counts as in time: with 20 hours, a write first tried exactly 20 hours
// ago is sent, and one millisecond more ends it. If the wall clock was set back, the difference is
// negative and the write is not expired.
bool resend_expired(const JournalRecord& record, int64_t now_ms, std::chrono::milliseconds resend_within) {
  return record.reached_ms != 0 && now_ms - record.reached_ms > resend_within.count();
}

// Expects a write that resend_expired accepted: with reached_ms 0 the age in the texts would be
// counted from 1970. `unpaid` may be null; unpaid_error is then left empty, so callers read it
// only when they passed a purchase.
ExpiredWrite expired_write(const QueuedWrite& write, const QueuedWrite* unpaid, int64_t now_ms) {
  const std::string since = hours_text(now_ms - write.record.reached_ms);
  ExpiredWrite ended;
  ended.log_line = "backend outbox: " + write.route + " " + write.record.request.dump() +
                   " may have reached the server " + since +
                   " ago and was never answered; it is not sent again, since the server may have "
                   "forgotten the key that makes a resend harmless: it may or may not have been saved";
  if (unpaid)
    ended.log_line +=
        " (nor is " + unpaid->route + " " + unpaid->record.request.dump() + ", which it paid for)";
  const std::string why = "not sent again: it may have reached the server " + since +
                          " ago without an answer, past the time the server keeps its key";
  ended.error = BackendError{write.route, 0, "write_expired", why};
  if (unpaid) {
    ended.unpaid_error = BackendError{
        unpaid->route, 0, "payment_refused",
        "not sent: the subtraction paying for it was not sent again (" + write.route + ": " + why + ")"};
  }
  return ended;
}

}  // namespace platform
