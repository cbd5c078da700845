// The page's files and the cross-origin rules in front of the API: what is served from the web
// root (types, gzip, cache lifetimes, the page's policy), what is refused (paths that leave the
// folder, hidden files), and which requests pass on to the API (its own paths, every other
// method) with or without the CORS headers.
#include "server/static_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_folder.h"

namespace ducktrail::server::testing {
namespace {

// The API behind the front: answers 200 "api" and counts what reached it.
class CountingApi : public HttpService {
 public:
  bool answers_at_once(const HttpRequest&) const override { return false; }
  // The fixed body marks who answered: a test that sees "api" knows the front passed the request
  // on.
  void handle(const HttpRequest&, HttpResponse& response) override {
    ++handled;
    response.status = 200;
    response.set_content("api", "application/json");
  }
  // Called for a response the front produced itself, so such requests can be counted without
  // reaching handle.
  void refused(const HttpRequest&, const HttpResponse&) override { ++refusals; }
  int handled = 0;
  int refusals = 0;
};

// Parent folders are made first because ofstream does not create them. Binary mode keeps the bytes
// exactly as given.
void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

HttpRequest request(std::string method, std::string path,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpRequest made;
  made.method = std::move(method);
  // Copied before the next line moves path away; in the other order target would be empty.
  made.target = path;
  made.path = std::move(path);
  made.headers = std::move(headers);
  return made;
}

// Matches names without regard to case and returns the first hit. A missing header and an empty
// one both give "", so comparing with "" is how the tests assert absence.
std::string header(const HttpResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers)
    if (iequals(key, name)) return value;
  return "";
}

// GoogleTest builds a new fixture for each test, so the counters start at zero and the files are
// written afresh.
class StaticFilesTest : public ::testing::Test {
 protected:
  StaticFilesTest() {
    write(folder / "index.html", "<!doctype html>page");
    write(folder / "ducktrail.0123456789ab.wasm", "wasm bytes");
    // Not real gzip data: the different text shows which of the two files was read, and that its
    // bytes are passed on untouched.
    write(folder / "ducktrail.0123456789ab.wasm.gz", "gzipped wasm");
    write(folder / "assets" / "notes.txt", "notes");
    write(folder / ".secret", "hidden");
    // A sibling whose name begins with the folder's own name, such as x-outside.txt beside x. A
    // check that only compared path prefixes as text would take it for a file inside the folder.
    write(folder.path().parent_path() / (folder.path().filename().string() + "-outside.txt"), "outside");
  }
  HttpResponse serve(WebFront& front, const HttpRequest& made) {
    HttpResponse response;
    front.handle(made, response);
    return response;
  }
  test_support::TemporaryFolder folder{"static-files"};
  // Outlives the WebFront that each test builds on it as a local variable.
  CountingApi api;
};

TEST_F(StaticFilesTest, ThePageAndItsFilesAreServedWithTypeCacheLifetimeAndPolicy) {
  // The braces hold the web root and then the allowed origins, of which there are none here.
  WebFront front(api, {folder.path(), {}});
  const HttpResponse page = serve(front, request("GET", "/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!doctype html>page");
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  // The page keeps its name when its content changes, so it must not be cached. The wasm file's
  // name changes with its content, so it may be kept for 31536000 seconds, which is 365 days.
  EXPECT_EQ(header(page, "Cache-Control"), "no-store");
  // 'wasm-unsafe-eval' lets the page compile WebAssembly without also allowing JavaScript eval.
  EXPECT_NE(header(page, "Content-Security-Policy").find("script-src 'self' 'wasm-unsafe-eval'"),
            std::string::npos);

  const HttpResponse plain = serve(front, request("GET", "/ducktrail.0123456789ab.wasm"));
  EXPECT_EQ(plain.body, "wasm bytes");
  EXPECT_EQ(plain.content_type, "application/wasm");
  EXPECT_EQ(header(plain, "Content-Encoding"), "");
  EXPECT_EQ(header(plain, "Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(header(plain, "Content-Security-Policy"), "") << "only pages carry the policy";

  // gzip comes second in the list and in capitals, so the header has to be split into tokens and
  // compared without regard to case.
  const HttpResponse packed =
      serve(front, request("GET", "/ducktrail.0123456789ab.wasm", {{"Accept-Encoding", "br, GZIP"}}));
  EXPECT_EQ(packed.body, "gzipped wasm");
  EXPECT_EQ(header(packed, "Content-Encoding"), "gzip");
  // The type describes the unpacked file; the packing is told by Content-Encoding alone.
  EXPECT_EQ(packed.content_type, "application/wasm");

  const HttpResponse nested =
      serve(front, request("HEAD", "/assets/notes.txt", {{"Accept-Encoding", "gzip"}}));
  EXPECT_EQ(nested.body, "notes") << "no .gz beside it: the file itself";
  EXPECT_EQ(header(nested, "Cache-Control"), "no-store");
  EXPECT_EQ(api.handled, 0);
}

TEST_F(StaticFilesTest, PathsOutsideTheFolderHiddenFilesAndMissingOnesAre404) {
  WebFront front(api, {folder.path(), {}});
  const std::string outside = "/../" + folder.path().filename().string() + "-outside.txt";
  // The first path leads to a file that really exists, so a missed check would return its text and
  // not merely a different status. The others climb out from a subfolder, name a hidden file, a
  // directory and a missing file, and use backslashes, which separate folders on Windows.
  for (const std::string& path :
       {outside, std::string("/assets/../../x"), std::string("/.secret"), std::string("/assets"),
        std::string("/missing.js"), std::string("/a\\..\\b")}) {
    const HttpResponse response = serve(front, request("GET", path));
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.body.find("outside"), std::string::npos) << path;
  }
}

TEST_F(StaticFilesTest, TheApiKeepsItsPathsAndEveryOtherMethod) {
  WebFront front(api, {folder.path(), {}});
  // POST to "/" goes to the API although GET there serves the page: outside the API's own paths
  // the method decides.
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", "/v1/ducktrail/inventory"},
                                                        {"GET", "/healthz"},
                                                        {"GET", "/metrics"},
                                                        {"POST", "/"},
                                                        {"OPTIONS", "/v1/ducktrail/inventory"}}) {
    // An Origin is sent every time, so the missing CORS header comes from the empty list and not
    // from a request that never asked.
    const HttpResponse response =
        serve(front, request(method, path, {{"Origin", "https://elsewhere.example"}}));
    EXPECT_EQ(response.body, "api") << method << " " << path;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "") << "cross-origin use is off by default";
  }
  EXPECT_EQ(api.handled, 5);
}

TEST_F(StaticFilesTest, AnAllowedOriginGetsItsPreflightAndTheCorsHeadersOthersDoNot) {
  // No web root, two origins. The preflight uses the second, so the reply must echo the origin
  // that matched and not simply the first one listed.
  WebFront front(api, {{}, {"https://games.example", "https://other.example"}});
  const HttpResponse preflight =
      serve(front, request("OPTIONS", "/v1/ducktrail/currency/add",
                           {{"Origin", "https://other.example"}, {"Access-Control-Request-Method", "POST"}}));
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(header(preflight, "Access-Control-Allow-Origin"), "https://other.example");
  // Browsers send these headers across origins only if the preflight reply allows them; without
  // Idempotency-Key here, a page elsewhere could not make keyed writes.
  EXPECT_EQ(header(preflight, "Access-Control-Allow-Headers"),
            "Authorization, Content-Type, Idempotency-Key");
  EXPECT_EQ(api.handled, 0);
  EXPECT_EQ(api.refusals, 1) << "the preflight is still logged and counted";

  const HttpResponse allowed =
      serve(front, request("POST", "/v1/ducktrail/currency/add", {{"Origin", "https://games.example"}}));
  EXPECT_EQ(allowed.body, "api");
  EXPECT_EQ(header(allowed, "Access-Control-Allow-Origin"), "https://games.example");

  // The same preflight from an unlisted origin. It gets no CORS header, which is what makes the
  // browser withhold the real request.
  const HttpResponse stranger =
      serve(front, request("OPTIONS", "/v1/ducktrail/currency/add",
                           {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "POST"}}));
  EXPECT_EQ(stranger.body, "api") << "passed on to the API, which refuses the method";
  EXPECT_EQ(header(stranger, "Access-Control-Allow-Origin"), "");
  const HttpResponse no_files = serve(front, request("GET", "/index.html"));
  EXPECT_EQ(no_files.body, "api") << "without a web root every path is the API's";
}

// A name of this shape earns the year-long cache lifetime, so accepting an ordinary name would
// leave browsers with an outdated copy.
TEST(ContentHashedNames, OnlyAStemTwelveHexDigitsAndAnExtensionCount) {
  EXPECT_TRUE(content_hashed("ducktrail.1d78813f5a2a.data"));
  EXPECT_TRUE(content_hashed("page.d0ed4c613ad6.js"));
  EXPECT_FALSE(content_hashed("index.html"));
  EXPECT_FALSE(content_hashed("page.d0ed4c613ad.js")) << "eleven digits";
  // Twelve characters, but the last is not a hex digit, so counting the length alone is not
  // enough.
  EXPECT_FALSE(content_hashed("page.d0ed4c613adz.js"));
  EXPECT_FALSE(content_hashed("d0ed4c613ad6.js")) << "no stem";
}

}  // namespace
}  // namespace ducktrail::server::testing
