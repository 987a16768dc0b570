#include "highlight/pattern_form_sources.hpp"

#include <algorithm>
#include <utility>

#include "highlight/alternation_factoring.hpp"
#include "highlight/ascii_folding.hpp"
#include "highlight/guard_pattern.hpp"
#include "highlight/lowered_pattern.hpp"
#include "highlight/pattern_syntax.hpp"

namespace sorvel::highlight {
namespace {

// Sources at least this long are searched through their guard until they are compiled, when it is
// small enough: Oniguruma compiles a few kilobytes in milliseconds.
constexpr std::size_t kShortestGuarded = 512;
constexpr std::size_t kGuardShare = 60;  // per cent of the source's length, at most

// What POSIX brackets hold in ASCII. Not [:punct:], whose ASCII members differ between versions of
// Oniguruma.
constexpr std::pair<std::string_view, std::string_view> kAsciiPosixBrackets[] = {
    {"alnum", "a-zA-Z0-9"},
    {"alpha", "a-zA-Z"},
    {"ascii", "\\x00-\\x7F"},
    {"blank", " \\t"},
    {"cntrl", "\\x00-\\x1F\\x7F"},
    {"digit", "0-9"},
    {"graph", "!-~"},
    {"lower", "a-z"},
    {"print", " -~"},
    {"space", "\\t-\\r "},
    {"upper", "A-Z"},
    {"word", "a-zA-Z0-9_"},
    {"xdigit", "0-9A-Fa-f"},
};

// A class with the POSIX brackets inside it written as the ASCII ranges they hold under
// POSIX_IS_ASCII; nothing where a bracket could be misread: after "\\c", "\\C-" or "\\M-", which take
// the next character, "[" too, and at a "[:" that opens no bracket Oniguruma knows.
std::optional<std::string> with_ascii_posix_brackets_in(std::string_view char_class) {
  std::string out;
  out.reserve(char_class.size());
  int depth = 0;  // of classes
  for (std::size_t i = 0; i < char_class.size(); ++i) {
    const char c = char_class[i];
    if (c == '\\' && i + 1 < char_class.size()) {
      if (std::string_view("cCM").find(char_class[i + 1]) != std::string_view::npos) return std::nullopt;
      out += char_class.substr(i++, 2);
      continue;
    }
    if (char_class.substr(i, 2) == "[:") {
      const std::size_t close = char_class.find(":]", i + 2);
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view name = char_class.substr(i + 2, close - i - 2);
      const bool negated = name.starts_with('^');
      if (negated) name.remove_prefix(1);
      const auto* known =
          std::ranges::find(kAsciiPosixBrackets, name, &std::pair<std::string_view, std::string_view>::first);
      if (known == std::end(kAsciiPosixBrackets) && name != "punct") return std::nullopt;
      if (depth > 0) {
        out += negated || known == std::end(kAsciiPosixBrackets) ? char_class.substr(i, close + 2 - i)
                                                                 : known->second;
        i = close + 1;
        continue;
      }
    }
    if (c == '[') {
      ++depth;
      out += c;
      // A "]" first in a class, after any "^", is one of its characters.
      if (i + 1 < char_class.size() && char_class[i + 1] == '^') out += char_class[++i];
      if (i + 1 < char_class.size() && char_class[i + 1] == ']') out += char_class[++i];
      continue;
    }
    if (c == ']' && depth > 0) --depth;
    out += c;
  }
  return out;
}

// The source with the POSIX brackets inside its classes, such as the two of
// "[$_[:alpha:]][$_[:alnum:]]*", written as the ASCII ranges they hold, which Oniguruma compiles
// faster. Negated brackets are kept. Wherever a class could be misread, the whole source is kept,
// and so are sources in extended mode, and those the pattern reader does not read.
std::string with_ascii_posix_brackets(std::string_view source) {
  const auto elements = read_pattern(source);
  if (!elements || std::ranges::any_of(*elements, &PatternElement::extended)) return std::string(source);
  std::string out;
  out.reserve(source.size());
  for (const PatternElement& element : *elements) {
    if (!element.is(ElementKind::char_class)) {
      out += element.text(source);
      continue;
    }
    const std::optional<std::string> ascii = with_ascii_posix_brackets_in(element.text(source));
    if (!ascii) return std::string(source);
    out += *ascii;
  }
  return out;
}

}  // namespace

FormSource ascii_text_source(std::string_view source) {
  std::string ascii = with_ascii_posix_brackets(source);
  if (!ascii_folding_suffices(source)) return {std::move(ascii), false};
  // Case-insensitive alternations are what Oniguruma searches slowest. Merged, they match the
  // same with ASCII folding on ASCII text, where no character may stand for two.
  return {factor_alternations(ascii), true};
}

std::optional<std::string> lowered_source(std::string_view source) {
  if (!ascii_folding_suffices(source)) return std::nullopt;
  auto lowered = lowered_pattern(source);
  if (!lowered) return std::nullopt;
  return factor_alternations(with_ascii_posix_brackets(*lowered));
}

std::optional<FormSource> guard_source(std::string_view source) {
  if (source.size() < kShortestGuarded) return std::nullopt;
  const std::optional<std::string> guard = guard_pattern(source);
  if (!guard || guard->size() * 100 > source.size() * kGuardShare) return std::nullopt;
  return ascii_text_source(*guard);
}

}  // namespace sorvel::highlight
