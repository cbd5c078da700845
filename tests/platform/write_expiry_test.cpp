// The rule both outboxes (the desktop's journal, the browser's storage) follow for a write that
// may have reached the server long ago: when it is too old to send again, which purchase ends
// with the subtraction paying for it, and what the ending says.
#include "platform/backend/write_expiry.h"

#include <gtest/gtest.h>

#include "platform/backend/outbox_entry.h"
#include "platform/backend/write_outbox.h"

namespace {

using namespace std::chrono_literals;
using platform::AnyCall;
using platform::QueuedWrite;

constexpr int64_t kHourMs = 3'600'000;
// A fixed "now" in milliseconds, passed in by the tests, keeps the ages exact and independent of
// the real clock.
constexpr int64_t kNow = 1'800'000'000'000;

// Builds a queued write as the client would and gives it an owner. Only the device varies, so two
// writes have the same owner exactly when their device digests match.
std::shared_ptr<QueuedWrite> made(AnyCall call, const std::string& device = "digest-a") {
  auto write = std::make_shared<QueuedWrite>(platform::queued_write(std::move(call)));
  write->record.owner = {"ducktrail", "account-a", device};
  return write;
}
std::shared_ptr<QueuedWrite> subtraction(const std::string& device = "digest-a") {
  return made(AnyCall::of<platform::SubtractCurrency>({"CO", 40}, nullptr, nullptr), device);
}
std::shared_ptr<QueuedWrite> purchase(const std::string& device = "digest-a") {
  return made(AnyCall::of<platform::PurchaseItem>({"1", "duck5", 40, "CO"}, nullptr, nullptr), device);
}
std::shared_ptr<QueuedWrite> addition() {
  return made(AnyCall::of<platform::AddCurrency>({"CO", 5}, nullptr, nullptr));
}

// The limit itself is still allowed: a write that reached the server exactly 20 h ago may be sent
// again, and one millisecond more expires it.
TEST(WriteExpiryTest, OnlyAWriteThatMayHaveReachedTheServerLongerAgoThanTheLimitExpires) {
  struct Case {
    int64_t reached_ago_ms;  // -1: no try reached the server
    bool expired;
  };
  for (const Case& c : {Case{-1, false}, Case{0, false}, Case{19 * kHourMs, false}, Case{20 * kHourMs, false},
                        Case{20 * kHourMs + 1, true}, Case{400 * kHourMs, true}}) {
    SCOPED_TRACE(c.reached_ago_ms);
    platform::JournalRecord record;
    record.queued_ms = kNow - 500 * kHourMs;  // however old: only the first reach counts
    // A reached_ms of 0 means that no try reached the server, so such a write never expires, even
    // though it was queued 500 h ago.
    record.reached_ms = c.reached_ago_ms < 0 ? 0 : kNow - c.reached_ago_ms;
    EXPECT_EQ(platform::resend_expired(record, kNow, platform::kResendWithin), c.expired);
  }
  platform::JournalRecord reached;
  reached.reached_ms = kNow - 2000;
  EXPECT_TRUE(platform::resend_expired(reached, kNow, 1s)) << "the limit is a setting";
}

// The search starts behind the ending subtraction and passes over writes of other owners. The
// first write of the same owner decides: a purchase there is the one paid for, while anything
// else, such as an addition, means none. An ending write that is not a subtraction, or is no
// longer in the queue, pays for nothing.
TEST(WriteExpiryTest, TheSubtractionPaysForThePurchaseItsOwnerQueuedNextOnly) {
  const auto paying = subtraction();
  const auto duck = purchase();
  const auto other_device = purchase("digest-b");
  struct Case {
    const char* what;
    std::deque<std::shared_ptr<QueuedWrite>> queue;
    // The write being ended; the field after it is the purchase expected to end with it, null for
    // none.
    std::shared_ptr<QueuedWrite> ends;
    std::shared_ptr<QueuedWrite> paid;
  };
  const std::vector<Case> cases = {
      {"right behind", {paying, duck}, paying, duck},
      {"another device's write between", {paying, other_device, duck}, paying, duck},
      {"only another device's purchase", {paying, other_device}, paying, nullptr},
      {"an addition of the owner between", {paying, addition(), duck}, paying, nullptr},
      {"the purchase before the subtraction", {duck, paying}, paying, nullptr},
      {"not a subtraction", {duck, paying}, duck, nullptr},
      {"no longer queued", {duck}, paying, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Shared pointers compare by identity, so the result must be the very object in the queue and
    // not another purchase with the same contents.
    EXPECT_EQ(platform::purchase_paid_by(c.queue, c.ends), c.paid);
  }
}

TEST(WriteExpiryTest, TheEndingNamesTheWriteWhatItAskedAndThePurchaseItPaidFor) {
  const auto paying = subtraction();
  paying->route = "/currency/subtract";
  // Reached 25 h before kNow, which the message below must show as "25.0 h".
  paying->record.reached_ms = kNow - 25 * kHourMs;
  const auto duck = purchase();
  duck->route = "/purchase";

  // With no purchase passed, only the subtraction is reported and unpaid_error stays empty.
  const platform::ExpiredWrite alone = platform::expired_write(*paying, nullptr, kNow);
  EXPECT_EQ(alone.error.code, "write_expired");
  EXPECT_EQ(alone.error.route, "/currency/subtract");
  EXPECT_NE(alone.error.message.find("25.0 h"), std::string::npos) << alone.error.message;
  // The log line carries the whole request, so the amount and currency of a write with an unknown
  // outcome can be read from the log.
  EXPECT_NE(alone.log_line.find(paying->record.request.dump()), std::string::npos) << alone.log_line;
  EXPECT_NE(alone.log_line.find("may or may not have been saved"), std::string::npos) << alone.log_line;
  EXPECT_FALSE(alone.unpaid_error);

  // The same subtraction with its purchase: the purchase gets an error of its own under its own
  // route, with the code payment_refused and not write_expired, and the one log line names both
  // writes.
  const platform::ExpiredWrite both = platform::expired_write(*paying, duck.get(), kNow);
  // An assertion that stops the test, because the lines below dereference the optional error.
  ASSERT_TRUE(both.unpaid_error);
  EXPECT_EQ(both.unpaid_error->code, "payment_refused");
  EXPECT_EQ(both.unpaid_error->route, "/purchase");
  EXPECT_NE(both.log_line.find("/purchase " + duck->record.request.dump()), std::string::npos)
      << both.log_line;
}

}  // namespace
