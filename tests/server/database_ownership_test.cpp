// A database belongs to one device secret and to one server process at a time, as the real
// ducktrail-server binary enforces it: a fresh database makes its secret, a start with another
// secret (or none, once there are players) is refused and changes nothing, a second server on
// the same database is refused while the first keeps serving, and processes opening a fresh
// database at once never run a migration twice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "server/crypto.h"
#include "server/sqlite_schema.h"
#include "server/sqlite_storage.h"
#include "support/server/server_process.h"
#include "support/temporary_folder.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using test_support::ServerProcess;

std::vector<std::string> arguments_for(const std::filesystem::path& database,
                                       std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments = test_support::server_arguments(database);
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return arguments;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_secret(const std::filesystem::path& path, const std::string& secret) {
  std::ofstream(path) << secret << "\n";
  ::chmod(path.c_str(), 0600);
}

// Logs `device` in on a running server; "new" or "known" for a 200, else the status and code.
std::string login(int port, const std::string& device) {
  Client client("127.0.0.1", port);
  const Answer answer = client.login(device);
  if (answer.status != 200) return std::to_string(answer.status) + " " + answer.code();
  return answer.json["newly_created"].get<bool>() ? "new" : "known";
}

// Starts a server that must refuse; returns its one line on stderr (and fails if it started).
std::string refusal(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {}) {
  ServerProcess process(arguments, environment);
  EXPECT_EQ(process.wait_until_listening(), 0) << "the server started";
  EXPECT_NE(process.wait_for_exit(), 0);
  std::string text = process.standard_error();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(DeviceSecret, FreshDatabaseMakesOneSecretThatLaterStartsKeep) {
  test_support::TemporaryFolder dir("server");
  const auto database = dir.path() / "backend.db";
  const auto secret_file = dir.path() / "backend.db.secret";
  std::string secret;
  {
    ServerProcess server(arguments_for(database));
    const int port = server.wait_until_listening();
    ASSERT_NE(port, 0) << server.standard_error();
    EXPECT_EQ(login(port, "secret-device-1"), "new");
    server.kill_hard();
  }
  struct stat info {};
  ASSERT_EQ(::stat(secret_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  secret = file_text(secret_file);
  ASSERT_EQ(secret.size(), 65u);
  std::string bytes;
  EXPECT_TRUE(from_hex(secret.substr(0, 64), bytes)) << secret;
  EXPECT_EQ(secret.back(), '\n');
  // Nothing half-written or temporary is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "backend.db" || name == "backend.db-wal" || name == "backend.db-shm" ||
                name == "backend.db.secret" || name == "backend.db.lock")
        << name;
  }

  ServerProcess again(arguments_for(database));
  const int port = again.wait_until_listening();
  ASSERT_NE(port, 0) << again.standard_error();
  EXPECT_EQ(login(port, "secret-device-1"), "known");
  EXPECT_EQ(file_text(secret_file), secret);
}

TEST(DeviceSecret, AnotherOrMissingSecretIsRefusedAndChangesNothing) {
  test_support::TemporaryFolder dir("server");
  const auto database = dir.path() / "backend.db";
  const auto secret_file = dir.path() / "backend.db.secret";
  const auto other_file = dir.path() / "other.secret";
  {
    ServerProcess server(arguments_for(database));
    const int port = server.wait_until_listening();
    ASSERT_NE(port, 0) << server.standard_error();
    ASSERT_EQ(login(port, "owned-device"), "new");
  }
  std::string secret = file_text(secret_file);
  secret.pop_back();
  const std::string other(64, 'b');
  write_secret(other_file, other);

  struct Case {
    std::string name;
    std::function<void()> prepare;  // changes the secret's files; they are restored afterwards
    std::vector<std::string> extra_arguments;
    std::vector<std::string> environment;
    std::string refused_with;  // "" when the start must succeed
  };
  const std::string differs = "was made with a different device secret";
  const std::string missing = "its device secret is missing";
  const Case cases[] = {
      {"another secret in the environment", [] {}, {}, {"DUCKTRAIL_DEVICE_SECRET=" + other}, differs},
      {"another secret in the file", [&] { write_secret(secret_file, other); }, {}, {}, differs},
      {"another secret file named", [] {}, {"--secret-file", other_file.string()}, {}, differs},
      {"the file deleted", [&] { std::filesystem::remove(secret_file); }, {}, {}, missing},
      {"the file deleted, the secret in the environment",
       [&] { std::filesystem::remove(secret_file); },
       {},
       {"DUCKTRAIL_DEVICE_SECRET=" + secret},
       ""},
      {"the file kept", [] {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const bool file_there = std::filesystem::exists(secret_file);
    const std::string file_before = file_there ? file_text(secret_file) : "";
    if (c.refused_with.empty()) {
      ServerProcess server(arguments_for(database, c.extra_arguments), c.environment);
      const int port = server.wait_until_listening();
      ASSERT_NE(port, 0) << server.standard_error();
      EXPECT_EQ(login(port, "owned-device"), "known");
    } else {
      const std::string line = refusal(arguments_for(database, c.extra_arguments), c.environment);
      EXPECT_NE(line.find(c.refused_with), std::string::npos) << line;
      EXPECT_NE(line.find(database.string()), std::string::npos) << line;
    }
    // A refusal made no secret file and changed none.
    EXPECT_EQ(std::filesystem::exists(secret_file), file_there);
    if (file_there) {
      EXPECT_EQ(file_text(secret_file), file_before);
    }
    write_secret(secret_file, secret);
  }
}

TEST(DeviceSecret, DatabaseFromBeforeFingerprintsBelongsToTheSecretOfItsFirstStart) {
  test_support::TemporaryFolder dir("server");
  const auto database = dir.path() / "backend.db";
  const std::string secret(64, 'c');
  {
    sqlite::Connection old(database.string(), 1000);
    old.execute("PRAGMA journal_mode=WAL");
    ASSERT_EQ(sqlite::migrate(old, 2), 2);
    old.prepare("INSERT INTO accounts (device_hash, created_at_ms) VALUES (?, 0)")
        ->bind_blob(1, hmac_sha256(secret, "old-player-device"))
        .run();
  }
  // Its players are there, its secret is not: refused rather than given a new secret.
  EXPECT_NE(refusal(arguments_for(database)).find("its device secret is missing"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "backend.db.secret"));

  write_secret(dir.path() / "backend.db.secret", secret);
  {
    ServerProcess server(arguments_for(database));
    const int port = server.wait_until_listening();
    ASSERT_NE(port, 0) << server.standard_error();
    EXPECT_EQ(login(port, "old-player-device"), "known");
  }
  // From now on the database knows its secret.
  const std::string line =
      refusal(arguments_for(database), {"DUCKTRAIL_DEVICE_SECRET=" + std::string(64, 'd')});
  EXPECT_NE(line.find("was made with a different device secret"), std::string::npos) << line;
}

TEST(DatabaseLock, SecondServerOnOneDatabaseIsRefusedWhileTheFirstServes) {
  test_support::TemporaryFolder dir("server");
  const auto database = dir.path() / "backend.db";
  ServerProcess first(arguments_for(database));
  const int port = first.wait_until_listening();
  ASSERT_NE(port, 0) << first.standard_error();
  ASSERT_EQ(login(port, "lock-device"), "new");

  const std::string line = refusal(arguments_for(database));
  EXPECT_NE(line.find("database " + database.string() + " is in use by another process"), std::string::npos)
      << line;
  EXPECT_EQ(login(port, "lock-device"), "known");  // the first one is untouched

  // The same within one process: a second storage on the database is refused.
  SqliteOptions options;
  options.path = database;
  try {
    SqliteStorage second(options);
    ADD_FAILURE() << "a second storage opened the database";
  } catch (const StorageFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("is in use by another process"), std::string::npos)
        << failure.what();
  }

  // The lock goes with its process, however it ends.
  first.kill_hard();
  ServerProcess next(arguments_for(database));
  const int next_port = next.wait_until_listening();
  ASSERT_NE(next_port, 0) << next.standard_error();
  EXPECT_EQ(login(next_port, "lock-device"), "known");
}

TEST(DatabaseLock, TwoServersStartingOnOneFreshDatabaseAtOnce) {
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test_support::TemporaryFolder dir("server");
    const auto database = dir.path() / "backend.db";
    ServerProcess one(arguments_for(database));
    ServerProcess two(arguments_for(database));
    ServerProcess* processes[] = {&one, &two};
    int listening = 0;
    for (ServerProcess* process : processes) {
      if (const int port = process->wait_until_listening(); port != 0) {
        ++listening;
        EXPECT_EQ(login(port, "race-device"), "new");
      } else {
        const std::string text = process->standard_error();
        EXPECT_NE(text.find("is in use by another process"), std::string::npos) << text;
      }
    }
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(file_text(dir.path() / "backend.db.secret").size(), 65u);
  }
}

// Processes that open one fresh database at the same moment and migrate it (as a server does
// before anything else) all succeed, and every migration is recorded once.
TEST(Migrations, ConcurrentOpenersNeverRunOneTwice) {
  constexpr int processes = 4;
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test_support::TemporaryFolder dir("server");
    const auto path = dir.path() / "fresh.db";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<std::pair<pid_t, int>> children;  // pid, read end of its error pipe
    for (int i = 0; i < processes; ++i) {
      int errors[2];
      ASSERT_EQ(::pipe(errors), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(errors[0]);
        ::close(ready[1]);
        char go = 0;
        [[maybe_unused]] const ssize_t got = ::read(ready[0], &go, 1);  // all start together
        int code = 0;
        try {
          sqlite::Connection connection(path.string(), 10000);
          connection.execute("PRAGMA page_size=1024");
          sqlite::use_wal(connection, 10000);
          sqlite::migrate(connection);
        } catch (const std::exception& error) {
          const std::string text = error.what();
          [[maybe_unused]] const ssize_t wrote = ::write(errors[1], text.data(), text.size());
          code = 1;
        }
        ::_exit(code);
      }
      ::close(errors[1]);
      children.emplace_back(pid, errors[0]);
    }
    ::close(ready[0]);
    ::close(ready[1]);  // end of file: every child's read returns at once
    for (const auto& [pid, errors] : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      char buffer[1024];
      const ssize_t got = ::read(errors, buffer, sizeof buffer);
      ::close(errors);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    sqlite::Connection check(path.string(), 1000);
    std::int64_t rows = 0, versions = 0, newest = 0;
    {
      auto select =
          check.prepare("SELECT COUNT(*), COUNT(DISTINCT version), MAX(version) FROM schema_migrations");
      ASSERT_TRUE(select->step());
      rows = select->column_int(0), versions = select->column_int(1), newest = select->column_int(2);
    }
    EXPECT_EQ(rows, newest);
    EXPECT_EQ(versions, newest);
    EXPECT_EQ(newest, sqlite::migrate(check));  // nothing left to run: the newest schema
  }
}

}  // namespace
}  // namespace ducktrail::server::testing
