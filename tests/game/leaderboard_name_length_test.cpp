// Display names are measured in UTF-16 code units, the unit the name rule counts in; the input
// field delivers UTF-8. These cases separate that count from byte and code-point counts.
#include <gtest/gtest.h>

#include <string>

#include "leaderboard/name_length.h"
#include "support/repeated_text.h"

namespace game {

namespace {

using test::repeated;

struct LengthCase {
  const char* label;
  std::string utf8;
  size_t units;
};

TEST(NameLength, CountsUtf16CodeUnits) {
  const std::string duck_emoji = "\xF0\x9F\xA6\x86";  // U+1F986, a surrogate pair in UTF-16
  const LengthCase cases[] = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"spaces count as typed", "  ab", 4},
      {"two-byte letters count once", repeated("\xC3\xA9", 25), 25},     // 50 bytes
      {"three-byte letters count once", "\xE6\x97\xA5\xE6\x9C\xAC", 2},  // two CJK letters
      {"astral characters count twice", repeated(duck_emoji, 13), 26},   // 13 code points
      {"mixed", "a" + duck_emoji + "\xC3\xA9", 4},
  };
  for (const LengthCase& c : cases) EXPECT_EQ(utf16_length(c.utf8), c.units) << c.label;
}

TEST(NameLength, MalformedBytesCountOneUnitEach) {
  const LengthCase cases[] = {
      {"stray continuation byte",
       "a\x80"
       "b",
       3},
      {"truncated two-byte sequence at the end", "ab\xC3", 3},
      {"truncated four-byte sequence",
       "\xF0\x9F\xA6"
       "a",
       4},
      {"overlong encoding of '/'", "\xC0\xAF", 2},
      {"encoded surrogate", "\xED\xA0\x80", 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"invalid lead byte",
       "\xFF"
       "a",
       2},
  };
  for (const LengthCase& c : cases) EXPECT_EQ(utf16_length(c.utf8), c.units) << c.label;
}

}  // namespace

}  // namespace game
