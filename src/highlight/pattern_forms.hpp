#pragma once
// The forms one pattern source is compiled in, each for the text it is searched on. On ASCII text,
// Oniguruma compiles and searches a pattern faster when it need not care about other characters:
// its classes then need no Unicode tables, and case folding no multi-character cases.
#include <string_view>

#include "highlight/onig_handles.hpp"
#include "highlight/pattern_form_sources.hpp"

namespace sorvel::highlight {

enum class PatternForm {
  as_written,  // for any text
  ascii_text,  // for ASCII text: the same matches there
  lowered,     // for ASCII text in lower case: the same matches as the source on the text itself
};

// The source compiled in `form`, from the form's text as packed with its grammar when `packed` is
// given, else worked out now; null when it has no such form or Oniguruma refuses it.
RegexPtr compile_pattern_form(std::string_view source, PatternForm form, const PackedForms* packed = nullptr);
// A form's text worked out for ASCII text, such as a guard's, compiled; null when Oniguruma
// refuses it.
RegexPtr compile_for_ascii_text(const FormText& form);

}  // namespace sorvel::highlight
