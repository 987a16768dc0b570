/*
 * Decodes UTF-8 text one character at a time through a single helper, so the check at one offset
 * and the scan agree on where characters begin and end.
 */
#include "markdown/unicode_space_scan.hpp"

#include <unicode/utf8.h>

#include <cstdint>

#include "util/unicode_space.hpp"

namespace sorvel {
namespace {

// Whether the character at i is white space; its length goes to *length.
bool space_at(std::string_view text, std::size_t i, std::size_t* length) {
  int32_t offset = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(text.data(), offset, static_cast<int32_t>(text.size()), c);
  *length = static_cast<std::size_t>(offset) - i;
  // U8_NEXT gives a negative value for an ill-formed sequence, so that never counts as space, yet
  // it still advances the offset, which keeps the scan moving.
  return c >= 0 && is_unicode_space(static_cast<char32_t>(c));
}

}  // namespace

bool is_unicode_space_at(std::string_view text, std::size_t i) {
  std::size_t length = 0;
  return i < text.size() && space_at(text, i, &length);
}

std::size_t find_unicode_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    if (space_at(text, i, &length)) return i;
    i += length;
  }
  return text.size();
}

}  // namespace sorvel
