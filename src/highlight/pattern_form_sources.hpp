#pragma once
// The text each form of a pattern (pattern_forms.hpp) is compiled from. Worked out when grammars
// are packed, so that a pattern's first search only compiles it; for other sources, at that search.
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::highlight {

// A form's text and how to compile it.
struct FormText {
  std::string_view text;
  bool ascii_folding = false;  // case folding of ASCII letters alone
};

struct FormSource {
  std::string text;
  bool ascii_folding = false;
  FormText view() const { return {text, ascii_folding}; }
};

// What the source compiles from for ASCII text.
FormSource ascii_text_source(std::string_view source);
// What it compiles from, case-sensitively, for lower-cased ASCII text; nothing where lower-casing
// could change what the source matches.
std::optional<std::string> lowered_source(std::string_view source);
// Its guard (guard_pattern.hpp) in the form for ASCII text; nothing for sources short enough to
// compile at once, or whose guard would save little.
std::optional<FormSource> guard_source(std::string_view source);

// The forms of a pattern as packed with its grammar: views into the grammar's texts.
struct PackedForms {
  FormText ascii_text;
  std::optional<std::string_view> lowered;
  std::optional<FormText> guard;
};

}  // namespace sorvel::highlight
