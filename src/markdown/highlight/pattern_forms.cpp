#include "markdown/highlight/pattern_forms.hpp"

#include <oniguruma.h>

#include "util/fresh_memory.hpp"

namespace sorvel::highlight {
namespace {

// On ASCII text a class matches the same characters whether or not it also holds those beyond
// ASCII; without them, Oniguruma makes [[:alpha:]] or \w a bitmap instead of a table of ranges,
// several kilobytes each time a pattern names one.
constexpr OnigOptionType kAsciiClasses = ONIG_OPTION_WORD_IS_ASCII | ONIG_OPTION_DIGIT_IS_ASCII |
                                         ONIG_OPTION_SPACE_IS_ASCII | ONIG_OPTION_POSIX_IS_ASCII;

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

OnigOptionType ascii_text_options(const FormText& form) {
  return kAsciiClasses | (form.ascii_folding ? ONIG_OPTION_IGNORECASE_IS_ASCII : ONIG_OPTION_NONE);
}

}  // namespace

re_pattern_buffer* compile_pattern_form(std::string_view source, PatternForm form,
                                        const PackedForms* packed) {
  switch (form) {
    case PatternForm::as_written:
      return compile(source, ONIG_OPTION_NONE);
    case PatternForm::ascii_text: {
      FormSource worked_out;
      const FormText text = packed ? packed->ascii_text : (worked_out = ascii_text_source(source)).view();
      // Should the rewritten form fail, the source as written decides.
      if (regex_t* regex = compile(text.text, ascii_text_options(text))) return regex;
      return compile(source, ascii_text_options(text));
    }
    case PatternForm::lowered: {
      if (packed) return packed->lowered ? compile(*packed->lowered, kAsciiClasses) : nullptr;
      const std::optional<std::string> lowered = lowered_source(source);
      return lowered ? compile(*lowered, kAsciiClasses) : nullptr;
    }
  }
  return nullptr;
}

re_pattern_buffer* compile_for_ascii_text(const FormText& form) {
  return compile(form.text, ascii_text_options(form));
}

}  // namespace sorvel::highlight
