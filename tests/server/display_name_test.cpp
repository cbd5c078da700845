// Display names through the API: stored in NFC and measured there; control, format and
// separator characters, blank names and towers of combining marks refused with
// invalid_display_name and a message that says what is wrong; one name per title whatever its
// case (409 display_name_taken), and the migration that brings in uniqueness keeps every name
// already stored.
#include <gtest/gtest.h>

#include <optional>

#include "server/display_name_rules.h"
#include "server/sqlite_schema.h"
#include "server/sqlite_storage.h"
#include "support/temporary_folder.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;

Answer set_name(Client& player, const std::string& name) {
  return player.post(Client::route("profile/display-name"), json{{"display_name", name}});
}

std::optional<std::string> profile_name(Client& player) {
  const json profile = player.get(Client::route("profile")).json;
  if (!profile.contains("display_name")) return std::nullopt;
  return profile["display_name"].get<std::string>();
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(DisplayNames, AcceptedInNfcOrRefusedSayingWhy) {
  const std::string acute = "\xcc\x81";       // U+0301 COMBINING ACUTE ACCENT
  const std::string circumflex = "\xcc\x82";  // U+0302
  struct Case {
    std::string label;
    std::string typed;
    std::string stored;   // accepted: the name as stored and answered
    std::string refused;  // refused: part of the message
  };
  const Case cases[] = {
      {"plain", "Pond Queen", "Pond Queen", ""},
      {"NFD input is stored as NFC", "Rene" + acute + "e",
       "Ren\xc3\xa9"
       "e",
       ""},
      {"25 code units once normalised (26 as typed)", std::string(24, 'a') + "e" + acute,
       std::string(24, 'a') + "\xc3\xa9", ""},
      {"26 code units once normalised", std::string(25, 'a') + "e" + acute, "", "3 to 25 UTF-16 code units"},
      {"emoji", "\xf0\x9f\xa6\x86 Duck", "\xf0\x9f\xa6\x86 Duck", ""},
      {"Devanagari with two marks in a row",
       "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87",
       "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87", ""},
      {"two combining marks", "Dux" + acute + circumflex, "Dux" + acute + circumflex, ""},
      // e + acute composes first: two marks are left on the new letter.
      {"three marks of which NFC absorbs one", "Due" + acute + acute + acute, "Du\xc3\xa9" + acute + acute,
       ""},
      {"three combining marks in a row", "Dux" + acute + circumflex + acute, "",
       "more than 2 combining marks"},
      {"a tower of marks", "Zalgo" + repeated(acute + circumflex, 10), "", "more than 2 combining marks"},
      {"right-to-left override U+202E",
       "abc\xe2\x80\xae"
       "fed",
       "", "U+202E"},
      {"zero-width space U+200B", "Po\xe2\x80\x8bnd", "", "U+200B"},
      {"byte-order mark U+FEFF",
       "\xef\xbb\xbf"
       "Duck",
       "", "U+FEFF"},
      {"zero-width joiner U+200D",
       "Du\xe2\x80\x8d"
       "ck",
       "", "U+200D"},
      {"line separator U+2028", "Duck\xe2\x80\xa8Pond", "", "U+2028"},
      {"paragraph separator U+2029", "Duck\xe2\x80\xa9Pond", "", "U+2029"},
      {"a control character", "tab\there", "", "U+0009"},
      {"only spaces", "     ", "", "blank"},
      {"only ideographic and no-break spaces", "\xe3\x80\x80\xc2\xa0\xe3\x80\x80", "", "blank"},
      {"only Hangul fillers", repeated("\xe3\x85\xa4", 3), "", "blank"},
      {"too short", "ab", "", "3 to 25 UTF-16 code units"},
  };
  TestServer server;
  Client player = server.player("name-rules-device");
  std::optional<std::string> current;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Answer answer = set_name(player, c.typed);
    if (c.refused.empty()) {
      ASSERT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(answer.json["display_name"], c.stored);
      current = c.stored;
    } else {
      EXPECT_EQ(answer.status, 400) << answer.body;
      EXPECT_EQ(answer.code(), "invalid_display_name");
      const std::string message = answer.json["error"].value("message", "");
      EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    }
    EXPECT_EQ(profile_name(player), current);  // a refusal leaves the name as it was
  }
}

TEST(DisplayNames, OneNamePerTitleWhateverItsCase) {
  struct Case {
    std::string held;     // the first player's name
    std::string attempt;  // what the second player asks for
    bool taken;
  };
  const Case cases[] = {
      {"\xc3\x84rger", "\xc3\xa4rger", true},          // Ärger / ärger
      {"\xc3\x84rgernis", "A\xcc\x88rgernis", true},   // the same in NFD
      {"\xc3\x84rgerlich", "\xc3\x84RGERLICH", true},  // upper case
      {"Stra\xc3\x9f"
       "e",
       "STRASSE", true},  // ß folds to ss
      {"\xce\xa3\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82",
       "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3", true},  // Σίσυφος / ΣΊΣΥΦΟΣ (final sigma)
      {"Quack", "quack  ", true},                                          // white space around
      {"Pond Queen", "pond   queen", true},                                // a run of white space inside
      {"Drake", "Drake\xef\xb8\x8f", true},                                // an invisible variation selector
      {"Mallard", "Mallards", false},
      {"Teal", "Teel", false},
  };
  TestServer server;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held + " / " + c.attempt);
    Client holder = server.player("name-holder-" + std::to_string(n));
    Client other = server.player("name-other-" + std::to_string(n++));
    ASSERT_EQ(set_name(holder, c.held).status, 200);
    const Answer answer = set_name(other, c.attempt);
    if (c.taken) {
      EXPECT_EQ(answer.status, 409) << answer.body;
      EXPECT_EQ(answer.code(), "display_name_taken");
      EXPECT_EQ(profile_name(other), std::nullopt);
    } else {
      EXPECT_EQ(answer.status, 200) << answer.body;
    }
    // The holder may set the name again, and change its case.
    EXPECT_EQ(set_name(holder, c.held).status, 200);
    if (c.taken) {
      EXPECT_EQ(set_name(holder, c.attempt).status, 200);
      // Once the holder moves on, the name is free.
      ASSERT_EQ(set_name(holder, "Moved On " + std::to_string(n)).status, 200);
      EXPECT_EQ(set_name(other, c.attempt).status, 200);
    }
  }
}

TEST(DisplayNames, MigrationKeepsNamesThatFoldTheSame) {
  test_support::TemporaryFolder dir("server");
  const auto path = dir.path() / "names.db";
  {
    sqlite::Connection old(path.string(), 1000);
    old.execute("PRAGMA journal_mode=WAL");
    ASSERT_EQ(sqlite::migrate(old, 3), 3);
    // Names as earlier rules let them in: two that differ only in case, and a blank one twice.
    old.execute(R"sql(
      INSERT INTO accounts (id, device_hash, display_name, created_at_ms) VALUES
        (1, x'01', 'Ärger', 0), (2, x'02', 'ärger', 0), (3, x'03', 'Duck', 0), (4, x'04', '   ', 0),
        (5, x'05', '   ', 0), (6, x'06', NULL, 0), (7, x'07', 'Nobody Yet', 0);
    )sql");
  }
  SqliteOptions options;
  options.path = path;
  SqliteStorage storage(options);
  EXPECT_EQ(storage.schema_version(), 4);
  const std::vector<std::optional<std::string>> names = {"Ärger", "ärger", "Duck",
                                                         "   ",   "   ",   std::nullopt};
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(storage.read_profile(static_cast<AccountId>(i + 1))->display_name, names[i]) << i + 1;

  const AnswerRenderer render = [](const CommandResult&) { return StoredAnswer{}; };
  auto rename = [&](AccountId account, const std::string& typed) {
    const DisplayNameCheck check = check_display_name(typed);
    EXPECT_TRUE(check.accepted()) << check.problem;
    return storage.apply(account, DisplayNameCommand{check.name.text, check.name.fold}, nullptr, render)
        .result.refusal;
  };
  EXPECT_EQ(rename(2, "ärger"), Refusal::none);                // the later holder keeps its own name
  EXPECT_EQ(rename(6, "ÄRGER"), Refusal::display_name_taken);  // held by the first
  EXPECT_EQ(rename(6, "duck"), Refusal::display_name_taken);
  EXPECT_EQ(rename(1, "Ärger Nicht"), Refusal::none);          // the first holder moves on
  EXPECT_EQ(rename(6, "ärger"), Refusal::display_name_taken);  // still account 2's own name
  EXPECT_EQ(rename(2, "Someone Else"), Refusal::none);
  EXPECT_EQ(rename(6, "ÄRGER"), Refusal::none);  // free at last
  EXPECT_EQ(storage.read_profile(6)->display_name, "ÄRGER");
}

}  // namespace
}  // namespace ducktrail::server::testing
