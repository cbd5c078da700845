// The HTTP backend client against the real backend server on loopback: every operation's answer,
// refusals and their report text, the session rules (no login, failed login, calls made while
// logging in, expiry), callbacks only when the main thread pumps, answers out of order, retries
// that apply once, timeouts, a login tried again until it is answered, a server that went away,
// and shutting down with calls in flight.
#include "platform/backend/http_backend_client.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "backend_fixture.h"
#include "engine/core/scene.h"
#include "platform/platform_log.h"
#include "support/test_names.h"
#include "tls_frontend.h"

namespace platform_test {
namespace {

using platform::BackendError;
using platform::CurrencyResult;
using platform::Empty;
using platform::HttpBackendClient;
using platform::HttpBackendSettings;
using platform::Inventory;
using platform::InventoryItem;
using platform::LeaderboardEntry;
using platform::LoginResult;
using platform::Profile;
using platform::StatisticValue;

// The client's settings for the backend at `url`, as the game's title.
class HttpBackendTest : public ::testing::Test {
 protected:
  // The tweak runs after the defaults are filled in, so a test can override what is set here, the
  // backoff included. The client posts its answers to the fixture's queue; a test that needs
  // another queue calls http_client directly.
  std::unique_ptr<HttpBackendClient> client_for(const std::string& url,
                                                const std::function<void(HttpBackendSettings&)>& tweak = {}) {
    HttpBackendSettings settings = settings_for(url);
    // A short pause between tries keeps the tests that provoke retries quick.
    settings.retry_backoff = 20ms;
    if (tweak) tweak(settings);
    return http_client(queue, settings);
  }

  // Logs in and waits for the answer; the test fails unless it succeeded.
  LoginResult login(HttpBackendClient& client, const std::string& device_id) {
    Outcome<LoginResult> outcome;
    client.login_with_device(device_id, true, outcome.ok(), outcome.fail());
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and so
    // do not compile in a function that returns one.
    EXPECT_TRUE(pump_until(queue, [&] { return outcome.done(); }));
    EXPECT_EQ(outcome.successes, 1) << (outcome.error ? platform::error_report(*outcome.error) : "");
    // After a failure the caller gets an empty LoginResult and goes on; the test is already marked
    // as failed by then.
    return outcome.value.value_or(LoginResult{});
  }

  // A failed ASSERT in here leaves just this helper, not the test that called it. Tests therefore
  // check `value` or `error` with their own ASSERT before they dereference it.
  template <class T>
  void wait(Outcome<T>& outcome) {
    ASSERT_TRUE(pump_until(queue, [&] { return outcome.done(); }));
  }

  // Asks the server through get_inventory, so the number is what was stored and not what an
  // earlier answer claimed. It needs a logged-in client. A currency missing from the answer makes
  // at() throw, and a failed read gives INT32_MIN, which matches no balance the tests expect.
  int32_t balance(HttpBackendClient& client, const std::string& currency) {
    Outcome<Inventory> inventory;
    client.get_inventory(inventory.ok(), inventory.fail());
    wait(inventory);
    EXPECT_TRUE(inventory.value.has_value());
    return inventory.value ? inventory.value->balances.at(currency) : INT32_MIN;
  }

  // Clients are locals of the test bodies, so they are gone before these members are destroyed. A
  // client declared as a member would have to come after both the server and the queue.
  BackendServer server;
  engine::MainThreadQueue queue;
};

// ---- Every operation's success ------------------------------------------------------------------

TEST_F(HttpBackendTest, EveryOperationReturnsWhatTheServerStored) {
  // The steps below build on one account and on each other's results, so their order matters: the
  // balance goes 0, 120, 20, and the names and ranks checked later come from the earlier writes.
  auto client = client_for(server.base_url());
  const LoginResult first = login(*client, "device-every-operation");
  EXPECT_FALSE(first.account_id.empty());
  EXPECT_TRUE(first.newly_created);
  EXPECT_TRUE(client->logged_in());

  Outcome<CurrencyResult> added;
  client->add_currency("CO", 120, added.ok(), added.fail());
  wait(added);
  ASSERT_TRUE(added.value);
  EXPECT_EQ(added.value->currency, "CO");
  EXPECT_EQ(added.value->balance, 120);

  Outcome<CurrencyResult> subtracted;
  // The amount to take away is passed as a positive number: 120 - 100 leaves 20.
  client->subtract_currency("CO", 100, subtracted.ok(), subtracted.fail());
  wait(subtracted);
  ASSERT_TRUE(subtracted.value);
  EXPECT_EQ(subtracted.value->balance, 20);

  Outcome<std::vector<InventoryItem>> bought;
  // The 0 is the price the caller expects to pay. The purchase at that price leaves the 20 coins
  // alone, which the inventory check below relies on.
  client->purchase_item("1", "duck3", 0, "CO", bought.ok(), bought.fail());
  wait(bought);
  ASSERT_TRUE(bought.value);
  ASSERT_EQ(bought.value->size(), 1u);
  EXPECT_EQ((*bought.value)[0].item_id, "duck3");
  EXPECT_EQ((*bought.value)[0].catalog_version, "1");
  EXPECT_FALSE((*bought.value)[0].instance_id.empty());

  Outcome<Inventory> inventory;
  client->get_inventory(inventory.ok(), inventory.fail());
  wait(inventory);
  ASSERT_TRUE(inventory.value);
  ASSERT_EQ(inventory.value->items.size(), 1u);
  EXPECT_EQ(inventory.value->items[0].instance_id, (*bought.value)[0].instance_id);
  // Currencies the account never touched are listed with 0 rather than left out. The balance()
  // helper depends on that, since it looks a currency up with at().
  EXPECT_EQ(inventory.value->balances, (std::map<std::string, int32_t>{{"CO", 20}, {"LA", 0}, {"LV", 0}}));

  Outcome<Empty> updated;
  client->update_statistics({{"ducks", 7}, {"duckchoice", 3}}, updated.ok(), updated.fail());
  wait(updated);
  EXPECT_EQ(updated.successes, 1);

  Outcome<std::vector<StatisticValue>> statistics;
  client->get_statistics({"ducks", "duckchoice"}, statistics.ok(), statistics.fail());
  wait(statistics);
  ASSERT_TRUE(statistics.value);
  // Collected into a map so that the check does not depend on the order in which the server lists
  // the statistics.
  std::map<std::string, int32_t> read;
  for (const auto& statistic : *statistics.value) read[statistic.name] = statistic.value;
  EXPECT_EQ(read, (std::map<std::string, int32_t>{{"ducks", 7}, {"duckchoice", 3}}));

  Outcome<Profile> unnamed;
  client->get_profile(unnamed.ok(), unnamed.fail());
  wait(unnamed);
  ASSERT_TRUE(unnamed.value);
  EXPECT_EQ(unnamed.value->account_id, first.account_id);
  EXPECT_FALSE(unnamed.value->display_name.has_value());

  Outcome<std::string> renamed;
  client->update_display_name("Captain Quack", renamed.ok(), renamed.fail());
  wait(renamed);
  // Compares the optional itself: if the rename failed it is empty, which is unequal to the text,
  // so the check fails without dereferencing anything.
  EXPECT_EQ(renamed.value, "Captain Quack");

  Outcome<Profile> named;
  client->get_profile(named.ok(), named.fail());
  wait(named);
  ASSERT_TRUE(named.value);
  EXPECT_EQ(named.value->display_name, "Captain Quack");

  // A second player below the first on the board, without a name.
  auto other = client_for(server.base_url());
  const LoginResult second = login(*other, "device-every-operation-2");
  Outcome<Empty> other_update;
  // 2 ducks against the first player's 7 puts this account second, at position 1.
  other->update_statistics({{"ducks", 2}}, other_update.ok(), other_update.fail());
  wait(other_update);

  Outcome<std::vector<LeaderboardEntry>> board;
  // Positions count from 0, so starting at 0 includes the leader.
  client->get_leaderboard("ducks", 0, 20, board.ok(), board.fail());
  wait(board);
  ASSERT_TRUE(board.value);
  ASSERT_EQ(board.value->size(), 2u);
  EXPECT_EQ((*board.value)[0].account_id, first.account_id);
  EXPECT_EQ((*board.value)[0].display_name, "Captain Quack");
  EXPECT_EQ((*board.value)[0].position, 0);
  EXPECT_EQ((*board.value)[0].value, 7);
  EXPECT_EQ((*board.value)[1].account_id, second.account_id);
  EXPECT_FALSE((*board.value)[1].display_name.has_value());
  EXPECT_EQ((*board.value)[1].position, 1);

  Outcome<std::vector<LeaderboardEntry>> page;
  // Starting at position 1 skips the leader: of the two entries, the second player's remains.
  client->get_leaderboard("ducks", 1, 20, page.ok(), page.fail());
  wait(page);
  ASSERT_TRUE(page.value);
  ASSERT_EQ(page.value->size(), 1u);
  EXPECT_EQ((*page.value)[0].account_id, second.account_id);

  // Logging in again on the same device finds the same account.
  auto again = client_for(server.base_url());
  // A new client object shares nothing with the first one, so the account can be found again just
  // by its device id on the server. The login permits creating an account, yet newly_created must
  // be false because one exists.
  const LoginResult returning = login(*again, "device-every-operation");
  EXPECT_EQ(returning.account_id, first.account_id);
  EXPECT_FALSE(returning.newly_created);
}

// ---- Refusals -----------------------------------------------------------------------------------

struct RefusalCase {
  // Also goes into the device id of the test, for example "device-refusal-price_mismatch".
  const char* name;
  // The success callback takes no arguments so that operations with different result types fit one
  // signature; the lambdas in the table drop their typed result before calling it.
  std::function<void(HttpBackendClient&, std::function<void()>, platform::OnError)> call;
  // Compared whole with the error's route, so for a leaderboard it includes the board's name.
  const char* route;
  int status;
  const char* code;
};

// Googletest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of RefusalCase.
void PrintTo(const RefusalCase& refusal, std::ostream* out) {
  *out << refusal.name << " (" << refusal.route << " answers " << refusal.status << " " << refusal.code
       << ")";
}

// Being a fixture, it gives a case its own server and queue, so an account starts with nothing and
// the final balance check can expect 0.
class HttpBackendRefusalTest : public HttpBackendTest, public ::testing::WithParamInterface<RefusalCase> {};

// Logs in, makes the one call that must be refused, then compares the error's fields and its
// report text, and finally reads the balance back to show that the refusal changed nothing.
TEST_P(HttpBackendRefusalTest, ErrorCallbackCarriesTheServersAnswer) {
  const RefusalCase& refusal = GetParam();
  auto client = client_for(server.base_url());
  login(*client, std::string("device-refusal-") + refusal.name);

  // Counted apart from the outcome, because the success callback here has no result to hand to it;
  // the outcome records the error alone.
  int successes = 0;
  Outcome<Empty> outcome;
  refusal.call(
      *client, [&] { ++successes; }, outcome.fail());
  // Waiting for either result lets an unwanted success fail at the next check at once, instead of
  // after the full waiting time.
  ASSERT_TRUE(pump_until(queue, [&] { return outcome.done() || successes > 0; }));
  ASSERT_EQ(successes, 0);
  ASSERT_TRUE(outcome.error);
  const BackendError& error = *outcome.error;
  EXPECT_EQ(error.route, refusal.route);
  EXPECT_EQ(error.http_status, refusal.status);
  EXPECT_EQ(error.code, refusal.code);
  EXPECT_FALSE(error.message.empty());
  // The report is route, status, code and message, as in "/currency/subtract: 409
  // insufficient_funds: " followed by the message. The message is taken from the error itself, so
  // the server may reword it without breaking this test.
  EXPECT_EQ(platform::error_report(error), std::string(refusal.route) + ": " +
                                               std::to_string(refusal.status) + " " + refusal.code + ": " +
                                               error.message);
  // Nothing was applied.
  EXPECT_EQ(balance(*client, "CO"), 0);
}

// In the lambdas `ok` is captured by copy, because the operation returns before its answer arrives
// and the lambda's own parameter is gone by the time the callback runs.
INSTANTIATE_TEST_SUITE_P(
    Operations, HttpBackendRefusalTest,
    ::testing::Values(
        RefusalCase{"insufficient_funds",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // A new account holds 0 CO, so taking 100 must fail. The request itself is
                      // well formed, and the status is 409 where the malformed requests below get
                      // 400.
                      c.subtract_currency(
                          "CO", 100, [ok](const CurrencyResult&) { ok(); }, fail);
                    },
                    "/currency/subtract", 409, "insufficient_funds"},
        RefusalCase{"unknown_currency",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // "XX" is not among the currencies CO, LA and LV that an inventory lists.
                      c.add_currency(
                          "XX", 1, [ok](const CurrencyResult&) { ok(); }, fail);
                    },
                    "/currency/add", 400, "unknown_currency"},
        RefusalCase{"negative_amount",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // A negative amount is refused, not treated as a subtraction of 5.
                      c.add_currency(
                          "CO", -5, [ok](const CurrencyResult&) { ok(); }, fail);
                    },
                    "/currency/add", 400, "invalid_amount"},
        RefusalCase{"price_mismatch",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // The item exists, but 5 is not its catalog price. The server compares the
                      // price it is sent with its own instead of charging whatever the client
                      // says.
                      c.purchase_item(
                          "1", "duck1", 5, "CO", [ok](const std::vector<InventoryItem>&) { ok(); }, fail);
                    },
                    "/purchase", 400, "price_mismatch"},
        RefusalCase{"unknown_item",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // With a price of 0 the empty account could afford it, which leaves the
                      // unknown item as the reason for the refusal.
                      c.purchase_item(
                          "1", "duck99", 0, "CO", [ok](const std::vector<InventoryItem>&) { ok(); }, fail);
                    },
                    "/purchase", 400, "unknown_item"},
        RefusalCase{"unknown_statistic_read",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // "ducks" is a known statistic and "geese" is not: one unknown name refuses
                      // the whole request, rather than giving a partial answer.
                      c.get_statistics(
                          {"ducks", "geese"}, [ok](const std::vector<StatisticValue>&) { ok(); }, fail);
                    },
                    "/statistics/get", 400, "unknown_statistic"},
        RefusalCase{"unknown_statistic_update",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      c.update_statistics(
                          {{"geese", 1}}, [ok](const Empty&) { ok(); }, fail);
                    },
                    "/statistics/update", 400, "unknown_statistic"},
        RefusalCase{"unknown_leaderboard",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // The board's name is part of the path, so an unknown one answers 404, while
                      // an unknown name in the calls above answers 400. The code is the same,
                      // unknown_statistic, since a board ranks a statistic.
                      c.get_leaderboard(
                          "geese", 0, 20, [ok](const std::vector<LeaderboardEntry>&) { ok(); }, fail);
                    },
                    "/leaderboard/geese", 404, "unknown_statistic"},
        RefusalCase{"short_display_name",
                    [](HttpBackendClient& c, auto ok, auto fail) {
                      // Two characters are too few for a display name.
                      c.update_display_name(
                          "ab", [ok](const std::string&) { ok(); }, fail);
                    },
                    "/profile/display-name", 400, "invalid_display_name"}),
    ducktrail::test_support::NamedAfterField());

// Kept out of the table above because that test logs in first, and here the login is the call that
// is refused.
TEST_F(HttpBackendTest, RefusedLoginReportsTheServersCode) {
  struct Case {
    std::string device_id;
    bool create_account;
    int status;
    std::string code;
  };
  // The first id is refused for its form although creating an account is allowed. The second is
  // well formed but unknown, and with create_account false the server must not make an account for
  // it.
  for (const Case& refusal : {Case{"short", true, 400, "invalid_device_id"},
                              Case{"device-never-seen-before", false, 404, "account_not_found"}}) {
    SCOPED_TRACE(refusal.code);
    auto client = client_for(server.base_url());
    Outcome<LoginResult> outcome;
    client->login_with_device(refusal.device_id, refusal.create_account, outcome.ok(), outcome.fail());
    wait(outcome);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.error->http_status, refusal.status);
    EXPECT_EQ(outcome.error->code, refusal.code);
    // rfind with position 0 can match just at the start, so a result of 0 means the report begins
    // with this text. The server's message after it is left out of the comparison.
    EXPECT_EQ(platform::error_report(*outcome.error)
                  .rfind("/login/device: " + std::to_string(refusal.status) + " " + refusal.code + ": ", 0),
              0u);
    EXPECT_FALSE(client->logged_in());
  }
}

// ---- Session rules ------------------------------------------------------------------------------

TEST_F(HttpBackendTest, CallsWithoutASessionAreRefusedWithoutReachingTheServer) {
  // The proxy stands between client and server and records what passes, so the zero counts at the
  // end show that the client refused the calls by itself.
  TestProxy proxy(server.port());
  auto client = client_for(proxy.base_url());

  Outcome<Inventory> before;
  client->get_inventory(before.ok(), before.fail());
  EXPECT_FALSE(before.done()) << "the callback must wait for the main thread's next pump";
  wait(before);
  ASSERT_TRUE(before.error);
  EXPECT_EQ(before.error->code, "not_logged_in");
  // Status 0 stands for an error without an HTTP answer. The report then leaves the number out:
  // "/inventory: not_logged_in: ..." instead of "/currency/add: 400 ...".
  EXPECT_EQ(before.error->http_status, 0);
  EXPECT_EQ(platform::error_report(*before.error), "/inventory: not_logged_in: no login was made yet");

  Outcome<LoginResult> refused;
  // An answered refusal ends the login: unlike a lost one it is not sent again, hence the single
  // login request counted below.
  client->login_with_device("bad", true, refused.ok(), refused.fail());
  wait(refused);
  ASSERT_TRUE(refused.error);

  Outcome<CurrencyResult> after;
  client->add_currency("CO", 1, after.ok(), after.fail());
  wait(after);
  ASSERT_TRUE(after.error);
  EXPECT_EQ(after.error->code, "not_logged_in");
  // The same code as before the login but another message, so a log tells a game that never logged
  // in from one whose login was refused.
  EXPECT_EQ(platform::error_report(*after.error),
            "/currency/add: not_logged_in: the login failed, so there is no session");

  EXPECT_EQ(proxy.count_seen("/inventory"), 0u);
  // The count goes by a part of the path, so "/currency" would also catch "/currency/add".
  EXPECT_EQ(proxy.count_seen("/currency"), 0u);
  EXPECT_EQ(proxy.count_seen("/login/device"), 1u);
}

TEST_F(HttpBackendTest, CallsMadeWhileTheLoginIsOnItsWayWaitForItsOutcome) {
  TestProxy proxy(server.port());
  auto client = client_for(proxy.base_url());
  std::vector<std::string> order;

  proxy.hold("/login/device");  // so the calls below are surely made before the login answers
  client->login_with_device(
      "device-waiting-calls", true, [&](const LoginResult&) { order.push_back("login"); },
      [&](const BackendError&) { order.push_back("login failed"); });
  // Made without a session, yet not refused: a login is under way, so the call waits and is sent
  // once that has succeeded. The order of the two callbacks is checked below.
  client->add_currency(
      "CO", 3, [&](const CurrencyResult& r) { order.push_back("add " + std::to_string(r.balance)); },
      [&](const BackendError& e) { order.push_back("add failed " + e.code); });
  // Releasing before the login has arrived at the proxy would not prove that the second call was
  // made during the login.
  ASSERT_TRUE(proxy.wait_seen("/login/device", 1));
  proxy.release();
  ASSERT_TRUE(pump_until(queue, [&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"login", "add 3"}));

  // The same when the login fails: the waiting call is refused after the login's own error.
  auto failing = client_for(proxy.base_url());
  // The first client has had both its answers, so from here on just the second client adds to this
  // list.
  order.clear();
  proxy.hold("/login/device");
  failing->login_with_device(
      "bad", true, [&](const LoginResult&) { order.push_back("login"); },
      [&](const BackendError& e) { order.push_back("login failed " + e.code); });
  // A read and a write are both left waiting, because the client keeps them differently: the write
  // counts as pending, the read does not.
  failing->get_profile([&](const Profile&) { order.push_back("profile"); },
                       [&](const BackendError& e) { order.push_back("profile failed " + e.code); });
  failing->add_currency(
      "CO", 3, [&](const CurrencyResult&) { order.push_back("add"); },
      [&](const BackendError& e) { order.push_back("add failed " + e.code); });
  EXPECT_EQ(failing->pending_writes().count, 1u) << "queued for the session the login would open";
  // The proxy's count includes the first client's login, so the second client's is number 2.
  ASSERT_TRUE(proxy.wait_seen("/login/device", 2));
  proxy.release();
  ASSERT_TRUE(pump_until(queue, [&] { return order.size() == 3; }));
  EXPECT_EQ(order[0], "login failed invalid_device_id") << "the login's own answer comes first";
  // The two refusals may come in either order, so the part after the login is sorted before
  // comparing: "add ..." goes before "profile ...". The first element stays where it is, since its
  // place is what the test is about.
  std::sort(order.begin() + 1, order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"login failed invalid_device_id", "add failed not_logged_in",
                                             "profile failed not_logged_in"}));
  EXPECT_EQ(proxy.count_seen("/profile"), 0u);
  EXPECT_EQ(proxy.count_seen("/currency"), 1u) << "only the first client's";
  // The refused write has left the outbox; it must not be sent by a later session.
  EXPECT_EQ(failing->pending_writes().count, 0u);
}

// Uses its own server instead of the fixture's, because sessions have to be short enough to run
// out during the test. The client notices the expiry from the server's 401, logs in again by
// itself and repeats the call, and the caller sees one ordinary success.
TEST(HttpBackendSessionTest, AnExpiredSessionIsRenewedWithTheSameDeviceAndTheCallSentAgain) {
  BackendServer short_sessions(std::chrono::milliseconds(1000));
  TestProxy proxy(short_sessions.port());
  engine::MainThreadQueue queue;
  auto client = http_client(queue, settings_for(proxy.base_url()));

  Outcome<LoginResult> login;
  client->login_with_device("device-long-session", true, login.ok(), login.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return login.done(); }));
  ASSERT_TRUE(login.value);

  // 300 ms more than the session's 1000 ms, so the ticket is out of date when the next call is
  // made.
  std::this_thread::sleep_for(1300ms);  // the ticket expires
  Outcome<CurrencyResult> added;
  client->add_currency("CO", 4, added.ok(), added.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return added.done(); }));
  ASSERT_TRUE(added.value) << platform::error_report(*added.error);
  EXPECT_EQ(added.value->balance, 4);
  // The 401 and the second login stay hidden from the caller: one callback for one call.
  EXPECT_EQ(added.calls(), 1);

  const auto seen = proxy.seen();
  // The four requests are the login, the add refused with 401, the renewing login and the add sent
  // again.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].upstream_status, 401);
  EXPECT_NE(seen[2].path.find("/login/device"), std::string::npos);
  EXPECT_EQ(seen[3].upstream_status, 200);

  // The renewal logged in to the same account.
  Outcome<Profile> profile;
  client->get_profile(profile.ok(), profile.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return profile.done(); }));
  ASSERT_TRUE(profile.value);
  EXPECT_EQ(profile.value->account_id, login.value->account_id);
}

// ---- Threads and order --------------------------------------------------------------------------

TEST_F(HttpBackendTest, CallbacksRunOnlyWhenTheSceneRunsAFrame) {
  // The client is given the scene's own queue, so it is the frame that runs the callbacks. The
  // scene is declared first and therefore outlives the client that posts to it.
  engine::Scene scene;
  auto client = http_client(scene.tasks(), settings_for(server.base_url()));

  Outcome<LoginResult> login;
  client->login_with_device("device-frame-pump", true, login.ok(), login.fail());
  // Waits until a callback has been queued but does not run it, unlike pump_until, which would
  // spoil the check below.
  ASSERT_TRUE(wait_posted(scene.tasks(), 1));  // the answer is in...
  // Gives a callback that wrongly ran on another thread time to show itself.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(login.done());  // ...but nothing runs until a frame drains the queue
  scene.run_headless_frames(1);
  EXPECT_EQ(login.successes, 1);
  // The callback ran on the thread that ran the frame, not on one of the client's workers.
  EXPECT_EQ(login.thread, std::this_thread::get_id());
}

TEST_F(HttpBackendTest, AnswersArriveInAnyOrderEachToItsOwnCall) {
  TestProxy proxy(server.port());
  auto client = client_for(proxy.base_url());
  login(*client, "device-out-of-order");

  // The read stops at the proxy before it gets to the server, which is why it later sees the LV
  // that was added after it was sent.
  proxy.hold("/inventory");
  Outcome<Inventory> slow;
  client->get_inventory(slow.ok(), slow.fail());
  // Makes sure the read is on its way before the add is made. The add can then finish only if
  // another worker sends it while the first is blocked.
  ASSERT_TRUE(proxy.wait_seen("/inventory", 1));
  Outcome<CurrencyResult> fast;
  client->add_currency("LV", 1, fast.ok(), fast.fail());
  wait(fast);
  ASSERT_TRUE(fast.value);
  EXPECT_EQ(fast.value->currency, "LV");
  EXPECT_EQ(fast.value->balance, 1);
  // Pumping for the fast answer must not have completed the held one.
  EXPECT_FALSE(slow.done());

  proxy.release();
  wait(slow);
  ASSERT_TRUE(slow.value);
  EXPECT_EQ(slow.value->balances.at("LV"), 1);  // read after the add, answered after it too
  EXPECT_EQ(slow.calls(), 1);
  EXPECT_EQ(fast.calls(), 1);
}

// ---- Transport failures -------------------------------------------------------------------------

struct CutCase {
  const char* name;
  // Selects both the requests whose answer is cut and the tries counted afterwards.
  const char* path_part;
  // Makes the call and reports into the outcome by reference, so the outcome must live until the
  // answer has come; the test waits for it.
  std::function<void(HttpBackendClient&, Outcome<Empty>&)> call;
  // Takes the base fixture because HttpBackendCutTest is declared further down: it needs this
  // struct complete as its parameter. The lambdas cast back to reach its helpers.
  std::function<void(HttpBackendTest&, HttpBackendClient&)> check_applied_once;
};

void PrintTo(const CutCase& cut, std::ostream* out) {
  *out << cut.name << " (the answer of the first " << cut.path_part << " is lost)";
}

class HttpBackendCutTest : public HttpBackendTest, public ::testing::WithParamInterface<CutCase> {
 public:
  // Public, because the lambdas in the table call it from outside the class, where the fixture's
  // protected balance() is out of reach.
  void expect_coins(HttpBackendClient& client, int32_t coins) { EXPECT_EQ(balance(client, "CO"), coins); }
  void expect_ducks(HttpBackendClient& client, int32_t ducks) {
    Outcome<std::vector<StatisticValue>> read;
    client.get_statistics({"ducks"}, read.ok(), read.fail());
    wait(read);
    ASSERT_TRUE(read.value);
    ASSERT_EQ(read.value->size(), 1u);
    EXPECT_EQ((*read.value)[0].value, ducks);
  }
};

// The proxy lets the first request through, so the server applies it, and then drops the
// connection instead of passing the answer on. The client cannot tell this from a request that
// never arrived and sends it again; the shared key lets the server recognise the repeat.
TEST_P(HttpBackendCutTest, AnAnswerLostInTransportIsRetriedAndAppliedOnce) {
  const CutCase& cut = GetParam();
  TestProxy proxy(server.port());
  auto client = client_for(proxy.base_url());
  login(*client, std::string("device-cut-") + cut.name);

  // Set after the login, for the next matching answer alone, so the second try gets through.
  proxy.cut_after_answer(cut.path_part, 1);
  Outcome<Empty> outcome;
  cut.call(*client, outcome);
  wait(outcome);
  EXPECT_EQ(outcome.successes, 1) << (outcome.error ? platform::error_report(*outcome.error) : "");
  // A surplus callback would still be waiting in the queue; draining once more brings it out
  // before the calls are counted.
  queue.drain();
  EXPECT_EQ(outcome.calls(), 1);

  // The proxy has also seen the login, so the tries of this call are picked out by path.
  std::vector<TestProxy::Seen> tries;
  for (const auto& request : proxy.seen())
    if (request.path.find(cut.path_part) != std::string::npos) tries.push_back(request);
  ASSERT_EQ(tries.size(), 2u);
  EXPECT_EQ(tries[0].upstream_status, 200);  // applied, then the answer was lost
  // Two empty keys would be equal as well, so the comparison below means something only if the
  // first key is not empty.
  EXPECT_FALSE(tries[0].idempotency_key.empty());
  // The retry must reuse the key. With a fresh one the server would take it for a new request and
  // add the coins again: 10 instead of 5.
  EXPECT_EQ(tries[1].idempotency_key, tries[0].idempotency_key);

  cut.check_applied_once(*this, *client);
}

INSTANTIATE_TEST_SUITE_P(MutatingCalls, HttpBackendCutTest,
                         ::testing::Values(CutCase{"add", "/currency/add",
                                                   [](HttpBackendClient& c, Outcome<Empty>& o) {
                                                     // The typed result is dropped and an Empty passed
                                                     // on, so that this call fits the same outcome type
                                                     // as the statistics update.
                                                     c.add_currency(
                                                         "CO", 5,
                                                         [&o](const CurrencyResult&) { o.ok()(Empty{}); },
                                                         o.fail());
                                                   },
                                                   [](HttpBackendTest& t, HttpBackendClient& c) {
                                                     // The cast holds because the test passes its own
                                                     // fixture, which derives from HttpBackendCutTest.
                                                     static_cast<HttpBackendCutTest&>(t).expect_coins(c, 5);
                                                   }},
                                           CutCase{"statistics_sum", "/statistics/update",
                                                   [](HttpBackendClient& c, Outcome<Empty>& o) {
                                                     // This operation already answers with Empty, so the
                                                     // outcome's callbacks go in unchanged.
                                                     c.update_statistics({{"ducks", 4}}, o.ok(), o.fail());
                                                   },
                                                   [](HttpBackendTest& t, HttpBackendClient& c) {
                                                     static_cast<HttpBackendCutTest&>(t).expect_ducks(
                                                         c, 4);  // "ducks" sums: twice would be 8
                                                   }}),
                         ducktrail::test_support::NamedAfterField());

TEST_F(HttpBackendTest, ASilentServerTimesOutAReadWithOneErrorAfterTheRetries) {
  TestProxy proxy(server.port());
  // The timeout applies to a single try: three silent tries take at least 900 ms, plus the pauses
  // between them, before the error arrives.
  auto client = client_for(proxy.base_url(), [](HttpBackendSettings& s) {
    s.read_timeout = 300ms;
    s.max_attempts = 3;
  });
  login(*client, "device-silent-server");
  // Silent only after the login, which would otherwise be the call that times out.
  proxy.set_silent(true);

  Outcome<Inventory> read;
  client->get_inventory(read.ok(), read.fail());
  wait(read);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->code, "network_error");
  EXPECT_EQ(read.error->http_status, 0);
  // The text names the limit of one try, 300 ms, not the total time spent. Without an HTTP status
  // the report shows "network error" in its place.
  EXPECT_EQ(platform::error_report(*read.error), "/inventory: network error: no answer from " +
                                                     proxy.base_url() +
                                                     " within 300 ms, or the connection was cut");
  queue.drain();
  EXPECT_EQ(read.calls(), 1);
  // max_attempts counts the first try too: 3 means one try and two retries.
  EXPECT_EQ(proxy.count_seen("/inventory"), 3u);
}

TEST_F(HttpBackendTest, AReadAnswered5xxIsTriedAgainAndItsLastAnswerIsTheOutcome) {
  TestProxy proxy(server.port());
  auto client = client_for(proxy.base_url(), [](HttpBackendSettings& s) { s.max_attempts = 2; });
  login(*client, "device-read-5xx");
  // From here the proxy answers the next request with 503 itself and lets the one after it
  // through. Two attempts are therefore just enough.
  proxy.fail_every_other(503);
  Outcome<Inventory> recovered;  // the first try fails, the second answers
  client->get_inventory(recovered.ok(), recovered.fail());
  wait(recovered);
  ASSERT_TRUE(recovered.value) << platform::error_report(*recovered.error);
  EXPECT_EQ(proxy.count_seen("/inventory"), 2u);

  Outcome<platform::Profile> refused;  // answered 400: final at once
  // Setting it again makes the next request the failing one. A second try would have succeeded, so
  // an error together with a count of 1 shows that a 400 is not retried.
  proxy.fail_every_other(400);
  client->get_profile(refused.ok(), refused.fail());
  wait(refused);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->http_status, 400);
  // The code comes from the proxy's own answer, so the error carries what was received.
  EXPECT_EQ(refused.error->code, "injected");
  EXPECT_EQ(proxy.count_seen("/profile"), 1u);
}

// A login that times out is tried again until the server answers, and its callback runs once,
// then. Meanwhile reads are refused at once (their callers take their failure paths) and writes
// wait in the outbox for the session, which sends them.
TEST_F(HttpBackendTest, ALoginThatTimesOutIsTriedAgainUntilTheServerAnswers) {
  TestProxy proxy(server.port());
  // Silent from the start, so that the very first login goes unanswered.
  proxy.set_silent(true);
  auto client = client_for(proxy.base_url(), [](HttpBackendSettings& s) { s.read_timeout = 200ms; });
  Outcome<LoginResult> login;
  client->login_with_device("device-silent-login", true, login.ok(), login.fail());
  Outcome<CurrencyResult> earned;
  // A write made without a session is accepted and kept, not refused, as long as the login is
  // still being tried.
  client->add_currency("CO", 4, earned.ok(), earned.fail());
  // A second login request can only follow the failure of the first, so the client is known to be
  // in its retrying state when the checks below run.
  ASSERT_TRUE(proxy.wait_seen("/login/device", 2));
  EXPECT_TRUE(client->pending_writes().retrying);
  EXPECT_EQ(client->pending_writes().count, 1u);

  Outcome<Inventory> read;
  // A read made during the first login attempt would have waited for it. Once an attempt has
  // failed, reads are refused at once, so that a caller is not left hanging for as long as the
  // server is away.
  client->get_inventory(read.ok(), read.fail());
  wait(read);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->code, "not_logged_in");
  // Compares the beginning of the report, as far as the timeout; what follows is left open.
  EXPECT_EQ(
      platform::error_report(*read.error)
          .rfind("/inventory: not_logged_in: no session yet: the backend cannot be reached (no answer from " +
                     proxy.base_url() + " within 200 ms",
                 0),
      0u)
      << platform::error_report(*read.error);
  EXPECT_FALSE(login.done()) << "a login that is tried again has no answer yet";

  proxy.set_silent(false);
  // Both must be done: the write is sent after the login has opened the session, so its answer
  // comes later.
  ASSERT_TRUE(pump_until(queue, [&] { return login.done() && earned.done(); }));
  queue.drain();
  EXPECT_EQ(login.successes, 1) << platform::error_report(*login.error);
  EXPECT_EQ(login.errors, 0);
  ASSERT_EQ(earned.successes, 1) << platform::error_report(*earned.error);
  EXPECT_EQ(earned.value->balance, 4);
  EXPECT_TRUE(client->logged_in());
  EXPECT_FALSE(client->pending_writes().retrying);
  // The refused read was dropped for good and is not sent once the session opens.
  EXPECT_EQ(proxy.count_seen("/inventory"), 0u);
  // The write waited for the session instead of being tried without one, so the server got it
  // once.
  EXPECT_EQ(proxy.count_seen("/currency/add"), 1u);
}

// A server that goes away during the session: a read's retries fail too, and one error arrives
// (a write waits in the outbox instead: see write_outbox_test.cpp).
TEST_F(HttpBackendTest, AReadToAServerThatWentAwayGivesANetworkError) {
  auto connected = client_for(server.base_url(), [](HttpBackendSettings& s) { s.max_attempts = 2; });
  this->login(*connected, "device-server-goes-down");
  // With nothing listening the connection itself fails, so the report says "could not connect to"
  // where a silent server gives "no answer from".
  server.stop();
  Outcome<Inventory> read;
  connected->get_inventory(read.ok(), read.fail());
  wait(read);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->code, "network_error");
  EXPECT_EQ(platform::error_report(*read.error).rfind("/inventory: network error: could not connect to", 0),
            0u)
      << platform::error_report(*read.error);
  queue.drain();
  EXPECT_EQ(read.calls(), 1);
  // Reads do not enter the outbox, so a failed one leaves nothing to send later.
  EXPECT_EQ(connected->pending_writes().count, 0u);
}

TEST_F(HttpBackendTest, AnHttpsAddressIsServedOverVerifiedTls) {
  // Declared before the front end and the clients, so the folder with the certificate outlives
  // them.
  TemporaryFolder dir;
  TlsFrontend tls(server.port(), dir.path() / "ca.pem");

  // Trusts the front end's certificate through ca_cert_path; the clients further down leave that
  // setting alone.
  auto trusted = client_for(
      tls.base_url(), [&](HttpBackendSettings& s) { s.ca_cert_path = (dir.path() / "ca.pem").string(); });
  EXPECT_FALSE(login(*trusted, "device-over-tls").account_id.empty());
  Outcome<CurrencyResult> added;
  trusted->add_currency("CO", 9, added.ok(), added.fail());
  wait(added);
  ASSERT_TRUE(added.value) << platform::error_report(*added.error);
  EXPECT_EQ(added.value->balance, 9);
  Outcome<std::vector<LeaderboardEntry>> board;  // a GET with a query string
  trusted->get_leaderboard("ducks", 0, 20, board.ok(), board.fail());
  wait(board);
  EXPECT_TRUE(board.value);

  // Without the certificate among the trusted ones the server is refused, and a plain-HTTP
  // server behind an https:// address fails the handshake: the login is then tried again (a
  // captive portal in front of the backend goes away), and a read made meanwhile says why.
  struct Refusal {
    std::string url;
    bool verify;
    std::string says;
  };
  // The first case meets a TLS server whose certificate is not trusted. The second goes to the
  // backend's own plain-HTTP port with verification off, so that the handshake and not the
  // certificate is what fails.
  for (const Refusal& refusal :
       {Refusal{tls.base_url(), true, "the certificate of " + tls.base_url()},
        Refusal{"https://127.0.0.1:" + std::to_string(server.port()), false,
                "TLS handshake with https://127.0.0.1:" + std::to_string(server.port())}}) {
    SCOPED_TRACE(refusal.says);
    auto refused =
        client_for(refusal.url, [&](HttpBackendSettings& s) { s.verify_certificate = refusal.verify; });
    Outcome<LoginResult> waiting;
    refused->login_with_device("device-over-tls", true, waiting.ok(), waiting.fail());
    // The read has to come after the first failed attempt; made earlier it would wait with the
    // login instead of being refused with the reason.
    ASSERT_TRUE(pump_until(queue, [&] { return refused->pending_writes().retrying; }));
    Outcome<Inventory> read;
    refused->get_inventory(read.ok(), read.fail());
    wait(read);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code, "not_logged_in");
    // Searched for anywhere in the message, because the reason stands inside a longer text about
    // the missing session.
    EXPECT_NE(read.error->message.find(refusal.says), std::string::npos) << read.error->message;
    EXPECT_FALSE(waiting.done());
  }
}

TEST_F(HttpBackendTest, AnUnusableAddressIsRefusedWithTheReason) {
  struct Case {
    std::string url;
    std::string reason;
  };
  // One address with another scheme, one with no scheme at all and one with the right scheme but
  // no host.
  for (const Case& unusable :
       {Case{"ftp://127.0.0.1:1",
             "the backend address \"ftp://127.0.0.1:1\" is not an http:// or https:// URL"},
        Case{"127.0.0.1:8470", "the backend address \"127.0.0.1:8470\" is not an http:// or https:// URL"},
        Case{"http://", "the backend address \"http://\" has no host"}}) {
    SCOPED_TRACE(unusable.url);
    HttpBackendSettings settings;
    settings.base_url = unusable.url;
    settings.title_id = "ducktrail";
    // Calls create directly, because it returns either a client or an error, and the error is what
    // is tested. An address like these is refused before any login is made.
    const auto created = HttpBackendClient::create(queue, settings);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, unusable.reason);
  }
}

// The writes of a client whose journal cannot be opened would be lost when it closes: such a
// client is refused, with the reason, instead of keeping them in memory.
TEST_F(HttpBackendTest, AJournalThatCannotBeOpenedIsRefusedWithTheReason) {
  TemporaryFolder dir;
  // A plain file where the second case needs a folder, so the journal's parent folder cannot be
  // created.
  std::ofstream(dir.path() / "a-file") << "not a folder";
  // Holds the journal for as long as it lives, so it must stay in scope during the loop. The
  // second client is refused even though both are in one process.
  auto first = client_for(server.base_url(),
                          [&](HttpBackendSettings& s) { s.outbox_journal = dir / "outbox.journal"; });
  struct Case {
    std::filesystem::path journal;
    std::string reason;
  };
  for (const Case& unusable :
       {Case{dir / "outbox.journal", "the outbox journal " + (dir / "outbox.journal").string() +
                                         " is in use by another game process on this data folder"},
        Case{dir / "a-file" / "outbox.journal", "cannot create the folder of the outbox journal"}}) {
    SCOPED_TRACE(unusable.journal.string());
    HttpBackendSettings settings = settings_for(server.base_url());
    settings.outbox_journal = unusable.journal;
    const auto created = HttpBackendClient::create(queue, settings);
    ASSERT_FALSE(created);
    // Compares the beginning alone, so that further detail may follow the reason.
    EXPECT_EQ(created.error().message.rfind(unusable.reason, 0), 0u) << created.error().message;
  }
}

TEST_F(HttpBackendTest, DestroyingTheClientDropsTheCallbacksOfUnfinishedCalls) {
  TestProxy proxy(server.port());
  auto client = client_for(proxy.base_url());
  login(*client, "device-shutdown");
  proxy.set_silent(true);
  // More calls than the four workers can carry: four are sent and two are still queued, so the
  // shutdown meets both kinds.
  Outcome<Inventory> pending[6];
  for (auto& outcome : pending) client->get_inventory(outcome.ok(), outcome.fail());
  ASSERT_TRUE(proxy.wait_seen("/inventory", 4));  // every worker is waiting on an answer
  // Destroyed while requests are unanswered. The drain that follows would run whatever callback
  // was still posted, and none may be.
  client.reset();
  queue.drain();
  for (const auto& outcome : pending) EXPECT_EQ(outcome.calls(), 0);
}

// ---- What the client logs ----------------------------------------------------------------------

// Every line of the platform log, at every level, for the life of the test; a backend with
// sessions of one second behind a proxy that can fall silent; a device id that must never show.
class HttpBackendLogTest : public ::testing::Test {
 protected:
  // The sink keeps a reference to lines_, which is declared before sink_ and so already exists
  // here and outlives the fixture's hold on the sink.
  HttpBackendLogTest() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_)) {
    // The logger is shared by the whole process. Its list of sinks is changed here before the test
    // creates a client, and restored after that client is gone, so no client thread logs during
    // the change.
    log_.sinks().push_back(sink_);
    log_.set_level(spdlog::level::trace);
  }
  ~HttpBackendLogTest() override {
    // Takes off the sink added last, which must still be this fixture's. Left in place it would
    // write to a stream that no longer exists.
    log_.sinks().pop_back();
    log_.set_level(level_);
  }

  HttpBackendSettings settings() const {
    HttpBackendSettings settings = settings_for(proxy.base_url());
    settings.read_timeout = 1000ms;  // a login hashes the device id: give it time
    // Two tries, which the "try 1 of 2" expected in the log depends on.
    settings.max_attempts = 2;
    return settings;
  }
  template <class T>
  void wait(Outcome<T>& outcome) {
    ASSERT_TRUE(pump_until(queue, [&] { return outcome.done(); }));
  }
  // The log holds `line` (a part of one), and neither the device id nor a ticket anywhere.
  void expect_logged_without_credentials(const std::string& line) {
    const std::string text = lines_.str();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(device), std::string::npos) << text;
    // The test does not know the ticket's value, so it looks for the word that precedes it in an
    // authorization header.
    EXPECT_EQ(text.find("Bearer"), std::string::npos) << text;
  }

  const std::string device = "secret-device-id-4242";
  // Sessions this short let a test bring about a renewal by sleeping a little longer.
  BackendServer server{std::chrono::milliseconds(1000)};
  TestProxy proxy{server.port()};
  engine::MainThreadQueue queue;

 private:
  std::ostringstream lines_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  spdlog::logger& log_ = platform::platform_log();
  // Read while the members are initialised, before the constructor's body sets trace. It has to
  // stay below log_, which it reads.
  const spdlog::level::level_enum level_ = log_.level();
};

TEST_F(HttpBackendLogTest, ALoginAndASessionRenewalLogNoCredential) {
  auto client = http_client(queue, settings());
  Outcome<LoginResult> login;
  client->login_with_device(device, true, login.ok(), login.fail());
  wait(login);
  std::this_thread::sleep_for(1300ms);  // the ticket expires
  Outcome<Inventory> renewed;
  // This read meets the expired session, and so sets off the renewal whose log line is checked
  // below.
  client->get_inventory(renewed.ok(), renewed.fail());
  wait(renewed);
  ASSERT_TRUE(renewed.value) << platform::error_report(*renewed.error);
  expect_logged_without_credentials("backend: logged in");
  expect_logged_without_credentials("backend: session renewed");
}

TEST_F(HttpBackendLogTest, ACallLostInTransportLogsNoCredential) {
  auto client = http_client(queue, settings());
  Outcome<LoginResult> login;
  client->login_with_device(device, true, login.ok(), login.fail());
  wait(login);
  // Silent only now, so the login succeeds and the read is what gets lost.
  proxy.set_silent(true);
  Outcome<Inventory> lost;
  client->get_inventory(lost.ok(), lost.fail());
  wait(lost);
  ASSERT_TRUE(lost.error);
  // A failed try and the final outcome of the call are logged separately, so both lines are looked
  // for.
  expect_logged_without_credentials("backend: /inventory failed in transport (try 1 of 2)");
  expect_logged_without_credentials("backend: /inventory: network error");

  // A write waits and says so once, then quietly tries again.
  Outcome<CurrencyResult> waiting;
  client->add_currency("CO", 1, waiting.ok(), waiting.fail());
  const auto until = std::chrono::steady_clock::now() + 10s;
  // Watches the client's state instead of pumping, as the waiting write has no callback to run.
  // The 10 s limit turns a client that does not reach that state into a failed check below, not a
  // hang.
  while (!client->pending_writes().retrying && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(5ms);
  // The expected text stops before the length of the pause, which is not compared.
  expect_logged_without_credentials("backend: /currency/add is not saved yet (no answer from " +
                                    proxy.base_url() +
                                    " within 1000 ms, or the connection was cut); trying again in");
}

TEST_F(HttpBackendLogTest, ALoginLostInTransportLogsNoCredential) {
  proxy.set_silent(true);
  auto client = http_client(queue, settings());
  Outcome<LoginResult> waiting;
  client->login_with_device(device, false, waiting.ok(), waiting.fail());
  // The third request shows that two tries have already failed, and both are looked for in the
  // log. A silent try lasts 1000 ms and pauses come on top, hence the longer limit of 20 s.
  ASSERT_TRUE(proxy.wait_seen("/login/device", 3, 20s));
  expect_logged_without_credentials("backend: /login/device failed (no answer from " + proxy.base_url() +
                                    " within 1000 ms, or the connection was cut); trying again in");
  // Later failures are logged with the number of the try, the first one without it.
  expect_logged_without_credentials("backend: /login/device try 2 failed (");
}

}  // namespace
}  // namespace platform_test
