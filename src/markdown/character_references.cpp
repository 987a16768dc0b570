/*
 * Replaces character references in one pass from left to right. The text between two "&" is copied
 * unchanged, and each "&" goes to the numeric or the named decoder, which appends its result to
 * the shared output and returns how many input bytes it used. A return of 0 means that nothing was
 * appended and the "&" is ordinary text. Output is not scanned again, so "&amp;lt;" yields "&lt;"
 * and not "<".
 */
#include "markdown/character_references.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace sorvel {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view value;
  bool legacy;  // also recognised without the closing ";"
};

// Must be sorted by name in byte order, without duplicates, because find_named searches it by
// halving. Names are stored without "&" and ";".
constexpr NamedReference kNamedReferences[] = {
#include "named_references.inc"
};

// Bounds the prefix search in decode_named; a longer legacy name in the table would not be found
// without its ";".
constexpr std::size_t kLongestLegacyName = 6;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

const NamedReference* find_named(std::string_view name) {
  const auto* end = std::end(kNamedReferences);
  const auto* it = std::lower_bound(std::begin(kNamedReferences), end, name,
                                    [](const NamedReference& r, std::string_view n) { return r.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

void append_utf8(std::string& out, char32_t c) {
  char buffer[4];
  int32_t length = 0;
  UBool error = false;
  // The macro sets the error flag instead of writing when the value is no encodable code point;
  // then nothing is appended.
  U8_APPEND(buffer, length, 4, static_cast<UChar32>(c), error);
  if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Code points 0x80 to 0x9F name the windows-1252 characters, as browsers read them.
constexpr std::array<char32_t, 32> kC1Replacements{
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

char32_t numeric_reference_value(std::uint32_t value) {
  // Zero, surrogates and values past the last code point become U+FFFD, so a reference with digits
  // still produces a character.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) return kC1Replacements[value - 0x80];
  return value;
}

// Decodes the numeric reference at text[i] == '&', text[i + 1] == '#'; returns the length consumed, 0
// when no digits follow.
std::size_t decode_numeric(std::string_view text, std::size_t i, std::string& out) {
  std::size_t j = i + 2;
  const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
  if (hex) ++j;
  const std::size_t digits_start = j;
  std::uint32_t value = 0;
  for (; j < text.size(); ++j) {
    char c = text[j];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) break;
    // Capped one past the last code point, so a long run of digits cannot wrap around to a valid
    // character: the largest intermediate value, 0x110000 * 16 + 15, fits in 32 bits.
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
  }
  // "&#;" and "&#x;" have no digits and stay as written.
  if (j == digits_start) return 0;
  if (j < text.size() && text[j] == ';') ++j;
  append_utf8(out, numeric_reference_value(value));
  return j - i;
}

// Decodes the named reference at text[i] == '&'; returns the length consumed, 0 when there is none.
std::size_t decode_named(std::string_view text, std::size_t i, std::string& out) {
  std::size_t run_end = i + 1;
  while (run_end < text.size() && is_ascii_alnum(text[run_end])) ++run_end;
  const std::string_view run = text.substr(i + 1, run_end - i - 1);
  if (run.empty()) return 0;
  if (run_end < text.size() && text[run_end] == ';') {
    if (const NamedReference* ref = find_named(run)) {
      out.append(ref->value);
      // The name plus "&" and ";": "&lt;" uses 2 + 2 bytes.
      return run.size() + 2;
    }
  }
  // Without ";" only the legacy names count, longest first, and in an attribute value not when an
  // alphanumeric character or "=" follows.
  for (std::size_t length = std::min(run.size(), kLongestLegacyName); length >= 2; --length) {
    const NamedReference* ref = find_named(run.substr(0, length));
    if (ref == nullptr || !ref->legacy) continue;
    const std::size_t after = i + 1 + length;
    // Giving up here loses nothing: a shorter prefix is followed by another character of the same
    // run, so it would fail this test too. With "amp" as a legacy name, "&amp=1" stays as it is
    // while "&amp-1" is decoded.
    if (after < text.size() && (is_ascii_alnum(text[after]) || text[after] == '=')) return 0;
    out.append(ref->value);
    return length + 1;
  }
  return 0;
}

}  // namespace

std::string decode_character_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const bool numeric = amp + 1 < text.size() && text[amp + 1] == '#';
    const std::size_t consumed = numeric ? decode_numeric(text, amp, out) : decode_named(text, amp, out);
    if (consumed == 0) {
      out.push_back('&');
      // Moves past the "&" alone, so that in "&&lt;" the second one still gets its turn.
      i = amp + 1;
    } else {
      i = amp + consumed;
    }
  }
  return out;
}

}  // namespace sorvel
