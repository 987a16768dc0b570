/*
 * Trims UTF-8 text by stepping a character at a time inwards, from the front and then from the
 * back, until one is not white space. Each step groups a byte with its continuation bytes, decodes
 * the group and tests the code point. The result is a view into the caller's bytes and lives only
 * as long as they do.
 */
#include "util/unicode_space.hpp"

#include <cstddef>

namespace sorvel {

// No-break spaces (U+00A0, U+202F) count; the zero-width space U+200B, just past the 2000-200A
// range, does not.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes the sequence text[start, end); anything malformed decodes to U+FFFD, which is not space.
char32_t decode(std::string_view text, std::size_t start, std::size_t end) {
  auto lead = static_cast<unsigned char>(text[start]);
  std::size_t length = end - start;
  char32_t value;
  std::size_t expected;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0)
    value = lead & 0x1F, expected = 2;
  else if ((lead & 0xF0) == 0xE0)
    value = lead & 0x0F, expected = 3;
  else if ((lead & 0xF8) == 0xF0)
    value = lead & 0x07, expected = 4;
  else
    return 0xFFFD;
  if (length != expected) return 0xFFFD;
  for (std::size_t i = start + 1; i < end; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) return 0xFFFD;
    // Each continuation byte adds six bits: E3 80 80 goes 3, 0xC0, 0x3000, the ideographic space.
    value = (value << 6) | (byte & 0x3F);
  }
  return value;
}

std::size_t sequence_end(std::string_view text, std::size_t start) {
  std::size_t end = start + 1;
  while (end < text.size() && end - start < 4 && is_continuation(static_cast<unsigned char>(text[end])))
    ++end;
  return end;
}

std::size_t sequence_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  return start;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = sequence_end(text, begin);
    if (!is_unicode_space(decode(text, begin, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t previous = sequence_start(text, end);
    // Over stray continuation bytes the backward scan can land before begin; taking that as the
    // end would make end - begin wrap around.
    if (previous < begin || !is_unicode_space(decode(text, previous, end))) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

}  // namespace sorvel
