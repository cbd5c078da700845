// The I/O loop's lag probe on a loop the test runs itself: a loop held up shows that much
// lateness, the probe stops (and shows none) once no requests come, and a zero period probes
// nothing. Holding the loop up with a sleep makes it late
// by at least that much, so no outcome depends on how fast the machine is.
#include "server/loop_lag.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <thread>

namespace ducktrail::server::testing {
namespace {

using std::chrono::milliseconds;

TEST(LoopLag, ALoopHeldUpShowsItsLatenessUntilRequestsStop) {
  boost::asio::io_context io;
  LoopLag lag(io, milliseconds(5));
  lag.saw_request();
  boost::asio::post(io, [] { std::this_thread::sleep_for(milliseconds(100)); });
  EXPECT_EQ(io.run_one(), 1u);  // the hold-up
  EXPECT_EQ(lag.lateness(), LoopLag::Clock::duration::zero()) << "late before the probe could tell";
  EXPECT_EQ(io.run_one(), 1u);  // the probe, 95 ms late
  EXPECT_GE(lag.lateness(), milliseconds(95));
  // No request since: the next firing ends the probe, and the loop has no work left.
  io.run();
  EXPECT_EQ(lag.lateness(), LoopLag::Clock::duration::zero());
  // A request starts it again.
  io.restart();
  lag.saw_request();
  EXPECT_EQ(io.run_one(), 1u);
}

TEST(LoopLag, AZeroPeriodProbesNothing) {
  boost::asio::io_context io;
  LoopLag off(io, milliseconds(0));
  off.saw_request();
  EXPECT_EQ(io.run(), 0u) << "a zero period started a probe";
  EXPECT_EQ(off.lateness(), LoopLag::Clock::duration::zero());
}

}  // namespace
}  // namespace ducktrail::server::testing
