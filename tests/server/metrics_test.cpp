// The /metrics text read back the way a Prometheus scraper reads it: every sample line parsed
// into name, labels and value, each histogram checked for what the format requires (buckets
// cumulative up to +Inf, +Inf equal to _count), and the figures checked against what was
// recorded: on a Metrics object directly, from many threads at once, and from a real server.
#include "server/metrics.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

// One parsed line of the scrape. Labels sit in a map, so two samples compare equal on labels
// whatever order the text listed them in.
struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;
  double value = 0;
};

// One sample line: name{label="value",...} number. Fails the test on anything else.
Sample parse_sample(const std::string& line) {
  Sample sample;
  // The name ends at a brace when labels follow and at a space when there are none, as in the
  // open-connections gauge.
  std::size_t at = line.find_first_of("{ ");
  sample.name = line.substr(0, at);
  if (at != std::string::npos && line[at] == '{') {
    ++at;
    while (line[at] != '}') {
      const std::size_t equals = line.find("=\"", at);
      EXPECT_NE(equals, std::string::npos) << line;
      // EXPECT_NE records the failure but does not leave the function, so this return keeps the
      // loop from going on with a position of npos. The sample goes back half filled, its value
      // still 0.
      if (equals == std::string::npos) return sample;
      const std::string key = line.substr(at, equals - at);
      std::string value;
      // Skips the two characters of the =" separator, so i starts on the first character of the
      // value.
      std::size_t i = equals + 2;
      for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          ++i;
          // Undoes the format's escapes: a backslash before n becomes a newline, and a backslash
          // before a quote or another backslash gives that character itself. Consuming both
          // characters here is what keeps an escaped quote from ending the value in the loop
          // condition.
          value += line[i] == 'n' ? '\n' : line[i];
        } else {
          value += line[i];
        }
      }
      sample.labels[key] = value;
      // i stopped on the closing quote, so the next character is either a comma before another
      // label or the closing brace that ends the loop.
      at = i + 1;
      if (line[at] == ',') ++at;
    }
    ++at;
  }
  EXPECT_EQ(line[at], ' ') << line;
  const std::string number = line.substr(at + 1);
  sample.value = number == "+Inf" ? std::numeric_limits<double>::infinity() : std::stod(number);
  return sample;
}

struct Scrape {
  std::vector<Sample> samples;
  std::map<std::string, std::string> types;  // from the # TYPE lines

  // Finds a sample by its name and its complete label set; asking for a route alone does not match
  // a line that also carries le or status. Returns -1 when no line matches, which the tests use to
  // tell an absent line from a recorded zero.
  double value(const std::string& name, const std::map<std::string, std::string>& labels) const {
    for (const auto& sample : samples)
      if (sample.name == name && sample.labels == labels) return sample.value;
    return -1;
  }
};

// Parses the whole text and checks every histogram in it for the format's rules.
Scrape scrape(const std::string& text) {
  Scrape result;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // rfind with position 0 matches only at the start of the line. The prefix is seven characters
    // long, hence substr(7) below, which leaves the family name and its type.
    if (line.rfind("# TYPE ", 0) == 0) {
      std::istringstream words(line.substr(7));
      std::string name, type;
      words >> name >> type;
      result.types[name] = type;
    } else if (line[0] != '#') {
      result.samples.push_back(parse_sample(line));
    }
  }
  // Runs after all lines are read, so the check does not depend on where _sum and _count stand
  // relative to the buckets.
  for (const auto& [family, type] : result.types) {
    if (type != "histogram") continue;
    std::map<std::string, std::vector<std::pair<double, double>>> buckets;  // route -> (le, count)
    for (const auto& sample : result.samples) {
      if (sample.name != family + "_bucket") continue;
      const std::string le = sample.labels.at("le");
      // Buckets are kept in the order the text gave them, not sorted, so the comparison of
      // neighbours below tests the order of the output itself. A bucket without le or route makes
      // at() throw, which fails the test.
      buckets[sample.labels.at("route")].emplace_back(
          le == "+Inf" ? std::numeric_limits<double>::infinity() : std::stod(le), sample.value);
    }
    for (const auto& [route, series] : buckets) {
      for (std::size_t i = 1; i < series.size(); ++i) {
        EXPECT_LT(series[i - 1].first, series[i].first) << route << ": bounds out of order";
        EXPECT_LE(series[i - 1].second, series[i].second) << route << ": buckets not cumulative";
      }
      // A series is created only when a bucket is put in it, so back() has an element to return.
      EXPECT_EQ(series.back().first, std::numeric_limits<double>::infinity()) << route << ": no +Inf bucket";
      // A missing _count reads as -1 and so fails here too; the same -1 makes the check for _sum
      // below fail when that line is absent.
      EXPECT_EQ(series.back().second, result.value(family + "_count", {{"route", route}})) << route;
      EXPECT_GE(result.value(family + "_sum", {{"route", route}}), 0) << route << ": no _sum";
    }
  }
  return result;
}

// le is compared as text, so callers must spell a bound just as it is rendered: "0.0001", not
// "1e-4".
double bucket(const Scrape& scraped, const std::string& route, const std::string& le) {
  return scraped.value("ducktrail_request_duration_seconds_bucket", {{"route", route}, {"le", le}});
}

TEST(Metrics, HistogramsCountEachAnswerInItsBucketPerRoute) {
  Metrics metrics;
  // The times are picked around the bounds: 0.01 lies exactly on one and must count in it, 0.0101
  // is just past it, and 7.0 exceeds the 5 second bound, so only +Inf holds it.
  for (double seconds : {0.00005, 0.0003, 0.004, 0.01, 0.0101, 7.0})
    metrics.record("inventory", 200, seconds);
  // The refused answer shares the route's histogram but has its own counter line per status. It
  // therefore makes the histogram count 7 while the 200 counter stays at 6.
  metrics.record("inventory", 401, 0.0002);
  metrics.record("login_device", 200, 0.012);

  const Scrape scraped = scrape(metrics.render());
  EXPECT_EQ(scraped.types.at("ducktrail_request_duration_seconds"), "histogram");
  EXPECT_EQ(scraped.types.at("ducktrail_requests_total"), "counter");
  EXPECT_EQ(scraped.types.at("ducktrail_open_connections"), "gauge");
  // Cumulative counts worked out by hand: 0.00005 gives 1, the 401's 0.0002 makes 2, 0.0003 makes
  // 3, 0.004 makes 4, nothing lands between 0.005 and 0.0075, 0.01 makes 5, 0.0101 makes 6, and
  // 7.0 makes 7.
  const struct {
    const char* le;
    double count;
  } expected[] = {{"0.0001", 1}, {"0.00025", 2}, {"0.0005", 3}, {"0.005", 4}, {"0.0075", 4},
                  {"0.01", 5},   {"0.015", 6},   {"5", 6},      {"+Inf", 7}};
  for (const auto& row : expected) EXPECT_EQ(bucket(scraped, "inventory", row.le), row.count) << row.le;
  EXPECT_EQ(scraped.value("ducktrail_request_duration_seconds_count", {{"route", "inventory"}}), 7);
  // The six 200 answers add up to 7.02445 and the 401 adds 0.0002. The tolerance allows for
  // floating-point rounding.
  EXPECT_NEAR(scraped.value("ducktrail_request_duration_seconds_sum", {{"route", "inventory"}}), 7.02465,
              1e-6);
  EXPECT_EQ(scraped.value("ducktrail_requests_total", {{"route", "inventory"}, {"status", "200"}}), 6);
  EXPECT_EQ(scraped.value("ducktrail_requests_total", {{"route", "inventory"}, {"status", "401"}}), 1);
  EXPECT_EQ(bucket(scraped, "login_device", "0.01"), 0);
  EXPECT_EQ(bucket(scraped, "login_device", "0.015"), 1);
  EXPECT_EQ(scraped.value("ducktrail_requests_total", {{"route", "login_device"}, {"status", "401"}}), -1)
      << "a status never answered has no line";
}

TEST(Metrics, ThreadsRecordingAtOnceLoseNoAnswer) {
  Metrics metrics;
  constexpr int threads = 8;
  constexpr int per_thread = 20000;
  const std::vector<std::string> routes = {"inventory", "currency_add", "leaderboard", "login_device"};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&metrics, &routes, t] {
      // Each thread walks the four routes in turn from its own offset, so it gives every route
      // 5,000 answers and eight threads give 40,000. Every tenth n is a 503; those n are even, so
      // a thread's 503s reach only two routes, but even and odd threads together spread them
      // evenly at 4,000 per route.
      for (int n = 0; n < per_thread; ++n)
        metrics.record(routes[static_cast<std::size_t>((n + t) % 4)], n % 10 == 0 ? 503 : 200, 0.001);
    });
  }
  std::string during;
  for (int i = 0; i < 20; ++i) during = metrics.render();  // scraped while they write: still well formed
  // Only the format's rules are checked on this text, since the totals are still moving. Exact
  // figures wait until the threads are joined.
  scrape(during);
  for (auto& worker : workers) worker.join();
  const Scrape scraped = scrape(metrics.render());
  for (const auto& route : routes) {
    EXPECT_EQ(scraped.value("ducktrail_request_duration_seconds_count", {{"route", route}}),
              threads * per_thread / 4)
        << route;
    EXPECT_EQ(bucket(scraped, route, "0.001"), threads * per_thread / 4) << route;
    EXPECT_EQ(scraped.value("ducktrail_requests_total", {{"route", route}, {"status", "503"}}),
              threads * per_thread / 40)
        << route;
  }
}

TEST(Metrics, RouteNamesAreEscapedAndTheirNumberBounded) {
  Metrics metrics;
  // The name holds a quote, a backslash and a newline, the characters a label value must escape.
  // It must come back unchanged after parse_sample undoes the escapes.
  metrics.record("odd \"route\"\\\n", 200, 0.001);
  // 42 is not a valid HTTP status, and the test expects it under the status label "other" rather
  // than as a number.
  metrics.record("status", 42, 0.001);
  // With the two names above this makes max_routes + 12 different names, one answer each. The
  // first max_routes keep their own line and the remaining 12 share "other".
  for (std::size_t n = 0; n < Metrics::max_routes + 10; ++n)
    metrics.record("route-" + std::to_string(n), 200, 0.001);

  const Scrape scraped = scrape(metrics.render());
  EXPECT_EQ(scraped.value("ducktrail_request_duration_seconds_count", {{"route", "odd \"route\"\\\n"}}), 1);
  EXPECT_EQ(scraped.value("ducktrail_requests_total", {{"route", "status"}, {"status", "other"}}), 1);
  std::set<std::string> routes;
  double answers = 0;
  for (const auto& sample : scraped.samples) {
    // There is one _count line per route, so summing just these counts each answer once.
    if (sample.name != "ducktrail_request_duration_seconds_count") continue;
    routes.insert(sample.labels.at("route"));
    answers += sample.value;
  }
  EXPECT_EQ(routes.size(), Metrics::max_routes + 1) << "the table's routes and \"other\"";
  EXPECT_TRUE(routes.count("other"));
  EXPECT_EQ(answers, Metrics::max_routes + 12) << "every answer counted somewhere";
}

TEST(Metrics, ARealServerShowsEachRoutesAnswers) {
  TestServer server;
  Client player = server.player("metrics-device");
  for (int n = 0; n < 3; ++n) ASSERT_EQ(player.get(Client::route("inventory")).status, 200);
  Client stranger = server.client();
  // A request refused for lack of a login still counts under its route, which is why the inventory
  // count below is 4: three 200s and this 401.
  EXPECT_EQ(stranger.get(Client::route("inventory")).status, 401);

  const Answer answer = stranger.get("/metrics");
  ASSERT_EQ(answer.status, 200);
  const Scrape scraped = scrape(answer.body);
  EXPECT_EQ(scraped.value("ducktrail_request_duration_seconds_count", {{"route", "inventory"}}), 4);
  EXPECT_EQ(scraped.value("ducktrail_requests_total", {{"route", "inventory"}, {"status", "200"}}), 3);
  EXPECT_EQ(scraped.value("ducktrail_requests_total", {{"route", "inventory"}, {"status", "401"}}), 1);
  EXPECT_EQ(scraped.value("ducktrail_request_duration_seconds_count", {{"route", "login_device"}}), 1);
  // A lower bound only: the connection that carries this scrape is itself open, and the player's
  // may be as well.
  EXPECT_GE(scraped.value("ducktrail_open_connections", {}), 1);
}

}  // namespace
}  // namespace ducktrail::server::testing
