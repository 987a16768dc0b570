#pragma once
// Oniguruma's pattern syntax, read once for every pass that looks inside a pattern: the source as
// a flat list of its elements, each with its position and kind. It tells where an element starts
// and ends and what it is; what it means in detail (the characters of a class, the bounds of a
// repeat) is left to the pass that needs it. Syntax it does not read is one answer for all:
// NotSupported.
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace sorvel::highlight {

enum class ElementKind : std::uint8_t {
  character,       // one character as written, or an escape naming one: \n, \x41, \cX, \M-\C-x
  escape,          // an escape standing for a class or more: \w, \d, \h, \p{...}, \R, \X, \O
  anchor,          // ^ $ \A \z \Z \G \b \B \K \y \Y
  back_reference,  // \1 to \9 and the digits after them, \k<...>, \k'...'
  call,            // \g<...>, \g'...'
  char_class,      // [...], nested classes and all, to its closing bracket
  any,             // .
  repeat,          // * + ? {n,m} and the like, with the lazy "?" or possessive "+" after them
  bar,             // |
  open,            // an opening parenthesis, with what follows it up to the group's body
  close,           // )
  comment,         // (?#...), or in extended mode "#" to the end of the line
  options,         // (?imx-imx): options switched to the end of the enclosing group
  space,           // white space, ignored in extended mode
};

enum class GroupKind : std::uint8_t {
  none,  // not an opening parenthesis
  capture,
  plain,  // (?:
  named,  // (?<name> or (?'name'
  look_ahead,
  negative_look_ahead,
  look_behind,
  negative_look_behind,
  atomic,     // (?>
  absent,     // (?~
  options,    // (?i: and the like
  condition,  // (?(
};

struct PatternElement {
  ElementKind kind;
  GroupKind group = GroupKind::none;
  bool extended = false;  // read in extended mode, where white space and "#" mean nothing
  std::uint32_t begin = 0;
  std::uint32_t end = 0;

  std::string_view text(std::string_view source) const { return source.substr(begin, end - begin); }
  bool is(ElementKind which) const { return kind == which; }
};

// Where the reader stopped, at syntax it does not read: callouts, an unclosed class or group,
// an escape at the very end, or one Oniguruma refuses. The passes over the elements throw it too,
// where they meet what they do not handle, and catch it where they start.
struct NotSupported {
  std::size_t at = 0;
};

using PatternElements = std::vector<PatternElement>;

std::expected<PatternElements, NotSupported> read_pattern(std::string_view source);

// Whether an options element or group switches `option` on: "(?i)", "(?im-x:".
bool switches_on(const PatternElement& element, std::string_view source, char option);

}  // namespace sorvel::highlight
