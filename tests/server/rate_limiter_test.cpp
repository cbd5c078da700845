// The token buckets on a clock the test moves by hand: a burst and then the rate, the wait a
// refusal reports and its rounding to Retry-After seconds, keys that do not share a bucket, and
// the fixed table under a flood of distinct keys (memory stays put, a drained bucket keeps its
// place, full buckets give their slots back).
#include "server/rate_limiter.h"

#include <gtest/gtest.h>

#include "server/login_limits.h"

namespace ducktrail::server::testing {
namespace {

using namespace std::chrono_literals;
using Clock = RateLimiter::Clock;

// A clock that only moves when the test says so.
struct ManualClock {
  Clock::time_point now{std::chrono::hours(1)};
  RateLimiter::Now function() {
    return [this] { return now; };
  }
};

RateLimiter::Key key(std::uint64_t n) { return {7, n}; }

TEST(RateLimiter, BurstThenRateWithRefusalsThatTakeNothing) {
  ManualClock clock;
  RateLimiter limiter(RateLimit{2, 3}, 64, clock.function());  // a token every 500 ms, 3 at once
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take(key(1)), Clock::duration::zero()) << "take " << i;
  EXPECT_EQ(limiter.take(key(1)), Clock::duration(500ms));
  clock.now += 200ms;
  EXPECT_EQ(limiter.take(key(1)), Clock::duration(300ms));
  // Refused takes took nothing: the token is back exactly one interval after the burst.
  clock.now += 300ms;
  EXPECT_EQ(limiter.take(key(1)), Clock::duration::zero());
  EXPECT_EQ(limiter.take(key(1)), Clock::duration(500ms));
  // A long quiet spell refills to the burst and no further.
  clock.now += 1h;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take(key(1)), Clock::duration::zero()) << "after rest " << i;
  EXPECT_GT(limiter.take(key(1)), Clock::duration::zero());
  // Another key has a bucket of its own.
  EXPECT_EQ(limiter.take(key(2)), Clock::duration::zero());
}

TEST(RateLimiter, AGivenBackTokenIsTakenAgainButNeverBeyondTheBurst) {
  ManualClock clock;
  RateLimiter limiter(RateLimit{2, 3}, 64, clock.function());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(limiter.take(key(1)), Clock::duration::zero());
  ASSERT_GT(limiter.take(key(1)), Clock::duration::zero());
  limiter.give_back(key(1));
  EXPECT_EQ(limiter.take(key(1)), Clock::duration::zero());
  EXPECT_GT(limiter.take(key(1)), Clock::duration::zero());
  limiter.give_back(key(2));  // no bucket: nothing to give back, and nobody else's changes
  EXPECT_GT(limiter.take(key(1)), Clock::duration::zero());
  // A bucket that is full again takes no extra token.
  clock.now += 1h;
  limiter.give_back(key(1));
  EXPECT_EQ(limiter.take(key(1)), Clock::duration::zero());
  limiter.give_back(key(1));
  limiter.give_back(key(1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take(key(1)), Clock::duration::zero()) << "take " << i;
  EXPECT_GT(limiter.take(key(1)), Clock::duration::zero());
}

TEST(RateLimiter, NoLimitGrantsEverythingAndKeepsNothing) {
  ManualClock clock;
  RateLimiter limiter(RateLimit{0, 1}, 1000, clock.function());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(limiter.take(key(1)), Clock::duration::zero());
  EXPECT_EQ(limiter.capacity(), 0u);
}

TEST(RateLimiter, FloodOfDistinctKeysStaysInTheTableAndFreesADrainedBucketOfNobody) {
  ManualClock clock;
  RateLimiter limiter(RateLimit{1, 5}, 256, clock.function());
  const std::size_t capacity = limiter.capacity();
  ASSERT_GE(capacity, 256u);
  ASSERT_LT(capacity, 512u);
  // The abuser drains its bucket; a flood of one-off keys follows, each taking one token.
  for (int i = 0; i < 5; ++i) limiter.take(key(0));
  ASSERT_GT(limiter.take(key(0)), Clock::duration::zero());
  for (std::uint64_t n = 1; n <= 100000; ++n) {
    ASSERT_EQ(limiter.take(key(n)), Clock::duration::zero()) << "a new key is never refused";
  }
  EXPECT_LE(limiter.tracked(), capacity);
  EXPECT_GT(limiter.evictions(), 0u);
  // The one-off keys' buckets were closer to full than the abuser's, so they made room.
  EXPECT_GT(limiter.take(key(0)), Clock::duration::zero());
  // Once every bucket has refilled, none is held.
  clock.now += 10s;
  EXPECT_EQ(limiter.tracked(), 0u);
}

TEST(LoginLimits, RetryAfterIsTheWaitInWholeSecondsRoundedUp) {
  struct Case {
    double per_second;
    Clock::duration waited;  // after the burst of one was taken
    long retry_after;
  };
  const Case cases[] = {
      {0.2, 0ms, 5}, {0.2, 4200ms, 1}, {0.2, 3999ms, 2}, {2, 0ms, 1}, {1000, 0ms, 1}, {0.001, 0ms, 1000},
  };
  for (const Case& c : cases) {
    ManualClock clock;
    LoginLimitSettings settings;
    settings.login_per_device = {c.per_second, 1};
    LoginLimits limits(settings, clock.function());
    const std::string device(32, 'd');
    ASSERT_FALSE(limits.take_login_of(device)) << c.per_second;
    clock.now += c.waited;
    const auto refused = limits.take_login_of(device);
    ASSERT_TRUE(refused) << c.per_second;
    EXPECT_EQ(refused->retry_after.count(), c.retry_after) << c.per_second << "/s after " << c.waited.count();
    EXPECT_STREQ(refused->limit, "login_per_device");
    clock.now += refused->retry_after;
    EXPECT_FALSE(limits.take_login_of(device)) << "waiting as told lets the next one in";
  }
}

TEST(LoginLimits, AddressKeysAreIPv4AddressesAndIPv6Networks) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"203.0.113.7", "203.0.113.7", true},
      {"203.0.113.7", "203.0.113.8", false},
      {"203.0.113.7", "::ffff:203.0.113.7", true},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:eeee:dddd:cccc", true},  // one /64
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:203.0.113.7", "::ffff:203.0.113.8", false},
      {"not an address", "not an address", true},
      {"not an address", "another one", false},
      {"", "203.0.113.7", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoginLimits::address_key(c.a) == LoginLimits::address_key(c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(LoginLimits, LoginsAndNewAccountsOfAnAddressAreSeparateBuckets) {
  ManualClock clock;
  LoginLimitSettings settings;
  settings.login_per_address = {0.001, 2};
  settings.account_creation_per_address = {0.001, 1};
  LoginLimits limits(settings, clock.function());
  EXPECT_FALSE(limits.take_account_from("198.51.100.1"));
  EXPECT_TRUE(limits.take_account_from("198.51.100.1"));
  EXPECT_FALSE(limits.take_login_from("198.51.100.1"));
  EXPECT_FALSE(limits.take_login_from("198.51.100.1"));
  const auto refused = limits.take_login_from("198.51.100.1");
  ASSERT_TRUE(refused);
  EXPECT_STREQ(refused->limit, "login_per_address");
  EXPECT_FALSE(limits.take_login_from("198.51.100.2"));
}

}  // namespace
}  // namespace ducktrail::server::testing
