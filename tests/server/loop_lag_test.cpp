// The I/O loop's lag probe on a loop the test runs itself: a loop held up past the limit counts
// as behind, one on time does not, the probe stops (and the loop counts as not behind) once no
// requests come, and a zero limit probes nothing. Holding the loop up with a sleep makes it late
// by at least that much, so no outcome depends on how fast the machine is.
#include "server/loop_lag.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <thread>

namespace ducktrail::server::testing {
namespace {

using std::chrono::milliseconds;

TEST(LoopLag, ALoopHeldUpPastTheLimitIsBehindUntilRequestsStop) {
  boost::asio::io_context io;
  LoopLag lag(io, milliseconds(20));
  lag.saw_request();
  boost::asio::post(io, [] { std::this_thread::sleep_for(milliseconds(100)); });
  EXPECT_EQ(io.run_one(), 1u);  // the hold-up
  EXPECT_FALSE(lag.behind()) << "behind before the probe could tell";
  EXPECT_EQ(io.run_one(), 1u);  // the probe, 95 ms late
  EXPECT_TRUE(lag.behind());
  // No request since: the next firing ends the probe, and the loop has no work left.
  io.run();
  EXPECT_FALSE(lag.behind());
  // A request starts it again.
  io.restart();
  lag.saw_request();
  EXPECT_EQ(io.run_one(), 1u);
}

TEST(LoopLag, ALoopOnTimeIsNotBehindAndAZeroLimitProbesNothing) {
  boost::asio::io_context io;
  LoopLag on_time(io, milliseconds(std::chrono::hours(1)));
  on_time.saw_request();
  EXPECT_EQ(io.run_one(), 1u);
  EXPECT_FALSE(on_time.behind());

  boost::asio::io_context other;
  LoopLag off(other, milliseconds(0));
  off.saw_request();
  EXPECT_EQ(other.run(), 0u) << "a zero limit started a probe";
  EXPECT_FALSE(off.behind());
}

}  // namespace
}  // namespace ducktrail::server::testing
