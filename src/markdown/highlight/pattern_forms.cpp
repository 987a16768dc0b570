#include "markdown/highlight/pattern_forms.hpp"

#include <oniguruma.h>

#include <algorithm>
#include <string>
#include <utility>

#include "markdown/highlight/alternation_factoring.hpp"
#include "markdown/highlight/ascii_folding.hpp"
#include "markdown/highlight/lowered_pattern.hpp"
#include "util/fresh_memory.hpp"

namespace sorvel::highlight {
namespace {

// On ASCII text a class matches the same characters whether or not it also holds those beyond
// ASCII; without them, Oniguruma makes [[:alpha:]] or \w a bitmap instead of a table of ranges,
// several kilobytes each time a pattern names one.
constexpr OnigOptionType kAsciiClasses = ONIG_OPTION_WORD_IS_ASCII | ONIG_OPTION_DIGIT_IS_ASCII |
                                         ONIG_OPTION_SPACE_IS_ASCII | ONIG_OPTION_POSIX_IS_ASCII;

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

// The source with the POSIX brackets inside its classes, such as the two of
// "[$_[:alpha:]][$_[:alnum:]]*", written as the ASCII ranges they hold under POSIX_IS_ASCII, which
// Oniguruma compiles faster. Negated brackets are kept. Wherever the classes could be misread, the
// whole source is kept: in extended mode, where "#" starts a comment; after "\c", "\C-" or "\M-",
// which take the next character, "[" too; at a "[:" that opens no bracket Oniguruma knows.
std::string with_ascii_posix_brackets(std::string_view source) {
  const auto unchanged = [source] { return std::string(source); };
  if (has_inline_option(source, 'x')) return unchanged();
  std::string out;
  out.reserve(source.size());
  int depth = 0;  // of classes
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\\' && i + 1 < source.size()) {
      if (std::string_view("cCM").find(source[i + 1]) != std::string_view::npos) return unchanged();
      out += source.substr(i++, 2);
      continue;
    }
    if (depth == 0 && source.substr(i, 3) == "(?#") {  // a comment, to the first ")" not escaped
      std::size_t end = i + 3;
      while (end < source.size() && source[end] != ')') end += source[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, source.size());
      out += source.substr(i, end - i);
      i = end - 1;
      continue;
    }
    if (source.substr(i, 2) == "[:") {
      const std::size_t close = source.find(":]", i + 2);
      if (close == std::string_view::npos) return unchanged();
      std::string_view name = source.substr(i + 2, close - i - 2);
      const bool negated = name.starts_with('^');
      if (negated) name.remove_prefix(1);
      const auto* known =
          std::ranges::find(kAsciiPosixBrackets, name, &std::pair<std::string_view, std::string_view>::first);
      if (known == std::end(kAsciiPosixBrackets) && name != "punct") return unchanged();
      if (depth > 0) {
        out += negated || known == std::end(kAsciiPosixBrackets) ? source.substr(i, close + 2 - i) : known->second;
        i = close + 1;
        continue;
      }
    }
    if (c == '[') {
      ++depth;
      out += c;
      // A "]" first in a class, after any "^", is one of its characters.
      if (i + 1 < source.size() && source[i + 1] == '^') out += source[++i];
      if (i + 1 < source.size() && source[i + 1] == ']') out += source[++i];
      continue;
    }
    if (c == ']' && depth > 0) --depth;
    out += c;
  }
  return out;
}

// What Oniguruma allocates to compile a pattern, about: its parse tree, program and search tables.
constexpr std::size_t kHeapPerPattern = 4096;
constexpr std::size_t kHeapPerPatternByte = 32;

regex_t* compile(std::string_view source, OnigOptionType options) {
  expect_heap_allocations(kHeapPerPattern + kHeapPerPatternByte * source.size());
  regex_t* regex = nullptr;
  OnigErrorInfo info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  int rc = onig_new(&regex, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP | options,
                    ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &info);
  return rc == ONIG_NORMAL ? regex : nullptr;
}

}  // namespace

re_pattern_buffer* compile_pattern_form(std::string_view source, PatternForm form) {
  switch (form) {
    case PatternForm::as_written:
      return compile(source, ONIG_OPTION_NONE);
    case PatternForm::ascii_text: {
      // Should a rewritten form fail, the source as written decides.
      const std::string ascii = with_ascii_posix_brackets(source);
      if (!ascii_folding_suffices(source)) {
        if (regex_t* regex = compile(ascii, kAsciiClasses)) return regex;
        return compile(source, kAsciiClasses);
      }
      // Case-insensitive alternations are what Oniguruma searches slowest. Merged, they match the
      // same with ASCII folding on ASCII text, where no character may stand for two.
      constexpr OnigOptionType options = kAsciiClasses | ONIG_OPTION_IGNORECASE_IS_ASCII;
      if (regex_t* merged = compile(factor_alternations(ascii), options)) return merged;
      return compile(source, options);
    }
    case PatternForm::lowered: {
      if (!ascii_folding_suffices(source)) return nullptr;
      auto lowered = lowered_pattern(source);
      return lowered ? compile(factor_alternations(with_ascii_posix_brackets(*lowered)), kAsciiClasses) : nullptr;
    }
  }
  return nullptr;
}

}  // namespace sorvel::highlight
