/*
 * Appends text to JSON being written. The quoted form wraps the content form, which checks the
 * UTF-8 and hands the escaper either the input itself or a repaired copy. The escaper looks bytes
 * up in a table and copies the stretches between escapes whole.
 */
#include "util/json_text.hpp"

#include <array>

#include "util/text.hpp"

namespace sorvel {
namespace {

// For each byte: 0 copied as it is, otherwise the letter of its short escape, or 'u' for \u00XX.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char escape = kEscapes[byte];
    if (escape == 0) continue;
    // Writes out the bytes since the last escape; the next run starts after the escaped byte.
    out.append(text.substr(run, i - run));
    run = i + 1;
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'u') {
      // Only control characters without a short escape get here: byte 0x1F ends as 001f.
      out.append("00");
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  out.append(text.substr(run));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_json_string_content(out, text);
  out.push_back('"');
}

void append_json_string_content(std::string& out, std::string_view text) {
  if (valid_utf8_prefix_length(text) == text.size())
    append_escaped(out, text);
  else
    append_escaped(out, to_valid_utf8(text));
}

}  // namespace sorvel
