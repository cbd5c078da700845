// Account ids on the wire: every stored id comes back from its text, counting ids do not show
// as counting, and a text that names no account parses to 0 rather than to someone else.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "server/account_id_codec.h"

namespace ducktrail::server::testing {
namespace {

TEST(AccountIds, TextRoundTripsAndHidesTheCount) {
  const AccountIdCodec codec(std::string(64, 'k'));
  std::set<std::string> texts;
  const AccountId samples[] = {1,
                               2,
                               3,
                               4,
                               1000,
                               123456789,
                               std::numeric_limits<AccountId>::max() - 1,
                               std::numeric_limits<AccountId>::max()};
  for (AccountId id : samples) {
    const std::string text = codec.text(id);
    ASSERT_EQ(text.size(), 16u);
    AccountId back = 0;
    ASSERT_TRUE(codec.parse(text, back)) << text;
    EXPECT_EQ(back, id) << text;
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(codec.parse(lower, back));
    EXPECT_EQ(back, id) << lower;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), std::size(samples));
  // Neighbours differ in many digits, and another secret gives other texts.
  int same_digits = 0;
  const std::string one = codec.text(1), two = codec.text(2);
  for (std::size_t i = 0; i < 16; ++i) same_digits += one[i] == two[i];
  EXPECT_LT(same_digits, 8) << one << " " << two;
  EXPECT_NE(AccountIdCodec(std::string(64, 'j')).text(1), one);
}

TEST(AccountIds, MalformedTextIsRefused) {
  const AccountIdCodec codec(std::string(64, 'k'));
  AccountId id = 5;
  for (const char* text : {"", "123", "00000000000000001", "000000000000000g", "-000000000000001"}) {
    EXPECT_FALSE(codec.parse(text, id)) << text;
  }
  // Half of all 16-digit texts map above the largest id: they name nobody.
  int nobody = 0;
  for (int i = 0; i < 64; ++i) {
    char text[17];
    std::snprintf(text, sizeof text, "%016X", i * 0x1000193);
    ASSERT_TRUE(codec.parse(text, id));
    nobody += id == 0;
    EXPECT_GE(id, 0);
  }
  EXPECT_GT(nobody, 0);
}

}  // namespace
}  // namespace ducktrail::server::testing
