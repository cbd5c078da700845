// Start-up of the ducktrail-server program: a title config, secret or command line it cannot
// serve is refused with one line on stderr that names the problem, and a non-zero exit; so is a
// key retention shorter than the game's clients need.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "server/server.h"
#include "support/server/server_process.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using test_support::ServerProcess;

// Each refusal is checked from the outside: the tests launch the program as its own process, wait
// for it to exit, and look for an expected fragment in what it wrote to stderr. Bad configs are
// made by editing the shipped text, so a case differs from a working config in one place and that
// place must be the reason given. start_refused does the launching, waiting and reading, and the
// tests judge the message and exit code it returns. The last test runs Server inside the test
// process, because it needs the StartResult rather than an exit code.
std::string shipped_config_text() {
  std::ifstream file(shipped_title_config());
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Changes the first occurrence only. If the shipped config no longer contains the pattern, the
// test fails with the pattern printed and the text comes back unchanged, since calling replace at
// npos would throw and hide which pattern went stale.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The text is kept without its final newline. The one-line check in start_refused does not stop
// the test, so after it fails this holds everything that was printed.
struct Refused {
  std::string exit_line;  // stderr holds exactly this one line
  int exit_code;
};

// Zero from wait_until_listening stands for a server that never began to listen. Stderr is read
// after the exit, when the process can add nothing more to it.
Refused start_refused(const std::vector<std::string>& arguments) {
  ServerProcess process(arguments);
  EXPECT_EQ(process.wait_until_listening(), 0) << "the server started";
  const int code = process.wait_for_exit();
  std::string text = process.standard_error();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // The empty check comes first because back() on an empty string is undefined.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return {text, code};
}

TEST(Startup, BadTitleConfigIsRefusedNamingTheKey) {
  const std::string shipped = shipped_config_text();
  struct Case {
    std::string config;
    std::string named;  // must appear in the message
  };
  // The expected fragments give the full dotted key and the start of the reason. 3000000000 is
  // above the signed limit of 2147483647 but below 4294967296, so the case pins the signed range.
  // In TOML a bare key after a table header belongs to that table, so the appended colour may be
  // reported under a longer path; the substring search accepts that. A second [currencies.CO]
  // header breaks TOML's rule against defining a table twice, so it is expected to fail as bad
  // syntax, not as a bad key.
  const Case cases[] = {
      {replaced(shipped, "title_id = \"ducktrail\"", ""), "title_id: missing"},
      {replaced(shipped, "title_id = \"ducktrail\"", "title_id = 7"), "title_id: must be a string"},
      {replaced(shipped, "title_id = \"ducktrail\"", "title_id = \"duck/trail\""),
       "title_id: name may hold only"},
      {replaced(shipped, "[currencies.LA]\ninitial_balance = 0", "[currencies.LA]\ninitial_balance = -1"),
       "currencies.LA.initial_balance: must not be negative"},
      {replaced(shipped, "[currencies.LA]\ninitial_balance = 0",
                "[currencies.LA]\ninitial_balance = 3000000000"),
       "currencies.LA.initial_balance: must fit in 32 bits"},
      {replaced(shipped, "[currencies.LA]\ninitial_balance = 0", "[currencies.LA]\nstart = 0"),
       "currencies.LA.start: unknown key"},
      {replaced(shipped, "duck3 = { price = 0, currency = \"CO\" }",
                "duck3 = { price = 0, currency = \"GEMS\" }"),
       "catalogs.1.items.duck3.currency: names no currency"},
      {replaced(shipped, "duck4 = { price = 0, currency = \"CO\" }", "duck4 = { currency = \"CO\" }"),
       "catalogs.1.items.duck4.price: missing"},
      {replaced(shipped, "duck5 = { price = 0, currency = \"CO\" }",
                "duck5 = { price = \"free\", currency = \"CO\" }"),
       "catalogs.1.items.duck5.price: must be an integer"},
      {replaced(shipped, "combine = \"sum\"", "combine = \"average\""),
       "statistics.ducks.combine: must be one of"},
      {shipped + "\ncolour = \"yellow\"\n", "colour: unknown key"},
      {shipped + "\n[currencies.CO]\n", "not valid TOML"},
  };
  // Shared by all the cases, so the one check after the loop covers the database path of every
  // run.
  TemporaryFolder dir;
  for (const Case& c : cases) {
    const auto config = dir.path() / "title.toml";
    // The unnamed stream closes at the end of this statement, so the config is complete on disk
    // before the server is launched; opening it also truncates the previous case's text.
    std::ofstream(config) << c.config;
    // Port 0 lets the system pick a free port, so a port already in use cannot be the cause of a
    // refusal.
    const Refused refused = start_refused(
        {"--listen", "127.0.0.1:0", "--db", (dir.path() / "db").string(), "--title-config", config.string()});
    EXPECT_NE(refused.exit_code, 0) << c.named;
    EXPECT_NE(refused.exit_line.find(c.named), std::string::npos) << refused.exit_line;
    EXPECT_NE(refused.exit_line.find(config.string()), std::string::npos) << refused.exit_line;
  }
  // Nothing was created for a config that was refused.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "db"));
}

TEST(Startup, BadCommandLineSecretOrDatabaseIsRefused) {
  TemporaryFolder dir;
  const std::string db = (dir.path() / "db").string();
  const std::string config = shipped_title_config().string();
  const auto readable_secret = dir.path() / "shared.secret";
  // 64 characters are well over the required 32, which leaves the file's 0644 mode as the only
  // thing to object to.
  std::ofstream(readable_secret) << std::string(64, 'a') << "\n";
  ::chmod(readable_secret.c_str(), 0644);
  const auto short_secret = dir.path() / "short.secret";
  // The reverse of the case above: the mode is 0600, so only the length of 8 characters can be
  // refused.
  std::ofstream(short_secret) << "tooshort\n";
  ::chmod(short_secret.c_str(), 0600);
  const auto not_a_database = dir.path() / "not.db";
  // The content matters: SQLite takes an empty file as a new database, while these bytes lack the
  // header its files begin with.
  std::ofstream(not_a_database) << std::string(4096, 'x');

  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  // A row has one bad argument and is otherwise valid. 99999 is above the highest port, 65535, and
  // 300 is above the 255 an IPv4 part can hold. The rate case uses -1 because a rate of 0 is
  // accepted, as the shared database tests rely on.
  const Case cases[] = {
      {{"--listen", "127.0.0.1", "--db", db, "--title-config", config}, "--listen must be host:port"},
      {{"--listen", "127.0.0.1:99999", "--db", db, "--title-config", config}, "--listen must be host:port"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--log-level", "loud"},
       "log level \"loud\""},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--trusted-proxy", "10.0.0.300"},
       "trusted proxy \"10.0.0.300\" is not an IP address"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", (dir.path() / "missing.toml").string()},
       "cannot read the title config"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--secret-file",
        readable_secret.string()},
       "group or others may read it"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--secret-file",
        short_secret.string()},
       "fewer than 32 characters"},
      {{"--listen", "127.0.0.1:0", "--db", not_a_database.string(), "--title-config", config},
       "not a database"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--session-hours", "0"},
       "--session-hours"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--login-burst-per-device", "0"},
       "login per device burst"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--account-rate-per-address", "-1"},
       "account creation per address rate"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--rate-limit-buckets", "0"},
       "rate limit buckets"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--title-config", config, "--idempotency-hours", "12"},
       "--idempotency-hours"},
  };
  for (const Case& c : cases) {
    const Refused refused = start_refused(c.arguments);
    EXPECT_NE(refused.exit_code, 0) << c.named;
    EXPECT_NE(refused.exit_line.find(c.named), std::string::npos)
        << "wanted \"" << c.named << "\" in: " << refused.exit_line;
  }
}

// The game resends an unanswered write for up to 20 hours after it may have reached the server:
// a server that forgot its key sooner could apply it twice, so the library refuses to start so.
TEST(Startup, KeysKeptForLessThanADayAreRefused) {
  TemporaryFolder dir;
  ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  options.database_path = dir.path() / "db";
  options.title_config_path = shipped_title_config();
  options.log_level = "off";
  // One hour under the 24 hour minimum, so a limit lowered even slightly makes this test fail.
  options.idempotency_retention = std::chrono::hours(23);
  Server refused(options);
  const StartResult result = refused.start();
  EXPECT_FALSE(result);
  EXPECT_NE(result.error.find("idempotency keys must be kept at least 24 hours"), std::string::npos)
      << result.error;
  // Changed only once the first server has given its result. The second one uses the same database
  // path while the first object still exists, so a refused start must not keep hold of the
  // database.
  options.idempotency_retention = std::chrono::hours(24 * 7);
  Server week(options);
  EXPECT_TRUE(week.start()) << "a week is fine";
}

}  // namespace
}  // namespace ducktrail::server::testing
