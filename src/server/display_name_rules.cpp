// Display-name rules on ICU: NFC normalisation, general categories and case folding.
//
// Combining marks: a name may stack at most max_combining_marks_in_a_row of them on one
// character, counted in NFC, where precomposed letters have already absorbed the marks of
// Latin, Greek, Cyrillic and Vietnamese text (e, U+0301 is one letter). Two in a row still allow
// what real names need (a Devanagari consonant with a vowel sign and a nasal mark, a Hebrew letter
// with a dagesh and a vowel point), while a tower of dozens of marks that paints over the
// neighbouring rows of the leaderboard is refused. It is the safe form of the rule: it may refuse
// rare, legal text rather than let a hostile name through.
#include "server/display_name_rules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <stdexcept>

#include "server/validation.h"

namespace ducktrail::server {
namespace {

const icu::Normalizer2& load_nfc() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || normalizer == nullptr)
    throw std::runtime_error(std::string("ICU has no NFC normaliser: ") + u_errorName(status));
  return *normalizer;
}

// ICU makes its normaliser once, under a lock of its own; fetched under this static's guard too,
// so that every handler thread's use visibly follows its making (ICU's lock is in a library that
// the thread checker cannot see into).
const icu::Normalizer2& nfc() {
  static const icu::Normalizer2& normalizer = load_nfc();
  return normalizer;
}

icu::UnicodeString normalised(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = nfc().normalize(text, status);
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("NFC normalisation failed: ") + u_errorName(status));
  return result;
}

icu::UnicodeString from_utf8(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

std::string code_point_name(UChar32 c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

bool refused_category(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:         // Cc
    case U_FORMAT_CHAR:          // Cf: bidirectional overrides, zero-width characters, the BOM
    case U_LINE_SEPARATOR:       // Zl
    case U_PARAGRAPH_SEPARATOR:  // Zp
      return true;
    default:
      return false;
  }
}

bool combining_mark(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// Nothing shows for it: white space, or a default-ignorable code point (a Hangul filler, a
// variation selector, the combining grapheme joiner).
bool invisible(UChar32 c) {
  return u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string fold_of_nfc(const icu::UnicodeString& text) {
  icu::UnicodeString folded(text);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  folded = normalised(folded);
  icu::UnicodeString key;
  bool space_pending = false;
  for (int32_t at = 0; at < folded.length();) {
    const UChar32 c = folded.char32At(at);
    at += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      space_pending = !key.isEmpty();
    } else if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
      if (space_pending) key.append(static_cast<UChar>(' '));
      space_pending = false;
      key.append(c);
    }
  }
  return to_utf8(normalised(key));
}

}  // namespace

DisplayNameCheck check_display_name(std::string_view utf8) {
  DisplayNameCheck check;
  if (!utf16_length(utf8)) {
    check.problem = "the display name must be valid UTF-8";
    return check;
  }
  const icu::UnicodeString text = normalised(from_utf8(utf8));
  std::string refused_character;
  bool visible = false;
  int marks_in_a_row = 0;
  bool too_many_marks = false;
  for (int32_t at = 0; at < text.length();) {
    const UChar32 c = text.char32At(at);
    at += U16_LENGTH(c);
    if (refused_category(c) && refused_character.empty()) refused_character = code_point_name(c);
    marks_in_a_row = combining_mark(c) ? marks_in_a_row + 1 : 0;
    too_many_marks |= marks_in_a_row > max_combining_marks_in_a_row;
    visible |= !invisible(c);
  }
  const int32_t units = text.length();
  if (!refused_character.empty()) {
    check.problem =
        "the display name must not hold control, format, line or paragraph separator characters (" +
        refused_character + ")";
  } else if (!visible) {
    check.problem = "the display name is blank";
  } else if (units < 3 || units > 25) {
    check.problem =
        "the display name must be 3 to 25 UTF-16 code units in NFC; it has " + std::to_string(units);
  } else if (too_many_marks) {
    check.problem = "the display name stacks more than " + std::to_string(max_combining_marks_in_a_row) +
                    " combining marks on one character";
  } else {
    check.name = {to_utf8(text), fold_of_nfc(text)};
  }
  return check;
}

std::string display_name_fold(std::string_view utf8) { return fold_of_nfc(normalised(from_utf8(utf8))); }

}  // namespace ducktrail::server
