// Test names from free text and from gtest's running test (see test_names.h).
#include "support/test_names.h"

namespace ducktrail::test_support {

std::string test_name(const std::string& text) {
  std::string name;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name += plain ? c : '_';
  }
  return name.empty() ? "_" : name;
}

std::string running_test_name() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return "";
  return test_name(std::string(test->test_suite_name()) + "_" + test->name());
}

}  // namespace ducktrail::test_support
