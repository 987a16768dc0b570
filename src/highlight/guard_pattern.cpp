#include "highlight/guard_pattern.hpp"

#include <cstring>
#include <utility>

#include "highlight/regex_class.hpp"
#include "util/ascii.hpp"

namespace sorvel::highlight {
namespace {

class Unguardable {};  // syntax the rewrite does not read: no guard

// Rewrites a source piece by piece. Only groups in a positive context change; a negative
// lookaround or a lookbehind is copied as written, which keeps every match of the source a match
// of the guard: widening what a negated part matches would narrow the whole.
class GuardWriter {
 public:
  explicit GuardWriter(std::string_view source) : s_(source) {}

  std::string run() {
    std::string out = alternation();
    if (i_ != s_.size() || !widened_) throw Unguardable{};
    return out;
  }

 private:
  struct Piece {
    std::string text;
    bool group = false;  // a group whose repeats may become "any text"
  };

  char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

  std::string alternation() {
    std::string out = sequence();
    while (peek() == '|') {
      ++i_;
      out += '|';
      out += sequence();
    }
    return out;
  }

  std::string sequence() {
    std::string out;
    while (i_ < s_.size() && peek() != '|' && peek() != ')') {
      Piece piece = atom();
      std::string quantifiers;
      bool unbounded = false;
      while (quantifier(quantifiers, unbounded)) {
      }
      if (piece.group && unbounded) {
        // Any number of repeats of a group matches only text that "any text" matches too. Not
        // ".*" with dots matching line breaks: Oniguruma lets a pattern that starts with it match
        // only at the start of a line, lookaheads before it or not.
        out += "[\\s\\S]*";
        widened_ = true;
      } else {
        out += piece.text + quantifiers;
      }
    }
    return out;
  }

  // One quantifier at the cursor, appended to `out` without possessiveness; false when none.
  bool quantifier(std::string& out, bool& unbounded) {
    const char c = peek();
    if (c == '*' || c == '+' || c == '?') {
      ++i_;
      out += c;
      unbounded = unbounded || c != '?';
      if (peek() == '?') {
        out += '?';  // lazy
        ++i_;
      } else if (peek() == '+') {
        ++i_;  // possessive: backtracking into it finds every match it finds, and more
      }
      return true;
    }
    if (c != '{') return false;
    std::size_t j = i_ + 1;
    const std::size_t digits_start = j;
    while (j < s_.size() && ascii_is_digit(s_[j])) ++j;
    const bool low = j > digits_start;
    bool high = false, comma = false;
    if (j < s_.size() && s_[j] == ',') {
      comma = true;
      const std::size_t high_start = ++j;
      while (j < s_.size() && ascii_is_digit(s_[j])) ++j;
      high = j > high_start;
    }
    if (j >= s_.size() || s_[j] != '}' || (!low && !high)) return false;  // a plain "{"
    out.append(s_.substr(i_, j + 1 - i_));
    i_ = j + 1;
    unbounded = unbounded || (comma && !high);
    if (peek() == '?') {
      out += '?';
      ++i_;
    }
    return true;
  }

  Piece atom() {
    const char c = peek();
    if (c == '(') return group();
    if (c == '[') return {copy_class()};
    if (c == '\\') return {escape()};
    ++i_;
    return {std::string(1, c)};
  }

  std::string escape() {
    const std::size_t start = i_;
    skip_escape();
    return std::string(s_.substr(start, i_ - start));
  }

  // Past the escape at the cursor. A back-reference matches the text its group matched, which in
  // the guard may be other text. A call runs its group again wherever it is made, and a group
  // widened to any text makes every call one more place to backtrack into: searches run out of
  // steps. Control and meta escapes take characters after them that the rewrite would read on its
  // own.
  void skip_escape() {
    if (i_ + 1 >= s_.size()) throw Unguardable{};
    const char e = s_[i_ + 1];
    if ((e >= '1' && e <= '9') || std::strchr("kgcCM", e) != nullptr) throw Unguardable{};
    i_ += 2;
    if ((e == 'p' || e == 'P' || e == 'x' || e == 'o') && peek() == '{') skip_past('}');
  }

  void skip_past(char c) {
    const std::size_t at = s_.find(c, i_);
    if (at == std::string_view::npos) throw Unguardable{};
    i_ = at + 1;
  }

  // A class as written.
  std::string copy_class() {
    const std::size_t end = class_end(s_, i_);
    if (end == std::string_view::npos) throw Unguardable{};
    const std::size_t start = std::exchange(i_, end);
    return std::string(s_.substr(start, end - start));
  }

  // A group as written, through its closing parenthesis.
  std::string copy_group() {
    const std::size_t start = i_;
    int depth = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\\') {
        skip_escape();
      } else if (c == '[') {
        copy_class();
      } else {
        ++i_;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return std::string(s_.substr(start, i_ - start));
      }
    }
    throw Unguardable{};
  }

  std::string enclosed(std::string_view open) {
    std::string out(open);
    out += alternation();
    if (peek() != ')') throw Unguardable{};
    ++i_;
    return out + ')';
  }

  // Groups keep their kind: Oniguruma refuses to repeat a non-capturing group that may match only
  // an anchor ("(?:a|^)?"), but not a capturing one. An atomic group becomes a capturing one.
  Piece group() {
    if (peek(1) != '?') {
      ++i_;
      return {enclosed("("), true};
    }
    const char kind = peek(2);
    if (kind == ':' || kind == '>') {
      i_ += 3;
      return {enclosed(kind == ':' ? "(?:" : "("), true};
    }
    if (kind == '=') {
      i_ += 3;
      return {enclosed("(?=")};
    }
    if (kind == '!' || kind == '~') return {copy_group()};
    if (kind == '<' && (peek(3) == '=' || peek(3) == '!')) return {copy_group()};
    if (kind == '<' || kind == '\'') {  // a named group
      const std::size_t start = i_;
      i_ += 3;
      skip_past(kind == '<' ? '>' : '\'');
      return {enclosed(s_.substr(start, i_ - start)), true};
    }
    // Options, for the rest of the enclosing group or for a group of their own. Extended mode,
    // where spaces and "#" read otherwise, is only read switched off.
    std::size_t j = i_ + 2;
    bool off = false;
    for (; j < s_.size() && std::strchr("imxWDSPa-", s_[j]) != nullptr && s_[j] != '\0'; ++j) {
      off = off || s_[j] == '-';
      if (s_[j] == 'x' && !off) throw Unguardable{};
    }
    if (j >= s_.size() || j == i_ + 2 || (s_[j] != ')' && s_[j] != ':')) throw Unguardable{};
    const std::string options(s_.substr(i_, j + 1 - i_));
    i_ = j + 1;
    if (s_[j] == ')') return {options};
    return {enclosed(options), true};
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool widened_ = false;
};

}  // namespace

std::optional<std::string> guard_pattern(std::string_view source) {
  try {
    return GuardWriter(source).run();
  } catch (const Unguardable&) {
    return std::nullopt;
  }
}

}  // namespace sorvel::highlight
