#include "highlight/pattern_forms.hpp"

#include <oniguruma.h>

namespace sorvel::highlight {
namespace {

// On ASCII text a class matches the same characters whether or not it also holds those beyond
// ASCII; without them, Oniguruma makes [[:alpha:]] or \w a bitmap instead of a table of ranges,
// several kilobytes each time a pattern names one.
constexpr OnigOptionType kAsciiClasses = ONIG_OPTION_WORD_IS_ASCII | ONIG_OPTION_DIGIT_IS_ASCII |
                                         ONIG_OPTION_SPACE_IS_ASCII | ONIG_OPTION_POSIX_IS_ASCII;

// Whether the options above could change what the source matches in ASCII text: where it writes
// a byte beyond ASCII as "\\xHH", Oniguruma reads bytes; and where it ignores case and names a
// character beyond ASCII, a class holding both that and, say, \\W folds a character beyond
// ASCII that the options count as a non-word one (the long s) into an ASCII letter.
bool ascii_options_may_differ(std::string_view source) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); };
  bool beyond_ascii = false;
  bool ignores_case = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (static_cast<unsigned char>(c) >= 0x80) beyond_ascii = true;
    if (c == '(' && source.substr(i + 1, 1) == "?") {
      const std::size_t options_end = source.find_first_not_of("imx-", i + 2);
      if (options_end != std::string_view::npos && options_end > i + 2 &&
          (source[options_end] == ':' || source[options_end] == ')') &&
          source.substr(i + 2, options_end - i - 2).find('i') != std::string_view::npos)
        ignores_case = true;
    }
    if (c != '\\' || i + 1 >= source.size()) continue;
    const char e = source[++i];  // what the backslash escapes
    if (e == 'u' || (e == 'x' && source.substr(i + 1, 1) == "{")) beyond_ascii = true;
    if (e == 'x' && i + 2 < source.size() && hex(source[i + 1]) && hex(source[i + 2]) && source[i + 1] >= '8')
      return true;
  }
  return beyond_ascii && ignores_case;
}

RegexPtr compile(std::string_view source, OnigOptionType options) {
  regex_t* regex = nullptr;
  OnigErrorInfo info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  int rc = onig_new(&regex, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP | options,
                    ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &info);
  return RegexPtr(rc == ONIG_NORMAL ? regex : nullptr);
}

OnigOptionType ascii_text_options(const FormText& form) {
  return kAsciiClasses | (form.ascii_folding ? ONIG_OPTION_IGNORECASE_IS_ASCII : ONIG_OPTION_NONE);
}

}  // namespace

RegexPtr compile_pattern_form(std::string_view source, PatternForm form, const PackedForms* packed) {
  switch (form) {
    case PatternForm::as_written:
      return compile(source, ONIG_OPTION_NONE);
    case PatternForm::ascii_text: {
      if (ascii_options_may_differ(source)) return compile(source, ONIG_OPTION_NONE);
      FormSource worked_out;
      const FormText text = packed ? packed->ascii_text : (worked_out = ascii_text_source(source)).view();
      // Should the rewritten form fail, the source as written decides.
      if (RegexPtr regex = compile(text.text, ascii_text_options(text))) return regex;
      return compile(source, ascii_text_options(text));
    }
    case PatternForm::lowered: {
      if (ascii_options_may_differ(source)) return nullptr;
      if (packed) return packed->lowered ? compile(*packed->lowered, kAsciiClasses) : nullptr;
      const std::optional<std::string> lowered = lowered_source(source);
      return lowered ? compile(*lowered, kAsciiClasses) : nullptr;
    }
  }
  return nullptr;
}

RegexPtr compile_for_ascii_text(const FormText& form) {
  return compile(form.text, ascii_text_options(form));
}

}  // namespace sorvel::highlight
