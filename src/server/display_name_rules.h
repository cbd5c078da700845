// Display names as the server accepts, stores and compares them. A name is stored in Unicode
// NFC, so that the same text typed on two keyboards is the same name, and the length rule (3 to
// 25 UTF-16 code units) counts the stored form. Names are unique per title by a key that ignores
// case and other invisible differences, so that no player can take a look-alike of another's.
#pragma once

#include <string>
#include <string_view>

namespace ducktrail::server {

// More combining marks than this in a row are refused (see display_name_rules.cpp).
inline constexpr int max_combining_marks_in_a_row = 2;

struct DisplayName {
  std::string text;  // NFC: as stored and shown
  std::string fold;  // the uniqueness key (display_name_fold of the text)
};

struct DisplayNameCheck {
  DisplayName name;     // when accepted
  std::string problem;  // what is wrong with the name, for the error message; empty when accepted
  bool accepted() const { return problem.empty(); }
};

// Normalises a client's name to NFC and checks it: valid UTF-8; no control, format, line or
// paragraph separator characters (general categories Cc, Cf, Zl, Zp); not blank once white space
// and invisible characters are set aside; 3 to 25 UTF-16 code units in NFC; at most
// max_combining_marks_in_a_row combining marks in a row.
DisplayNameCheck check_display_name(std::string_view utf8);

// The uniqueness key of a name (valid UTF-8; also of names stored before these rules): the
// Unicode case fold of its NFC form, without default-ignorable code points, with white space
// trimmed at both ends and each run of it inside made one space, in NFC again. Empty for a name
// with nothing visible in it.
std::string display_name_fold(std::string_view utf8);

}  // namespace ducktrail::server
