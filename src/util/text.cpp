/*
 * Escapes text for HTML, percent-encodes and decodes it, and checks or repairs UTF-8. The HTML
 * functions share one search for the next special byte and copy the stretches between as they are.
 * The UTF-8 check returns the length of the valid start, and the repair uses it to step from one
 * ill-formed piece to the next.
 */
#include "util/text.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorvel {

namespace {

// Which bytes become entities: 1 always, 2 only in code shown as text.
constexpr std::array<std::uint8_t, 256> entity_table() {
  std::array<std::uint8_t, 256> table{};
  for (char c : std::string_view("&<>\"")) table[static_cast<unsigned char>(c)] = 1;
  table['\''] = 2;
  return table;
}
constexpr auto kNeedsEntity = entity_table();

std::string_view entity_of(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    // Reached only for the apostrophe, as callers pass just the bytes marked in the table. A
    // character newly marked there needs a case here.
    default:
      return "&#39;";
  }
}

// Where the next byte to become an entity is, at or after `from`; the text's size when none is.
std::size_t next_entity(std::string_view text, std::size_t from, std::uint8_t kinds) {
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time: most text has none of these characters.
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  // When apostrophes are not wanted, this compares with the double quote a second time, which
  // changes nothing and keeps the loop free of a branch.
  const __m128i quote = _mm_set1_epi8('"'), apostrophe = _mm_set1_epi8(kinds & 2 ? '\'' : '"');
  // Runs only while sixteen bytes remain, so the load stays inside the text. The byte loop below
  // takes the rest, or everything without SSE2.
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i found =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, amp), _mm_cmpeq_epi8(chunk, lt)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, gt), _mm_cmpeq_epi8(chunk, quote)),
                                  _mm_cmpeq_epi8(chunk, apostrophe)));
    // Bit k of the mask stands for byte k, so the count of trailing zeros is the offset of the
    // first match: mask 8 means i + 3.
    if (const int mask = _mm_movemask_epi8(found))
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
  }
#endif
  while (i < text.size() && !(kNeedsEntity[static_cast<unsigned char>(text[i])] & kinds)) ++i;
  return i;
}

void append_with_entities(std::string& out, std::string_view text, bool single_quote) {
  // A set of table bits: 3 selects both classes, 1 leaves apostrophes alone.
  const std::uint8_t kinds = single_quote ? 3 : 1;
  std::size_t start = 0;
  // For "a<b" this appends "a" and the entity and sets start to 2; the "b" follows after the loop.
  for (std::size_t i = next_entity(text, 0, kinds); i < text.size(); i = next_entity(text, start, kinds)) {
    out.append(text.substr(start, i - start));
    out.append(entity_of(text[i]));
    start = i + 1;
  }
  out.append(text.substr(start));
}

}  // namespace

void append_escaped_html(std::string& out, std::string_view text) {
  append_with_entities(out, text, false);
}

void append_escaped_code(std::string& out, std::string_view text) {
  append_with_entities(out, text, true);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  append_escaped_html(out, text);
  return out;
}

namespace {

constexpr std::array<bool, 256> unreserved_table() {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (char c : std::string_view("-._~/")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr auto kUnreserved = unreserved_table();

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Makes one pass, so "%2541" becomes "%41" and not "A". A cut-off or malformed escape such as "%4"
// or "%zz" is copied as it is. The result need not be valid UTF-8: "%FF" gives that single byte.
std::string decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Slashes stay, so a path keeps its separators. The percent sign is encoded, so text already
// encoded changes again: "%20" becomes "%2520".
std::string percent_encode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (kUnreserved[byte]) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 15]);
    }
  }
  return out;
}

// A literal plus must arrive as "%2B", since a bare one turns into a space.
std::string form_decode(std::string_view text) {
  return decode(text, true);
}
std::string percent_decode(std::string_view text) {
  return decode(text, false);
}

namespace {

// What a lead byte announces: the sequence length and the allowed range of the second byte, as in
// the UTF-8 well-formedness table. Length 0 for a byte that cannot start a sequence.
struct Lead {
  std::size_t length;
  unsigned char low, high;
};

// The narrowed second bytes shut out overlong forms (after E0 and F0), surrogates (after ED) and
// values above U+10FFFF (after F4). ED must be tested before the wider E1 to EF range, which
// contains it.
constexpr Lead lead_of(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

// The length of the well-formed sequence at the start of `s` (n bytes), or, when it is ill-formed,
// minus the length of its maximal ill-formed prefix (at least 1).
long utf8_sequence(const unsigned char* s, std::size_t n) {
  const Lead lead = lead_of(s[0]);
  if (lead.length == 0) return -1;
  // Counts the bytes accepted so far. For E2 82 41 it stops at 41 and the result is -2; a sequence
  // cut off by the end of the input is ill-formed in the same way.
  std::size_t good = 1;
  for (; good < lead.length && good < n; ++good) {
    const unsigned char b = s[good];
    if (good == 1 ? (b < lead.low || b > lead.high) : (b < 0x80 || b > 0xBF)) break;
  }
  return good == lead.length ? static_cast<long>(lead.length) : -static_cast<long>(good);
}

// Reads eight bytes, so the caller must have that many left. The copy makes any alignment fine,
// and the mask tests the top bit of each byte.
bool all_ascii(const unsigned char* s) {
  std::uint64_t word;
  std::memcpy(&word, s, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

std::size_t valid_utf8_prefix_length(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // If one of the next eight bytes is not ASCII, the loop moves on by a single character and
    // tries again.
    if (i + 8 <= n && all_ascii(s + i)) {
      i += 8;
    } else if (s[i] < 0x80) {
      ++i;
    } else {
      const long len = utf8_sequence(s + i, n - i);
      // Here i is the start of the ill-formed sequence, which the repair below relies on.
      if (len < 0) return i;
      i += static_cast<std::size_t>(len);
    }
  }
  return n;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::size_t valid = valid_utf8_prefix_length(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  while (!bytes.empty()) {
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    // A maximal ill-formed prefix becomes one replacement character.
    out.append("\xEF\xBF\xBD");
    // The remaining bytes begin with an ill-formed sequence, so the result is negative and at
    // least one byte goes, which lets the loop end. "a", FF, "b" becomes "a", U+FFFD, "b".
    bytes.remove_prefix(static_cast<std::size_t>(
        -utf8_sequence(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())));
    valid = valid_utf8_prefix_length(bytes);
  }
  return out;
}

}  // namespace sorvel
