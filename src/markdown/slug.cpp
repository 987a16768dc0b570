/*
 * Turns heading text into an anchor in one pass over its UTF-8 bytes. ASCII is handled directly,
 * while other characters are decoded with ICU, tested and lower-cased one at a time. A flag
 * carried through the loop keeps separators from doubling, and the ends are trimmed last.
 */
#include "markdown/slug.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace sorvel {
namespace {

bool is_alphanumeric(UChar32 c) {
  // Decimal digits are not Alphabetic in Unicode, so numbers need the category test below.
  if (u_isUAlphabetic(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The full lower-case mapping of one character, on its own (no context), as UTF-8.
void append_lower(std::string& out, UChar32 c) {
  // Two units, since a character above U+FFFF takes a surrogate pair.
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, c);
  UChar lower[8];
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale is ICU's root, so anchors do not vary with the system language. One character
  // may map to several: U+0130 gives "i" and U+0307, hence the loop below.
  const int32_t lower_length = u_strToLower(lower, 8, source, source_length, "", &status);
  if (U_FAILURE(status)) return;
  for (int32_t i = 0; i < lower_length;) {
    UChar32 mapped = 0;
    U16_NEXT(lower, i, lower_length, mapped);
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, mapped);
    out.append(buffer, static_cast<std::size_t>(length));
  }
}

}  // namespace

std::string slugify_heading(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_dash = false;
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if (byte < 0x80) {
      ++i;
      if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
        out.push_back(static_cast<char>(byte));
        after_dash = false;
      } else if (byte >= 'A' && byte <= 'Z') {
        out.push_back(static_cast<char>(byte - 'A' + 'a'));
        after_dash = false;
      } else if ((byte == ' ' || byte == '\t' || byte == '-' || byte == '_') && !after_dash && !out.empty()) {
        out.push_back('-');
        after_dash = true;
      }
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(text.data(), i, n, c);
    // U8_NEXT moves i on and yields a negative value for malformed bytes, which are dropped.
    if (c >= 0 && is_alphanumeric(c)) {
      append_lower(out, c);
      after_dash = false;
    }
  }
  const auto first = out.find_first_not_of('-');
  // Reached for empty text and for headings such as "!!!".
  if (first == std::string::npos) return "section";
  out.erase(out.find_last_not_of('-') + 1);
  out.erase(0, first);
  return out;
}

}  // namespace sorvel
