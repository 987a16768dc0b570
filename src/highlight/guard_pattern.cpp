#include "highlight/guard_pattern.hpp"

#include <algorithm>

#include "highlight/pattern_syntax.hpp"

namespace sorvel::highlight {
namespace {

// Rewrites a source element by element. Only groups in a positive context change; a negative
// lookaround or a lookbehind is copied as written, which keeps every match of the source a match
// of the guard: widening what a negated part matches would narrow the whole.
class GuardWriter {
 public:
  GuardWriter(std::string_view source, const PatternElements& elements) : s_(source), e_(elements) {}

  std::optional<std::string> run() {
    std::string out = alternation();
    if (refused_ || i_ != e_.size() || !widened_) return std::nullopt;
    return out;
  }

 private:
  struct Piece {
    std::string text;
    bool group = false;  // a group whose repeats may become "any text"
  };

  bool at(ElementKind kind) const { return i_ < e_.size() && e_[i_].is(kind); }
  std::string_view text(std::size_t first, std::size_t last) const {
    return s_.substr(e_[first].begin, e_[last - 1].end - e_[first].begin);
  }
  std::string refuse() {
    refused_ = true;
    i_ = e_.size();
    return {};
  }

  std::string alternation() {
    std::string out = sequence();
    while (at(ElementKind::bar)) {
      ++i_;
      out += '|';
      out += sequence();
    }
    return out;
  }

  std::string sequence() {
    std::string out;
    while (i_ < e_.size() && !at(ElementKind::bar) && !at(ElementKind::close)) {
      Piece piece = atom();
      std::string repeats;
      bool unbounded = false;
      while (at(ElementKind::repeat)) repeat(repeats, unbounded);
      if (piece.group && unbounded) {
        // Any number of repeats of a group matches only text that "any text" matches too. Not
        // ".*" with dots matching line breaks: Oniguruma lets a pattern that starts with it match
        // only at the start of a line, lookaheads before it or not.
        out += "[\\s\\S]*";
        widened_ = true;
      } else {
        out += piece.text + repeats;
      }
    }
    return out;
  }

  // The repeat at the cursor, appended to `out` without possessiveness.
  void repeat(std::string& out, bool& unbounded) {
    std::string_view written = e_[i_++].text(s_);
    if (written.front() == '{') {
      const std::size_t comma = written.find(',');
      unbounded = unbounded || (comma != std::string_view::npos && written[comma + 1] == '}');
      out += written;
      return;
    }
    unbounded = unbounded || written.front() != '?';
    // Possessive: backtracking into it finds every match it finds, and more.
    if (written.ends_with('+') && written.size() == 2) written.remove_suffix(1);
    out += written;
  }

  // A back-reference matches the text its group matched, which in the guard may be other text. A
  // call runs its group again wherever it is made, and a group widened to any text makes every
  // call one more place to backtrack into: searches run out of steps.
  Piece atom() {
    const PatternElement& element = e_[i_];
    switch (element.kind) {
      case ElementKind::open:
        return group();
      case ElementKind::back_reference:
      case ElementKind::call:
        return {refuse()};
      default:
        ++i_;
        return {std::string(element.text(s_))};
    }
  }

  // The group opened at the cursor, as written, through its closing parenthesis.
  std::string copy_group() {
    const std::size_t first = i_;
    for (int depth = 0; i_ < e_.size(); ++i_) {
      if (e_[i_].is(ElementKind::back_reference) || e_[i_].is(ElementKind::call)) return refuse();
      if (e_[i_].is(ElementKind::open)) ++depth;
      if (e_[i_].is(ElementKind::close) && --depth == 0) return std::string(text(first, ++i_));
    }
    return refuse();
  }

  std::string enclosed(std::string_view open) {
    ++i_;
    std::string out(open);
    out += alternation();
    if (!at(ElementKind::close)) return refuse();
    ++i_;
    return out + ')';
  }

  // Groups keep their kind: Oniguruma refuses to repeat a non-capturing group that may match only
  // an anchor ("(?:a|^)?"), but not a capturing one. An atomic group becomes a capturing one.
  Piece group() {
    const PatternElement& open = e_[i_];
    switch (open.group) {
      case GroupKind::capture:
      case GroupKind::atomic:
        return {enclosed("("), true};
      case GroupKind::plain:
      case GroupKind::named:
      case GroupKind::options:
        return {enclosed(open.text(s_)), true};
      case GroupKind::look_ahead:
        return {enclosed("(?=")};
      case GroupKind::negative_look_ahead:
      case GroupKind::look_behind:
      case GroupKind::negative_look_behind:
      case GroupKind::absent:
        return {copy_group()};
      default:  // conditions
        return {refuse()};
    }
  }

  std::string_view s_;
  const PatternElements& e_;
  std::size_t i_ = 0;
  bool widened_ = false;
  bool refused_ = false;
};

}  // namespace

std::optional<std::string> guard_pattern(std::string_view source) {
  const auto elements = read_pattern(source);
  // Extended mode, where spaces and "#" read otherwise, is left alone.
  if (!elements || std::ranges::any_of(*elements, &PatternElement::extended)) return std::nullopt;
  return GuardWriter(source, *elements).run();
}

}  // namespace sorvel::highlight
