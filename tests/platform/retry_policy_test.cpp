// Which answers are tried again, how Retry-After is read, and the back-off's growth, cap, jitter
// and floor.
#include "platform/backend/retry_policy.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;
using platform::Attempt;
using platform::Verdict;

// The session flag matters only for 401: with a session needed the verdict is to renew it, without
// one the 401 stands as the final answer. Status 0 is an attempt that got no HTTP answer, and it
// is retried like 408, 429 and the 5xx cases.
TEST(RetryPolicyTest, TransportFailuresTimeoutsThrottlingAndServerErrorsAreTriedAgain) {
  struct Case {
    int status;
    bool needs_session;
    Verdict verdict;
  };
  for (const Case& judged : {Case{0, true, Verdict::try_again}, Case{408, true, Verdict::try_again},
                             Case{429, true, Verdict::try_again}, Case{500, true, Verdict::try_again},
                             Case{502, true, Verdict::try_again}, Case{503, true, Verdict::try_again},
                             Case{401, true, Verdict::renew_session}, Case{401, false, Verdict::answered},
                             Case{200, true, Verdict::answered}, Case{400, true, Verdict::answered},
                             Case{404, true, Verdict::answered}, Case{409, true, Verdict::answered},
                             Case{422, true, Verdict::answered}}) {
    SCOPED_TRACE(judged.status);
    EXPECT_EQ(platform::judge(Attempt{judged.status, "", "", std::nullopt}, judged.needs_session),
              judged.verdict);
  }
}

TEST(RetryPolicyTest, RetryAfterIsReadInSecondsAndAnythingElseIsIgnored) {
  EXPECT_EQ(platform::parse_retry_after("2"), 2000ms);
  EXPECT_EQ(platform::parse_retry_after(" 0 "), 0ms);
  // A huge number is still a valid wait, so it is clamped to 3600 s and not dropped like the
  // malformed texts below.
  EXPECT_EQ(platform::parse_retry_after("999999999999"), 3600s) << "held to an hour";
  // HTTP also allows a date in Retry-After; here that form yields no value, just as a sign, a
  // fraction or an empty text does.
  for (const char* ignored : {"", "soon", "-1", "1.5", "Wed, 21 Oct 2015 07:28:00 GMT"}) {
    SCOPED_TRACE(ignored);
    EXPECT_FALSE(platform::parse_retry_after(ignored).has_value());
  }
}

TEST(RetryPolicyTest, TheWaitDoublesToItsCapWithJitterAndHonoursRetryAfter) {
  platform::Backoff backoff({100ms, 1000ms}, 7);
  // Each wait lies in the upper half of first * 2^(n-1), held to the cap.
  const int64_t nominal[] = {100, 200, 400, 800, 1000, 1000, 1000};
  // Collects the waits after the seventh failure only, where the nominal wait has sat at the cap
  // since the fifth. They fall between 500 and 1000 ms, so more than ten distinct values in 50
  // rounds shows that the jitter still works at the cap.
  std::set<int64_t> seen;
  for (int round = 0; round < 50; ++round) {
    for (int failures = 1; failures <= 7; ++failures) {
      const int64_t wait = backoff.delay(failures).count();
      EXPECT_LE(wait, nominal[failures - 1]) << failures;
      EXPECT_GE(wait, nominal[failures - 1] / 2) << failures;
      if (failures == 7) seen.insert(wait);
    }
  }
  EXPECT_GT(seen.size(), 10u) << "clients that failed together come back at different times";
  EXPECT_GE(backoff.delay(1, 5000ms), 5000ms) << "never sooner than the server asked";
  // The third failure has a nominal wait of 100 * 2^2 = 400 ms, so its jittered range is 200 to
  // 400 ms. The 10 ms hint lies below that range and must leave both bounds as they are.
  EXPECT_LE(backoff.delay(3, 10ms), 400ms) << "a short Retry-After does not shorten the back-off";
  EXPECT_GE(backoff.delay(3, 10ms), 200ms);
  // Doubling 100 ms 999 times exceeds any integer type, so the growth has to stop at the cap
  // before it can wrap to a small or negative wait.
  EXPECT_LE(backoff.delay(1000).count(), 1000) << "no overflow however long the outage";
}

// Three sources in turn: the transport error's text as it is, then the status with the code and
// message of a JSON error body, then the bare status when the body is not such JSON.
TEST(RetryPolicyTest, AFailureIsDescribedByItsTransportErrorOrItsAnswer) {
  EXPECT_EQ(platform::failure_text({0, "", "could not connect to http://127.0.0.1:1", std::nullopt}),
            "could not connect to http://127.0.0.1:1");
  EXPECT_EQ(platform::failure_text(
                {503, R"({"error":{"code":"storage_unavailable","message":"try again"}})", "", std::nullopt}),
            "503 storage_unavailable: try again");
  EXPECT_EQ(platform::failure_text({502, "<html>bad gateway</html>", "", std::nullopt}), "answered 502");
}

}  // namespace
