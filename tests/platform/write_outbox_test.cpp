// The HTTP client's ordered outbox against the real server behind the test proxy: writes reach
// the server one after the other in the order made, also when every answer takes 3 s; a purchase
// behind a refused subtraction is not sent; answers failed with 5xx (after the server applied the
// write) are tried again with the same key and applied once, as Retry-After asks; the writes a
// closed client left in its journal are sent by the next one of the same account before its
// reads, and never by a client of another device; the pending-writes status follows all of it;
// the journal knows when a write may have reached the server, and one that did longer ago than
// the server keeps its key is not sent again.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <map>
#include <sstream>

#include "backend_fixture.h"
#include "platform/backend/backend_wire.h"
#include "platform/backend/http_backend_client.h"
#include "platform/backend/outbox_entry.h"
#include "platform/backend/outbox_journal.h"
#include "platform/platform_log.h"

namespace platform_test {
namespace {

using platform::BackendError;
using platform::CurrencyResult;
using platform::Empty;
using platform::HttpBackendClient;
using platform::HttpBackendSettings;
using platform::Inventory;
using platform::InventoryItem;
using platform::LoginResult;

class WriteOutboxTest : public ::testing::Test {
 protected:
  std::unique_ptr<HttpBackendClient> client(const std::string& url, bool journaled = true,
                                            std::chrono::milliseconds read_timeout = 10s) {
    HttpBackendSettings settings = settings_for(url);
    settings.retry_backoff = 20ms;
    settings.retry_backoff_cap = 200ms;
    settings.read_timeout = read_timeout;
    if (journaled) settings.outbox_journal = journal;
    return http_client(queue, settings);
  }

  LoginResult login(HttpBackendClient& c, const std::string& device) {
    Outcome<LoginResult> outcome;
    c.login_with_device(device, true, outcome.ok(), outcome.fail());
    EXPECT_TRUE(pump_until(queue, [&] { return outcome.done(); }));
    EXPECT_EQ(outcome.successes, 1) << (outcome.error ? platform::error_report(*outcome.error) : "");
    return outcome.value.value_or(LoginResult{});
  }

  // The account's balances and items, read straight from the server by a client of its own.
  Inventory inventory_of(const std::string& device) {
    auto reader = client(server.base_url(), false);
    login(*reader, device);
    Outcome<Inventory> read;
    reader->get_inventory(read.ok(), read.fail());
    EXPECT_TRUE(pump_until(queue, [&] { return read.done(); }));
    return read.value.value_or(Inventory{});
  }

  std::vector<TestProxy::Seen> seen_on(const TestProxy& proxy, const std::string& part) const {
    std::vector<TestProxy::Seen> found;
    for (const auto& request : proxy.seen())
      if (request.path.find(part) != std::string::npos) found.push_back(request);
    return found;
  }

  BackendServer server;
  TemporaryFolder folder{"outbox"};
  const std::filesystem::path journal = folder / "outbox.journal";
  engine::MainThreadQueue queue;
};

// ---- Order ----------------------------------------------------------------------------------------

TEST_F(WriteOutboxTest, WritesReachTheServerOneAfterTheOtherInTheOrderMadeEvenWhenAnswersTakeThreeSeconds) {
  TestProxy proxy(server.port());
  auto c = client(proxy.base_url());
  login(*c, "device-order-slow");
  proxy.delay_answers(3000ms);

  // The tutorial prize and then the duck it pays for, made in one frame as the game does.
  Outcome<CurrencyResult> prize;
  Outcome<CurrencyResult> paid;
  Outcome<std::vector<InventoryItem>> duck;
  Outcome<Inventory> read;
  c->add_currency("CO", 100, prize.ok(), prize.fail());
  c->subtract_currency("CO", 100, paid.ok(), paid.fail());
  c->purchase_item("1", "duck3", 0, "CO", duck.ok(), duck.fail());
  c->get_inventory(read.ok(), read.fail());
  ASSERT_TRUE(proxy.wait_seen("/inventory", 1)) << "a read does not wait behind the writes";
  ASSERT_TRUE(pump_until(
      queue, [&] { return prize.done() && paid.done() && duck.done() && read.done(); }, 20s));
  EXPECT_EQ(prize.successes, 1);
  ASSERT_EQ(paid.successes, 1) << platform::error_report(*paid.error);
  EXPECT_EQ(paid.value->balance, 0);
  EXPECT_EQ(duck.successes, 1);

  std::vector<TestProxy::Seen> writes;
  for (const auto& request : proxy.seen())
    if (request.method == "POST" && request.path.find("/login") == std::string::npos)
      writes.push_back(request);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_NE(writes[0].path.find("/currency/add"), std::string::npos);
  EXPECT_NE(writes[1].path.find("/currency/subtract"), std::string::npos);
  EXPECT_NE(writes[2].path.find("/purchase"), std::string::npos);
  for (size_t i = 1; i < writes.size(); ++i)
    EXPECT_GE(writes[i].arrived, writes[i - 1].answered)
        << "write " << i << " was sent before its elder answered";

  const Inventory stored = inventory_of("device-order-slow");
  EXPECT_EQ(stored.balances.at("CO"), 0);
  ASSERT_EQ(stored.items.size(), 1u);
  EXPECT_EQ(stored.items[0].item_id, "duck3");
}

TEST_F(WriteOutboxTest, APurchaseBehindARefusedSubtractionIsNotSent) {
  TestProxy proxy(server.port());
  auto c = client(proxy.base_url());
  login(*c, "device-unpaid-duck");

  std::vector<std::string> order;
  Outcome<CurrencyResult> paid;
  Outcome<std::vector<InventoryItem>> duck;
  Outcome<CurrencyResult> after;
  c->subtract_currency("CO", 100, paid.ok(), paid.fail());  // a new account has no coins
  c->purchase_item("1", "duck4", 0, "CO", duck.ok(), duck.fail());
  c->add_currency("CO", 1, after.ok(), after.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return paid.done() && duck.done() && after.done(); }));

  ASSERT_TRUE(paid.error);
  EXPECT_EQ(paid.error->http_status, 409);
  EXPECT_EQ(paid.error->code, "insufficient_funds");
  ASSERT_TRUE(duck.error);
  EXPECT_EQ(duck.successes, 0);
  EXPECT_EQ(duck.error->code, "payment_refused");
  EXPECT_EQ(duck.error->http_status, 0);
  EXPECT_EQ(duck.error->route, "/purchase");
  EXPECT_EQ(platform::error_report(*duck.error)
                .rfind("/purchase: payment_refused: not sent: the subtraction paying "
                       "for it was refused (/currency/subtract: 409 insufficient_funds",
                       0),
            0u)
      << platform::error_report(*duck.error);
  EXPECT_EQ(after.successes, 1) << "the writes after it go on";
  EXPECT_TRUE(seen_on(proxy, "/purchase").empty());
  const Inventory stored = inventory_of("device-unpaid-duck");
  EXPECT_TRUE(stored.items.empty());
  EXPECT_EQ(stored.balances.at("CO"), 1);
  queue.drain();
  EXPECT_EQ(paid.calls() + duck.calls() + after.calls(), 3);
}

// ---- Failed answers -----------------------------------------------------------------------------

TEST_F(WriteOutboxTest, AnswersFailedAfterTheServerAppliedThemAreTriedAgainAndAppliedOnce) {
  struct Case {
    int status;
    const char* retry_after;
  };
  for (const Case& failing : {Case{500, ""}, Case{503, "1"}, Case{429, "1"}, Case{408, ""}}) {
    SCOPED_TRACE(failing.status);
    TestProxy proxy(server.port());
    auto c = client(proxy.base_url(), false);
    const std::string device = "device-failing-" + std::to_string(failing.status);
    login(*c, device);
    proxy.fail_every_other(failing.status, failing.retry_after);

    Outcome<CurrencyResult> first;
    Outcome<Empty> statistics;
    Outcome<CurrencyResult> second;
    c->add_currency("CO", 5, first.ok(), first.fail());
    c->update_statistics({{"ducks", 3}}, statistics.ok(), statistics.fail());
    c->add_currency("CO", 7, second.ok(), second.fail());
    ASSERT_TRUE(pump_until(
        queue, [&] { return first.done() && statistics.done() && second.done(); }, 20s));
    EXPECT_EQ(first.successes, 1);
    EXPECT_EQ(statistics.successes, 1);
    ASSERT_EQ(second.successes, 1);
    EXPECT_EQ(second.value->balance, 12);

    // Each write twice on the wire with one key: applied at the first, answered from it at the second.
    const auto adds = seen_on(proxy, "/currency/add");
    ASSERT_EQ(adds.size(), 4u);
    EXPECT_EQ(adds[0].status, failing.status);
    EXPECT_EQ(adds[0].upstream_status, 200);
    EXPECT_EQ(adds[1].idempotency_key, adds[0].idempotency_key);
    EXPECT_EQ(adds[1].status, 200);
    EXPECT_NE(adds[2].idempotency_key, adds[0].idempotency_key);
    if (*failing.retry_after) {
      EXPECT_GE(adds[1].arrived - adds[0].answered, 1000ms) << "Retry-After: 1";
    }
    EXPECT_EQ(inventory_of(device).balances.at("CO"), 12);
    queue.drain();
    EXPECT_EQ(first.calls() + statistics.calls() + second.calls(), 3);
  }
}

TEST_F(WriteOutboxTest, TheStatusSaysWhileWritesWaitAndWhetherTheyAreBeingRetried) {
  TestProxy proxy(server.port());
  auto c = client(proxy.base_url(), true, 200ms);
  EXPECT_EQ(c->pending_writes().count, 0u);
  login(*c, "device-status");
  proxy.set_silent(true);
  Outcome<CurrencyResult> added;
  c->add_currency("CO", 2, added.ok(), added.fail());
  EXPECT_EQ(c->pending_writes().count, 1u);
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!c->pending_writes().retrying && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(c->pending_writes().retrying);
  EXPECT_GE(proxy.count_seen("/currency/add"), 1u);
  queue.drain();
  EXPECT_FALSE(added.done()) << "a write is never given up while the game runs";

  proxy.set_silent(false);
  ASSERT_TRUE(pump_until(queue, [&] { return added.done(); }));
  ASSERT_EQ(added.successes, 1);
  EXPECT_EQ(added.value->balance, 2);
  EXPECT_EQ(c->pending_writes().count, 0u);
  EXPECT_FALSE(c->pending_writes().retrying);
  EXPECT_EQ(std::filesystem::file_size(journal), 0u) << "nothing waits, nothing is kept";

  // Each write counts until its answer is on its way to the main thread, also while the outbox's
  // thread syncs it to the journal.
  for (int round = 0; round < 20; ++round) {
    Outcome<CurrencyResult> one;
    c->add_currency("CO", 1, one.ok(), one.fail());
    for (;;) {
      const size_t count = c->pending_writes().count;
      queue.drain();
      if (one.done()) break;
      ASSERT_GT(count, 0u) << "round " << round << ": a write waiting for its answer was not counted";
    }
    ASSERT_EQ(one.successes, 1);
  }
  // The outbox's thread lets go of the last write just after it posts the answer.
  const auto settled = std::chrono::steady_clock::now() + 2s;
  while (c->pending_writes().count != 0 && std::chrono::steady_clock::now() < settled)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(c->pending_writes().count, 0u);
}

// ---- The next start -------------------------------------------------------------------------------

TEST_F(WriteOutboxTest, WritesLeftByAClosedClientAreSentByTheNextOneOfTheirAccountBeforeItsReads) {
  TestProxy proxy(server.port());
  Outcome<CurrencyResult> lost;
  {
    auto closing = client(proxy.base_url(), true, 200ms);
    login(*closing, "device-next-start");
    proxy.set_silent(true);  // the backend is away
    closing->add_currency("CO", 7, lost.ok(), lost.fail());
    closing->update_statistics({{"ducks", 2}}, nullptr, nullptr);
    closing->update_display_name("Left Behind", nullptr, nullptr);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!closing->pending_writes().retrying && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(closing->pending_writes().count, 3u);
  }
  queue.drain();
  EXPECT_EQ(lost.calls(), 0) << "the closed client's callbacks are gone with it";
  EXPECT_GT(std::filesystem::file_size(journal), 0u);
  proxy.set_silent(false);

  // Another device on the same data folder: it never sends them.
  {
    auto other = client(proxy.base_url());
    login(*other, "device-next-start-other");
    EXPECT_EQ(other->pending_writes().count, 0u);
    Outcome<CurrencyResult> own;
    other->add_currency("CO", 1, own.ok(), own.fail());
    ASSERT_TRUE(pump_until(queue, [&] { return own.done(); }));
    ASSERT_EQ(own.successes, 1);
    EXPECT_EQ(own.value->balance, 1) << "the first device's 7 coins were not sent for this account";
  }
  EXPECT_EQ(inventory_of("device-next-start").balances.at("CO"), 0);

  // The same device again: the journal's writes go first, and a read made meanwhile waits for them.
  const size_t adds_before = seen_on(proxy, "/currency/add").size();
  proxy.hold("/statistics/update");
  auto next = client(proxy.base_url());
  login(*next, "device-next-start");
  EXPECT_GE(next->pending_writes().count, 2u) << "at least the held one and the one behind it";
  Outcome<Inventory> read;
  next->get_inventory(read.ok(), read.fail());
  ASSERT_TRUE(proxy.wait_seen("/statistics/update", 1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(proxy.count_seen("/inventory"), 0u) << "the read waits for the earlier session's writes";
  proxy.release();
  ASSERT_TRUE(pump_until(queue, [&] { return read.done(); }));
  ASSERT_TRUE(read.value);
  EXPECT_EQ(read.value->balances.at("CO"), 7);
  EXPECT_EQ(seen_on(proxy, "/currency/add").size(), adds_before + 1);
  EXPECT_EQ(seen_on(proxy, "/currency/add").back().idempotency_key,
            seen_on(proxy, "/currency/add").front().idempotency_key)
      << "sent with the key it got when it was made";
  ASSERT_TRUE(pump_until(queue, [&] { return next->pending_writes().count == 0; }));
  EXPECT_EQ(std::filesystem::file_size(journal), 0u) << "the other device's write was answered too";
}

// Writes made while the login could not get through are the player's too: the session that login
// finally opens sends them before its reads, so the profile it loads holds them.
TEST_F(WriteOutboxTest, WritesMadeBeforeTheLoginGotThroughAreSentBeforeTheSessionsReads) {
  TestProxy proxy(server.port());
  proxy.set_silent(true);
  auto c = client(proxy.base_url(), true, 200ms);
  Outcome<LoginResult> login;
  c->login_with_device("device-before-login", true, login.ok(), login.fail());
  Outcome<CurrencyResult> earned;
  Outcome<Empty> ducks;
  c->add_currency("CO", 4, earned.ok(), earned.fail());
  c->update_statistics({{"ducks", 2}}, ducks.ok(), ducks.fail());
  ASSERT_TRUE(proxy.wait_seen("/login/device", 2));

  proxy.hold("/statistics/update");
  proxy.set_silent(false);
  ASSERT_TRUE(pump_until(queue, [&] { return login.done(); }));
  ASSERT_EQ(login.successes, 1) << platform::error_report(*login.error);
  Outcome<Inventory> profile;  // what the game reads once logged in
  c->get_inventory(profile.ok(), profile.fail());
  ASSERT_TRUE(proxy.wait_seen("/statistics/update", 1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(proxy.count_seen("/inventory"), 0u) << "the read waits for the writes made before the login";
  proxy.release();
  ASSERT_TRUE(pump_until(queue, [&] { return profile.done() && earned.done() && ducks.done(); }));
  ASSERT_TRUE(profile.value) << platform::error_report(*profile.error);
  EXPECT_EQ(profile.value->balances.at("CO"), 4);
  EXPECT_EQ(earned.successes, 1);
  EXPECT_EQ(ducks.successes, 1);
}

// ---- Writes older than the server's memory of their keys ----------------------------------------

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The journal's record of `call`'s only waiting write after the client that made it closed.
platform::JournalRecord journaled_write(const std::filesystem::path& journal) {
  auto opened = platform::OutboxJournal::open(journal, platform::JournalSync::none);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
  if (!opened || opened->waiting.size() != 1) {
    ADD_FAILURE() << "expected one waiting write";
    return {};
  }
  return opened->waiting[0];
}

// Before a write's first try that may reach the server, the journal is told when; a try that
// could not even connect takes that back, one that connected (and got no answer) leaves it.
TEST_F(WriteOutboxTest, TheJournalKnowsWhetherAndWhenAWriteMayHaveReachedTheServer) {
  TestProxy proxy(server.port());
  const int64_t before = now_ms();
  {
    auto c = client(proxy.base_url(), true, 200ms);
    login(*c, "device-reached-silent");
    proxy.set_silent(true);  // connects, never answers
    c->add_currency("CO", 2, nullptr, nullptr);
    ASSERT_TRUE(pump_until(queue, [&] { return c->pending_writes().retrying; }));
  }
  const platform::JournalRecord silent = journaled_write(journal);
  EXPECT_GE(silent.reached_ms, before);
  EXPECT_LE(silent.reached_ms, now_ms());
  EXPECT_GE(silent.queued_ms, before);
  EXPECT_LE(silent.queued_ms, silent.reached_ms);
  std::filesystem::remove(journal);

  {
    auto c = client(server.base_url(), true, 200ms);
    login(*c, "device-reached-refused");
    server.stop();  // nothing listens: every try fails to connect
    c->add_currency("CO", 3, nullptr, nullptr);
    ASSERT_TRUE(pump_until(queue, [&] { return c->pending_writes().retrying; }));
    std::this_thread::sleep_for(300ms);  // a few more tries
  }
  EXPECT_EQ(journaled_write(journal).reached_ms, 0) << "no try reached the server";
}

// A write left in the journal that may have reached the server longer ago than the server keeps
// its key is not sent again (with the purchase it paid for), and an error line names it; one
// that never reached it is sent however old, one that reached it lately is sent too.
TEST_F(WriteOutboxTest, AWriteThatMayHaveReachedTheServerLongAgoIsNotSentAgainAndSaysSo) {
  const std::string device = "device-old-writes";
  const std::string account = login(*client(server.base_url(), false), device).account_id;
  ASSERT_FALSE(account.empty());
  const int64_t now = now_ms();
  const int64_t hour = 3'600'000;
  struct Left {
    platform::AnyCall call;
    int64_t queued_ago;
    int64_t reached_ago;  // -1: never reached
  };
  std::vector<Left> left;
  left.push_back(
      {platform::AnyCall::of<platform::AddCurrency>({"CO", 5}, nullptr, nullptr), 21 * hour, 21 * hour});
  left.push_back({platform::AnyCall::of<platform::AddCurrency>({"CO", 3}, nullptr, nullptr), 72 * hour, -1});
  left.push_back(
      {platform::AnyCall::of<platform::AddCurrency>({"CO", 2}, nullptr, nullptr), 3 * hour, 2 * hour});
  left.push_back(
      {platform::AnyCall::of<platform::SubtractCurrency>({"CO", 4}, nullptr, nullptr), 30 * hour, 25 * hour});
  left.push_back({platform::AnyCall::of<platform::PurchaseItem>({"1", "duck5", 0, "CO"}, nullptr, nullptr),
                  30 * hour, -1});
  {
    auto opened = platform::OutboxJournal::open(journal, platform::JournalSync::none);
    ASSERT_TRUE(opened) << opened.error().message;
    std::vector<platform::JournalRecord> records;
    for (size_t i = 0; i < left.size(); ++i) {
      platform::JournalRecord record;
      record.sequence = i + 1;
      record.call = left[i].call.row->name;
      record.request = platform::wire::arguments(left[i].call);
      record.idempotency_key = platform::new_idempotency_key();
      record.owner = {"ducktrail", account, platform::device_digest(device)};
      record.queued_ms = now - left[i].queued_ago;
      record.reached_ms = left[i].reached_ago < 0 ? 0 : now - left[i].reached_ago;
      records.push_back(record);
    }
    ASSERT_TRUE(opened->journal->append(records));
  }

  std::ostringstream lines;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
  platform::platform_log().sinks().push_back(sink);
  TestProxy proxy(server.port());
  auto next = client(proxy.base_url());
  login(*next, device);
  Outcome<Inventory> read;  // waits for the earlier session's writes
  next->get_inventory(read.ok(), read.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return read.done(); }));
  platform::platform_log().sinks().pop_back();

  ASSERT_TRUE(read.value) << platform::error_report(*read.error);
  EXPECT_EQ(read.value->balances.at("CO"), 5) << "3 and 2, and not the 5 that may have been saved already";
  EXPECT_TRUE(read.value->items.empty());
  EXPECT_EQ(proxy.count_seen("/currency/add"), 2u);
  EXPECT_EQ(proxy.count_seen("/currency/subtract"), 0u);
  EXPECT_EQ(proxy.count_seen("/purchase"), 0u);
  const std::string text = lines.str();
  EXPECT_NE(text.find("[error] backend outbox: /currency/add {\"amount\":5,\"currency\":\"CO\"} may have "
                      "reached the server 21.0 h ago and was never answered; it is not sent again"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("/currency/subtract {\"amount\":4,\"currency\":\"CO\"} may have reached the server "
                      "25.0 h ago"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(nor is /purchase "), std::string::npos) << text;
  ASSERT_TRUE(pump_until(queue, [&] { return next->pending_writes().count == 0; }));
  EXPECT_EQ(std::filesystem::file_size(journal), 0u);
}

}  // namespace
}  // namespace platform_test
