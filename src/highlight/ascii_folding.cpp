#include "highlight/ascii_folding.hpp"

#include <algorithm>
#include <cstddef>

#include "highlight/pattern_syntax.hpp"

namespace sorvel::highlight {
namespace {

int digit_value(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
  return value < base ? value : -1;
}

// The value of the digits at `i` (braced, or at most `max_digits` of them); -1 when there are none.
long number_at(std::string_view s, std::size_t i, int base, int max_digits) {
  const bool braced = i < s.size() && s[i] == '{';
  if (braced) {
    ++i;
    max_digits = 8;
  }
  long value = -1;
  for (int n = 0; n < max_digits && i < s.size(); ++n, ++i) {
    const int digit = digit_value(s[i], base);
    if (digit < 0) break;
    value = (value < 0 ? 0 : value) * base + digit;
  }
  return value;
}

// Whether the escape at `i` (just past the backslash) may stand for a character beyond ASCII.
bool escape_beyond_ascii(std::string_view s, std::size_t i) {
  switch (s[i]) {
    case 'x':
      return number_at(s, i + 1, 16, 2) >= 0x80;
    case 'u':
      return number_at(s, i + 1, 16, 4) >= 0x80;
    case 'o':
      return number_at(s, i + 1, 8, 3) >= 0x80;
    case '0':
    case '1':
    case '2':
    case '3':
      return number_at(s, i, 8, 3) >= 0x80;
    case 'p':  // Unicode properties
    case 'P':
    case 'N':  // named characters
    case 'M':  // meta characters
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ascii_folding_suffices(std::string_view source) {
  const auto elements = read_pattern(source);
  if (!elements || std::ranges::none_of(*elements, [source](const PatternElement& element) {
        return switches_on(element, source, 'i');
      }))
    return false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const auto c = static_cast<unsigned char>(source[i]);
    if (c >= 0x80) return false;
    if (c == '\\' && i + 1 < source.size() && escape_beyond_ascii(source, ++i)) return false;
  }
  return true;
}

}  // namespace sorvel::highlight
