// Cluster set-up through initdb and pg_ctl (run as the postgres user when this is root), and
// databases made and dropped through libpq.
#include "support/server/postgres_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace ducktrail::test_support {
namespace {

// Resolves one cluster address per process and builds every test database's url from it.
// shared_template() takes the address in the build folder's file if a server answers there, and
// otherwise starts a PostgresCluster in a new folder under /tmp. shared_url() puts another
// database name into that address, and TestDatabase creates and drops its database by sending SQL
// through run_sql() to the "postgres" database. A new cluster goes through initdb, then the added
// settings, then start(), in that order.
const std::string bin = "/usr/lib/postgresql/15/bin/";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The timeout is added with "&", so `url` must already have a query part. PQconnectdb gives back
// an object for a failed connection too, hence PQfinish in both cases.
bool answers(const std::string& url) {
  PGconn* connection = PQconnectdb((url + "&connect_timeout=2").c_str());
  const bool ok = PQstatus(connection) == CONNECTION_OK;
  PQfinish(connection);
  return ok;
}

// The cluster of this process when no shared one was started for the run.
std::unique_ptr<PostgresCluster>& own_cluster() {
  static std::unique_ptr<PostgresCluster> cluster;
  return cluster;
}

// The url of the database "postgres" of the shared cluster with `{db}` in place of its name.
std::string shared_template() {
  // Never destroyed: databases kept in other statics are dropped at exit, after this function's
  // own statics would be gone.
  static std::mutex& mutex = *new std::mutex;
  // Empty means not resolved yet: if starting a cluster throws, this stays empty and the next call
  // tries again.
  static std::string& found = *new std::string;
  std::lock_guard lock(mutex);
  if (!found.empty()) return found;
  const auto file = std::filesystem::path(DUCKTRAIL_BINARY_DIR) / "postgres-test" / "url";
  std::string url = read_text(file);
  while (!url.empty() && (url.back() == '\n' || url.back() == ' ')) url.pop_back();
  if (!url.empty() && answers(url)) {
    found = url;
    return found;
  }
  char pattern[] = "/tmp/ducktrail-pg-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for the PostgreSQL cluster");
  own_cluster() = std::make_unique<PostgresCluster>(pattern);
  found = own_cluster()->url("postgres");
  return found;
}

}  // namespace

bool testing_postgres() {
  const char* engine = std::getenv("DUCKTRAIL_TEST_ENGINE");
  return engine && std::string(engine) == "postgres";
}

// As root the command is wrapped in single quotes without escaping, so it must contain none
// itself. Its redirections are then done by the inner shell as postgres, which makes the log a
// file the server can write to.
void PostgresCluster::as_cluster_user(const std::string& command) const {
  const std::string full = ::geteuid() == 0 ? "runuser -u postgres -- sh -c " + quoted(command) : command;
  if (std::system(full.c_str()) != 0) {
    throw std::runtime_error("PostgreSQL test cluster: `" + command + "` failed; log:\n" +
                             read_text(folder_ / "log"));
  }
}

PostgresCluster::PostgresCluster(std::filesystem::path folder) : folder_(std::move(folder)) {
  if (::geteuid() == 0) {
    const passwd* user = ::getpwnam("postgres");
    if (!user) throw std::runtime_error("PostgreSQL test cluster: there is no postgres user (scripts/setup)");
    if (::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0)
      throw std::runtime_error("PostgreSQL test cluster: cannot hand " + folder_.string() + " to postgres");
  }
  const std::string data = (folder_ / "data").string();
  // Trust authentication is what lets the urls carry a user and no password.
  as_cluster_user(bin + "initdb -D " + data + " -U postgres --auth=trust -E UTF8 --locale=C -N >" +
                  (folder_ / "log").string() + " 2>&1");
  // Tests need no crash safety of the cluster (a test kills servers, never the database), so
  // no fsync; many servers at once need many connections.
  std::ofstream conf(folder_ / "data" / "postgresql.conf", std::ios::app);
  // These lines are appended after initdb's, and PostgreSQL takes the last value of a setting. No
  // port is written, so url() relies on the default, 5432, held in port_.
  conf << "listen_addresses = ''\nunix_socket_directories = '" << folder_.string()
       << "'\nfsync = off\nfull_page_writes = off\nsynchronous_commit = off\nmax_connections = 500\n"
          "shared_buffers = 64MB\n";
  // Closed here so that the buffered settings are in the file before the server reads it.
  conf.close();
  start();
}

PostgresCluster::~PostgresCluster() {
  if (!keep_running_) stop_and_remove(folder_);
}

void PostgresCluster::stop_and_remove(const std::filesystem::path& folder) {
  const std::string command =
      bin + "pg_ctl -D " + (folder / "data").string() + " -m immediate stop >/dev/null 2>&1";
  const std::string full = ::geteuid() == 0 ? "runuser -u postgres -- sh -c " + quoted(command) : command;
  // The status is ignored because pg_ctl also fails for a cluster that is already stopped, and its
  // folder must go all the same.
  [[maybe_unused]] const int ignored_status = std::system(full.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void PostgresCluster::start() {
  as_cluster_user(bin + "pg_ctl -D " + (folder_ / "data").string() + " -l " + (folder_ / "log").string() +
                  " -w -t 60 start >/dev/null");
}

void PostgresCluster::stop() {
  as_cluster_user(bin + "pg_ctl -D " + (folder_ / "data").string() + " -m fast -w stop >/dev/null");
}

std::string PostgresCluster::url(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + folder_.string() + "&port=" + std::to_string(port_) +
         "&user=postgres";
}

std::string PostgresCluster::shared_url(const std::string& database) {
  std::string url = shared_template();
  const std::string from = "postgresql:///postgres?";
  return "postgresql:///" + database + "?" + url.substr(from.size());
}

void run_sql(const std::string& url, const std::string& sql) {
  PGconn* connection = PQconnectdb(url.c_str());
  std::string error;
  if (PQstatus(connection) != CONNECTION_OK) {
    error = PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
      error = PQresultErrorMessage(result);
    PQclear(result);
  }
  PQfinish(connection);
  if (!error.empty()) throw std::runtime_error("SQL `" + sql + "` failed: " + error);
}

// The lock is held while the database is created, so threads asking for one path at once get the
// same database. If creation throws, the entry stays null and a later call tries again.
std::string database_for_path(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<TestDatabase>> databases;
  std::lock_guard lock(mutex);
  auto& database = databases[path];
  if (!database) database = std::make_unique<TestDatabase>();
  return database->url();
}

TestDatabase::TestDatabase() {
  static std::atomic<int> counter{0};
  // The pid keeps apart processes that share the cluster, the counter the databases within one:
  // pid 4321 makes test_4321_0, then test_4321_1.
  name_ = "test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  run_sql(PostgresCluster::shared_url("postgres"), "CREATE DATABASE " + name_);
  url_ = PostgresCluster::shared_url(name_);
}

TestDatabase::~TestDatabase() {
  try {
    // FORCE ends connections still open to the database, which would otherwise block the drop.
    // Failures are swallowed since a destructor must not throw, and at exit this process's own
    // cluster may already be stopped.
    run_sql(PostgresCluster::shared_url("postgres"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (...) {
  }
}

}  // namespace ducktrail::test_support
