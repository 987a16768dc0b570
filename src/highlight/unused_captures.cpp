#include "highlight/unused_captures.hpp"

#include <algorithm>
#include <vector>

#include "highlight/pattern_syntax.hpp"
#include "util/ascii.hpp"

namespace sorvel::highlight {
namespace {

// The number written at `at`, which moves past it.
int number_at(std::string_view text, std::size_t& at) {
  constexpr int kLargest = 1'000'000;  // beyond any group count Oniguruma accepts
  int value = 0;
  for (; at < text.size() && ascii_is_digit(text[at]); ++at)
    value = std::min(kLargest, value * 10 + (text[at] - '0'));
  return value;
}

}  // namespace

int highest_scope_capture(std::string_view name) {
  int highest = 0;
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] != '$') continue;
    std::size_t at = name[i + 1] == '{' ? i + 2 : i + 1;
    highest = std::max(highest, number_at(name, at));
  }
  return highest;
}

int highest_back_reference(std::string_view source) {
  // As the reference tokenizer finds them: a backslash and digits, escaped or not.
  int highest = 0;
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    std::size_t at = i + 1;
    if (source[i] == '\\') highest = std::max(highest, number_at(source, at));
  }
  return highest;
}

std::optional<std::string> without_captures_above(std::string_view source, int highest) {
  const auto elements = read_pattern(source);
  if (!elements) return std::nullopt;
  std::vector<std::size_t> opened_at{0};  // where each capturing group's "(" stands, by number
  std::vector<int> open;                  // groups open at the element, 0 for those that do not capture
  // Oniguruma refuses to repeat what can only be an anchor, "(?:^|a)?" for one, but not a capturing
  // group holding it: a group that holds an anchor, a lookaround or \K keeps capturing.
  std::vector<bool> holds_anchor{false};
  auto anchor = [&] {
    for (int group : open) holds_anchor[static_cast<std::size_t>(group)] = true;
  };
  for (const PatternElement& element : *elements) {
    switch (element.kind) {
      case ElementKind::back_reference:  // these name groups by number
      case ElementKind::call:
        return std::nullopt;
      case ElementKind::anchor:
        anchor();
        break;
      case ElementKind::open:
        switch (element.group) {
          case GroupKind::named:  // numbered otherwise
          case GroupKind::condition:
            return std::nullopt;
          case GroupKind::capture:
            open.push_back(static_cast<int>(holds_anchor.size()));
            holds_anchor.push_back(false);
            opened_at.push_back(element.begin);
            break;
          case GroupKind::look_ahead:
          case GroupKind::negative_look_ahead:
          case GroupKind::look_behind:
          case GroupKind::negative_look_behind:
          case GroupKind::absent:
            anchor();
            open.push_back(0);
            break;
          default:
            open.push_back(0);
            break;
        }
        break;
      case ElementKind::close:
        open.pop_back();
        break;
      default:
        break;
    }
  }
  std::string out;
  out.reserve(source.size() + source.size() / 8);
  std::size_t copied = 0;
  for (std::size_t group = static_cast<std::size_t>(std::max(highest, 0)) + 1; group < opened_at.size();
       ++group) {
    if (holds_anchor[group]) continue;
    out += source.substr(copied, opened_at[group] + 1 - copied);
    out += "?:";
    copied = opened_at[group] + 1;
  }
  if (copied == 0) return std::nullopt;
  out += source.substr(copied);
  return out;
}

}  // namespace sorvel::highlight
