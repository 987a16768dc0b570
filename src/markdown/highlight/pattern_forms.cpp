#include "markdown/highlight/pattern_forms.hpp"

#include <oniguruma.h>

#include "markdown/highlight/alternation_factoring.hpp"
#include "markdown/highlight/ascii_folding.hpp"
#include "markdown/highlight/lowered_pattern.hpp"

namespace sorvel::highlight {
namespace {

// On ASCII text a class matches the same characters whether or not it also holds those beyond
// ASCII; without them, Oniguruma makes [[:alpha:]] or \w a bitmap instead of a table of ranges,
// several kilobytes each time a pattern names one.
constexpr OnigOptionType kAsciiClasses = ONIG_OPTION_WORD_IS_ASCII | ONIG_OPTION_DIGIT_IS_ASCII |
                                         ONIG_OPTION_SPACE_IS_ASCII | ONIG_OPTION_POSIX_IS_ASCII;

regex_t* compile(std::string_view source, OnigOptionType options) {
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
      if (!ascii_folding_suffices(source)) return compile(source, kAsciiClasses);
      // Case-insensitive alternations are what Oniguruma searches slowest. Merged, they match the
      // same with ASCII folding on ASCII text, where no character may stand for two. Should the
      // merged form fail, the source as written decides.
      constexpr OnigOptionType options = kAsciiClasses | ONIG_OPTION_IGNORECASE_IS_ASCII;
      if (regex_t* merged = compile(factor_alternations(source), options)) return merged;
      return compile(source, options);
    }
    case PatternForm::lowered: {
      if (!ascii_folding_suffices(source)) return nullptr;
      auto lowered = lowered_pattern(source);
      return lowered ? compile(factor_alternations(*lowered), kAsciiClasses) : nullptr;
    }
  }
  return nullptr;
}

}  // namespace sorvel::highlight
