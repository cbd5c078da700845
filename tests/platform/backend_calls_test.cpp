// Every call of the table through every client: against the real server, the HTTP client sends
// each call with its row's method and route (and an Idempotency-Key exactly on writes) and hands
// its answer on once; the fake records each call by its row and lets the test answer it exactly
// once; the offline client refuses each call once, naming its route.
#include <gtest/gtest.h>

#include <typeinfo>

#include "backend_fixture.h"
#include "call_samples.h"
#include "platform/backend/fake_backend_client.h"
#include "platform/backend/http_backend_client.h"
#include "platform/backend/offline_backend_client.h"

namespace platform_test {
namespace {

using platform::BackendError;

// The three tests walk the call table with a generic lambda, take the request and the expected
// strings from sample(call), and count callbacks in an Outcome. Callbacks reach the Outcome
// through a MainThreadQueue, so the moment of draining decides when a count may change. One client
// serves a whole walk, so requests pile up and each step looks at the newest.
TEST(BackendCallsTest, EveryCallRoundTripsThroughTheHttpClientWithItsRowsMethodAndRoute) {
  BackendServer server;
  TestProxy proxy(server.port());
  engine::MainThreadQueue queue;
  platform::HttpBackendSettings settings;
  settings.base_url = proxy.base_url();
  settings.title_id = "ducktrail";
  auto client = http_client(queue, settings);

  size_t sent = 0;
  platform::for_each_call([&](auto call) {
    using Call = decltype(call);
    const auto expected = sample(call);
    SCOPED_TRACE(Call::row.name);
    Outcome<typename Call::Answer> outcome;
    client->call<Call>(expected.request, outcome.ok(), outcome.fail());
    // A failing ASSERT leaves only this lambda, so the walk still goes on to the next call.
    ASSERT_TRUE(pump_until(queue, [&] { return outcome.done(); }));
    EXPECT_EQ(outcome.successes, 1) << (outcome.error ? platform::error_report(*outcome.error) : "");
    // Gives a surplus callback its chance to run; calls() is then compared instead of successes,
    // so a late error would show too.
    queue.drain();
    EXPECT_EQ(outcome.calls(), 1);

    const auto seen = proxy.seen();
    // After the third call the proxy must have seen 3 requests; a silent retry would make it 4.
    ASSERT_EQ(seen.size(), ++sent) << "one request per call, no more";
    EXPECT_EQ(seen.back().method, Call::row.method == platform::Method::get ? "GET" : "POST");
    // The sample's own method is a second witness: the check above takes its expectation from the
    // row, so alone it would accept a wrong row.
    EXPECT_EQ(seen.back().method, expected.method);
    EXPECT_EQ(seen.back().path, std::string("/v1/ducktrail") + expected.path);
    EXPECT_EQ(seen.back().upstream_status, 200);
    // Compares two booleans, so both a write without a key and a read with one fail.
    EXPECT_EQ(!seen.back().idempotency_key.empty(), Call::row.effect == platform::Effect::write);
  });
}

TEST(BackendCallsTest, TheFakeRecordsEveryCallByItsRowAndTakesExactlyOneAnswer) {
  engine::MainThreadQueue queue;
  platform::FakeBackendClient fake(queue);
  platform::for_each_call([&](auto call) {
    using Call = decltype(call);
    using Answer = typename Call::Answer;
    const auto expected = sample(call);
    SCOPED_TRACE(Call::row.name);

    Outcome<Answer> answered;
    fake.call<Call>(expected.request, answered.ok(), answered.fail());
    const platform::FakeRequest recorded = fake.requests().back();
    // Compares addresses: the record must point at the table's row itself, not at an equal copy.
    EXPECT_EQ(recorded.row, &Call::row);
    EXPECT_EQ(recorded.kind, expected.kind);
    // Compared as parsed JSON, so key order and spacing in the sample do not matter.
    EXPECT_EQ(recorded.arguments, nlohmann::json::parse(expected.arguments));
    EXPECT_FALSE(recorded.answered);
    fake.succeed(recorded.index, Answer{});
    // The queue has not been drained yet, so a request counts as answered from succeed() on, not
    // from the delivery of its callback.
    EXPECT_THROW(fake.succeed(recorded.index, Answer{}), std::logic_error);
    EXPECT_THROW(fake.fail_network(recorded.index), std::logic_error);

    // The first request is used up by its answer, so the failure path needs a second one.
    Outcome<Answer> refused;
    fake.call<Call>(expected.request, refused.ok(), refused.fail());
    fake.fail(fake.requests().back().index, "refused", "no");
    EXPECT_THROW(fake.succeed(fake.requests().back().index, Answer{}), std::logic_error);

    EXPECT_EQ(answered.calls() + refused.calls(), 0) << "answers wait for the main thread";
    queue.drain();
    EXPECT_EQ(answered.successes, 1);
    EXPECT_EQ(answered.errors, 0);
    EXPECT_EQ(refused.successes, 0);
    ASSERT_EQ(refused.errors, 1);
    // For the kind "login/device" the report reads "/login/device: 400 refused: no"; the 400 comes
    // from the fake, as fail() was given only a code and a message.
    EXPECT_EQ(platform::error_report(*refused.error), "/" + std::string(expected.kind) + ": 400 refused: no");
  });
  EXPECT_TRUE(fake.pending().empty());
}

TEST(BackendCallsTest, TheOfflineClientRefusesEveryCallOnceNamingItsRoute) {
  engine::MainThreadQueue queue;
  platform::OfflineBackendClient offline(queue);
  platform::OfflineBackendClient unreachable(queue, "network_error",
                                             "the backend address \"x\" cannot be used");
  platform::for_each_call([&](auto call) {
    using Call = decltype(call);
    const auto expected = sample(call);
    SCOPED_TRACE(Call::row.name);
    Outcome<typename Call::Answer> no_backend;
    Outcome<typename Call::Answer> no_address;
    offline.call<Call>(expected.request, no_backend.ok(), no_backend.fail());
    unreachable.call<Call>(expected.request, no_address.ok(), no_address.fail());
    EXPECT_EQ(no_backend.calls() + no_address.calls(), 0) << "refusals wait for the main thread";
    // Drained twice so that a refusal posted again while the first drain ran would still be
    // counted.
    queue.drain();
    queue.drain();
    ASSERT_EQ(no_backend.errors, 1);
    EXPECT_EQ(no_backend.successes, 0);
    EXPECT_EQ(platform::error_report(*no_backend.error),
              std::string(expected.route) + ": no_backend: the game runs without a backend client");
    ASSERT_EQ(no_address.errors, 1);
    EXPECT_EQ(no_address.successes, 0);
    // The code network_error is worded as "network error" in the report, whereas no_backend above
    // appears as it is.
    EXPECT_EQ(platform::error_report(*no_address.error),
              std::string(expected.route) + ": network error: the backend address \"x\" cannot be used");
  });
}

}  // namespace
}  // namespace platform_test
