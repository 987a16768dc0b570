/*
 * Rewrites and inspects pattern sources and scope names as plain text; no function here keeps
 * state between calls. A source as written first has its \z anchors replaced, and an end or while
 * pattern with back-references later has them filled from the captures of the begin match. Scope
 * names take captures in a similar way through "$N". Both kinds of filling read their text through
 * capture_text, but only back-references escape it, since their result is compiled as a pattern
 * again.
 */
#include "highlight/regex_source.hpp"

#include <charconv>

#include "highlight/pattern_syntax.hpp"
#include "util/ascii.hpp"

namespace sorvel::highlight {
namespace {

// The caller must have checked `index` against the size of `captures`. A span that does not end
// after its start gives empty text before its offsets are cast to an unsigned type.
std::string_view capture_text(std::string_view line, const std::vector<CaptureSpan>& captures,
                              std::size_t index) {
  const CaptureSpan& span = captures[index];
  if (span.end <= span.start) return {};
  return line.substr(static_cast<std::size_t>(span.start), static_cast<std::size_t>(span.end - span.start));
}

void append_regex_escaped(std::string& out, std::string_view text) {
  // Blanks and "#" are in the list because a pattern in extended mode would otherwise drop them or
  // read a comment. The text "a.b" becomes "a\.b".
  static constexpr std::string_view kSpecial = "-\\{}*+?|^$.,[]()# \t\n\r\f\v";
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
}

}  // namespace

std::optional<std::string> rewritten_regex_source(std::string_view written) {
  if (written.find("\\z") == std::string_view::npos) return std::nullopt;  // most sources
  const auto elements = read_pattern(written);
  if (!elements) return std::nullopt;
  std::string out;
  // A replacement turns 2 characters into 14, so the 16 spare ones hold one without growing.
  out.reserve(written.size() + 16);
  bool rewritten = false;
  for (const PatternElement& element : *elements) {
    // \z: end of text, not before a final line break; the line we scan always ends with one.
    if (element.is(ElementKind::anchor) && element.text(written) == "\\z") {
      // In "ab" and a line break this fails at 2, where a break follows, and at 3, where one
      // precedes. In "ab" alone it holds at 2.
      out += "$(?!\\n)(?<!\\n)";
      rewritten = true;
    } else {
      out += element.text(written);
    }
  }
  if (!rewritten) return std::nullopt;
  return out;
}

std::string regex_source(std::string_view written) {
  return rewritten_regex_source(written).value_or(std::string(written));
}

// Escapes are undone on the way: "\{" gives "{". A backslash before a letter or digit, as in "\d"
// or "\1", has a meaning of its own and ends the attempt, and so does a backslash at the very end.
std::optional<std::string> literal_text(std::string_view source) {
  static constexpr std::string_view kSpecial = ".^$|?*+()[]{}";
  std::string text;
  for (std::size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == '\\') {
      if (++i == source.size() || ascii_is_letter(source[i]) || ascii_is_digit(source[i]))
        return std::nullopt;
      c = source[i];
    } else if (kSpecial.contains(c)) {
      return std::nullopt;
    }
    // Tested after unescaping, so an escaped control character or a non-ASCII byte is refused too.
    if (c < ' ' || c > '~') return std::nullopt;
    text.push_back(c);
  }
  if (text.empty()) return std::nullopt;
  return text;
}

bool has_back_references(std::string_view source) {
  // As the reference tokenizer tells: a backslash and a digit, escaped or not.
  for (std::size_t i = 0; i + 1 < source.size(); ++i)
    if (source[i] == '\\' && ascii_is_digit(source[i + 1])) return true;
  return false;
}

// With capture 1 as "a.b", the source "^\1$" becomes "^a\.b$". A backslash without a digit after
// it is copied as it stands, which keeps this in step with has_back_references.
std::string resolve_back_references(std::string_view source, std::string_view line,
                                    const std::vector<CaptureSpan>& captures) {
  std::string out;
  out.reserve(source.size() + 16);
  std::size_t i = 0;
  while (i < source.size()) {
    if (source[i] == '\\' && i + 1 < source.size() && ascii_is_digit(source[i + 1])) {
      // The whole run of digits is one number: "\12" means capture 12, not capture 1 followed by a
      // 2.
      std::size_t j = i + 1;
      while (j < source.size() && ascii_is_digit(source[j])) ++j;
      std::size_t index = 0;
      auto [ptr, ec] = std::from_chars(source.data() + i + 1, source.data() + j, index);
      // A number too large to read or beyond the captures adds nothing, and the reference
      // disappears from the result.
      if (ec == std::errc() && index < captures.size())
        append_regex_escaped(out, capture_text(line, captures, index));
      i = j;
      continue;
    }
    out.push_back(source[i++]);
  }
  return out;
}

bool scope_has_captures(std::string_view name) {
  for (std::size_t i = 0; i + 1 < name.size(); ++i)
    if (name[i] == '$' && (ascii_is_digit(name[i + 1]) || name[i + 1] == '{')) return true;
  return false;
}

// With capture 1 as ".DIV", "meta.${1:/downcase}.x" becomes "meta.div.x". Text that does not form
// one of the accepted references is copied unchanged, character by character.
std::string resolve_scope_captures(std::string_view name, std::string_view line,
                                   const std::vector<CaptureSpan>& captures) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    if (name[i] != '$' || i + 1 >= name.size()) {
      out.push_back(name[i++]);
      continue;
    }
    // "$N" or "${N:/downcase}" / "${N:/upcase}"
    std::size_t digits_begin = i + 1;
    bool braced = name[i + 1] == '{';
    if (braced) ++digits_begin;
    std::size_t j = digits_begin;
    while (j < name.size() && ascii_is_digit(name[j])) ++j;
    if (j == digits_begin) {
      out.push_back(name[i++]);
      continue;
    }
    int command = 0;  // 1 downcase, 2 upcase
    // `after` is where copying resumes; 11 and 9 below are the lengths of ":/downcase}" and
    // ":/upcase}".
    std::size_t after = j;
    if (braced) {
      std::string_view rest = name.substr(j);
      if (rest.starts_with(":/downcase}")) {
        command = 1;
        after = j + 11;
      } else if (rest.starts_with(":/upcase}")) {
        command = 2;
        after = j + 9;
      } else {
        out.push_back(name[i++]);
        continue;
      }
    }
    std::size_t index = 0;
    std::from_chars(name.data() + digits_begin, name.data() + j, index);
    // Unlike a back-reference, a reference past the last capture stays in the name as written.
    if (index >= captures.size()) {
      out.append(name.substr(i, after - i));
      i = after;
      continue;
    }
    // Dots separate the atoms of a scope name, so leading ones are dropped lest they make an empty
    // atom.
    std::string_view text = capture_text(line, captures, index);
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    for (char c : text) {
      if (command == 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (command == 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      out.push_back(c);
    }
    i = after;
  }
  return out;
}

}  // namespace sorvel::highlight
