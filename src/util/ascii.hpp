#pragma once
// ASCII-only case mapping, for names and tokens compared without regard to ASCII case.
#include <algorithm>
#include <string>
#include <string_view>

namespace sorvel {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool ascii_is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr bool ascii_is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool ascii_is_letter(char c) {
  return ascii_is_upper(c) || (c >= 'a' && c <= 'z');
}

inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

}  // namespace sorvel
