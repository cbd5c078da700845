// `piece` written `times` times over: long names and texts for the tests of length limits.
#pragma once

#include <string>

namespace test {

inline std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace test
