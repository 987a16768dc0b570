#include "highlight/pattern_syntax.hpp"

#include <algorithm>
#include <optional>

#include "highlight/regex_class.hpp"
#include "util/ascii.hpp"
#include "util/text.hpp"

namespace sorvel::highlight {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kOptionLetters = "imxWDSPLa-";

bool is_hex(char c) {
  return ascii_is_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
}
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
// Bytes of the UTF-8 sequence its first byte starts, in a source read_pattern has checked.
std::size_t sequence_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

class Reader {
 public:
  explicit Reader(std::string_view source) : s_(source) {}

  std::expected<PatternElements, NotSupported> run() {
    while (i_ < s_.size()) {
      if (!step()) return std::unexpected(NotSupported{i_});
    }
    if (!open_.empty()) return std::unexpected(NotSupported{s_.size()});
    return std::move(out_);
  }

 private:
  struct Open {
    bool extended_outside;  // the mode to go back to at its end
  };

  char at(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

  bool add(ElementKind kind, std::size_t end, GroupKind group = GroupKind::none) {
    if (end == kNone || end > s_.size()) return false;
    out_.push_back({kind, group, extended_, static_cast<std::uint32_t>(i_), static_cast<std::uint32_t>(end)});
    i_ = end;
    return true;
  }

  bool step() {
    const char c = s_[i_];
    if (extended_ && is_space(c)) return add(ElementKind::space, i_ + 1);
    if (extended_ && c == '#') {
      const std::size_t newline = s_.find('\n', i_);
      return add(ElementKind::comment, newline == kNone ? s_.size() : newline + 1);
    }
    switch (c) {
      case '\\':
        return escape();
      case '[':
        return add(ElementKind::char_class, class_end(s_, i_));
      case '(':
        return open();
      case ')':
        if (open_.empty()) return false;
        extended_ = open_.back().extended_outside;
        open_.pop_back();
        return add(ElementKind::close, i_ + 1);
      case '|':
        return add(ElementKind::bar, i_ + 1);
      case '^':
      case '$':
        return add(ElementKind::anchor, i_ + 1);
      case '.':
        return add(ElementKind::any, i_ + 1);
      case '*':
      case '+':
      case '?':
        return add(ElementKind::repeat, at(i_ + 1) == '?' || at(i_ + 1) == '+' ? i_ + 2 : i_ + 1);
      case '{': {
        const auto end = interval_end();
        if (!end) return false;
        return *end == kNone ? add(ElementKind::character, i_ + 1) : add(ElementKind::repeat, *end);
      }
      default:
        return add(ElementKind::character, i_ + sequence_length(static_cast<unsigned char>(c)));
    }
  }

  // Past an interval at the cursor, "{2}", "{2,}", "{,3}" or "{2,3}" and a lazy "?" after a range;
  // kNone where the "{" is a character. Nothing where a bound is larger than Oniguruma repeats,
  // which it refuses even when no "}" follows.
  std::optional<std::size_t> interval_end() const {
    std::size_t k = i_ + 1;
    const std::size_t low = k;
    if (!skip_bound(k)) return std::nullopt;
    const bool has_low = k > low;
    bool range = false;
    if (at(k) == ',') {
      range = true;
      const std::size_t high = ++k;
      if (!skip_bound(k)) return std::nullopt;
      if (!has_low && k == high) return kNone;
    } else if (!has_low) {
      return kNone;
    }
    if (at(k) != '}') return kNone;
    ++k;
    // "{n}?" repeats "{n}" optionally; after a range, "?" makes it lazy.
    return range && at(k) == '?' ? k + 1 : k;
  }
  // Past the digits at `k`; false where they count more than Oniguruma's largest repeat.
  bool skip_bound(std::size_t& k) const {
    constexpr std::uint32_t kLargestRepeat = 100'000;
    std::uint32_t value = 0;
    for (; ascii_is_digit(at(k)); ++k) value = std::min(kLargestRepeat + 1, value * 10 + (at(k) - '0'));
    return value <= kLargestRepeat;
  }

  // Past the character an escape at `k` (its backslash) names: "\cX", "\C-X", "\M-X", and "\\X"
  // for X itself; kNone where it names none.
  std::size_t named_character_end(std::size_t k) const {
    if (at(k) != '\\' || k + 1 >= s_.size()) return kNone;
    const char e = s_[k + 1];
    if (e == 'c') return control_target_end(k + 2);
    if (e == 'C' || e == 'M') return at(k + 2) == '-' ? control_target_end(k + 3) : kNone;
    return k + 1 + sequence_length(static_cast<unsigned char>(e));
  }
  // Past the character a control or meta escape applies to, at `k`.
  std::size_t control_target_end(std::size_t k) const {
    if (k >= s_.size()) return kNone;
    if (s_[k] == '\\') return named_character_end(k);
    return k + sequence_length(static_cast<unsigned char>(s_[k]));
  }

  // Past the closing `close` from `k` on, names and numbers only; kNone where there is none.
  std::size_t closed_by(std::size_t k, char close) const {
    const std::size_t end = s_.find(close, k);
    return end == kNone ? kNone : end + 1;
  }

  bool escape() {
    if (i_ + 1 >= s_.size()) return false;
    const char e = s_[i_ + 1];
    switch (e) {
      case 'x':
        if (at(i_ + 2) == '{') return add(ElementKind::character, closed_by(i_ + 3, '}'));
        return add(ElementKind::character, hex_end(i_ + 2, 2));
      case 'u':
        return add(ElementKind::character, hex_end(i_ + 2, 4));
      case 'o':
        if (at(i_ + 2) == '{') return add(ElementKind::character, closed_by(i_ + 3, '}'));
        return add(ElementKind::character, i_ + 2);
      case '0': {
        std::size_t k = i_ + 2;
        while (k < i_ + 4 && at(k) >= '0' && at(k) <= '7') ++k;
        return add(ElementKind::character, k);
      }
      case 'k':
      case 'g': {
        const ElementKind kind = e == 'k' ? ElementKind::back_reference : ElementKind::call;
        if (at(i_ + 2) == '<') return add(kind, closed_by(i_ + 3, '>'));
        if (at(i_ + 2) == '\'') return add(kind, closed_by(i_ + 3, '\''));
        return add(ElementKind::character, i_ + 2);
      }
      case 'c':
      case 'C':
      case 'M':
        return add(ElementKind::character, named_character_end(i_));
      case 'p':
      case 'P':
        if (at(i_ + 2) != '{') return false;
        return add(ElementKind::escape, closed_by(i_ + 3, '}'));
      case 'A':
      case 'z':
      case 'Z':
      case 'G':
      case 'b':
      case 'B':
      case 'K':
      case 'y':
      case 'Y':
        return add(ElementKind::anchor, i_ + 2);
      case 'w':
      case 'W':
      case 'd':
      case 'D':
      case 's':
      case 'S':
      case 'h':
      case 'H':
      case 'R':
      case 'X':
      case 'O':
      case 'N':
        return add(ElementKind::escape, i_ + 2);
      default:
        if (e >= '1' && e <= '9') {
          std::size_t k = i_ + 2;
          while (ascii_is_digit(at(k))) ++k;
          return add(ElementKind::back_reference, k);
        }
        return add(ElementKind::character, i_ + 1 + sequence_length(static_cast<unsigned char>(e)));
    }
  }

  std::size_t hex_end(std::size_t k, std::size_t most) const {
    const std::size_t first = k;
    while (k < first + most && is_hex(at(k))) ++k;
    return k;
  }

  bool open() {
    if (at(i_ + 1) == '*') return false;  // callouts
    if (at(i_ + 1) != '?') return enter(GroupKind::capture, i_ + 1, extended_);
    const char kind = at(i_ + 2);
    switch (kind) {
      case '#': {  // a comment, to the first ")" not escaped
        std::size_t end = i_ + 3;
        while (end < s_.size() && s_[end] != ')') end += s_[end] == '\\' ? 2 : 1;
        return end < s_.size() && add(ElementKind::comment, end + 1);
      }
      case ':':
        return enter(GroupKind::plain, i_ + 3, extended_);
      case '=':
        return enter(GroupKind::look_ahead, i_ + 3, extended_);
      case '!':
        return enter(GroupKind::negative_look_ahead, i_ + 3, extended_);
      case '>':
        return enter(GroupKind::atomic, i_ + 3, extended_);
      case '~':
        return enter(GroupKind::absent, i_ + 3, extended_);
      case '(':
        return enter(GroupKind::condition, closed_by(i_ + 3, ')'), extended_);
      case '\'':
        return enter(GroupKind::named, closed_by(i_ + 3, '\''), extended_);
      case '<':
        if (at(i_ + 3) == '=') return enter(GroupKind::look_behind, i_ + 4, extended_);
        if (at(i_ + 3) == '!') return enter(GroupKind::negative_look_behind, i_ + 4, extended_);
        return enter(GroupKind::named, closed_by(i_ + 3, '>'), extended_);
      default:
        return options();
    }
  }

  // "(?imx-imx)" or "(?imx-imx:".
  bool options() {
    std::size_t k = i_ + 2;
    bool on = true;
    bool extended = extended_;
    for (; k < s_.size() && kOptionLetters.contains(s_[k]); ++k) {
      if (s_[k] == '-') on = false;
      if (s_[k] == 'x') extended = on;
    }
    if (at(k) == ':') return enter(GroupKind::options, k + 1, extended);
    if (at(k) != ')' || k == i_ + 2) return false;
    if (!add(ElementKind::options, k + 1)) return false;
    extended_ = extended;  // to the end of the enclosing group
    return true;
  }

  bool enter(GroupKind group, std::size_t body, bool extended_inside) {
    if (body == kNone) return false;
    open_.push_back({extended_});
    if (!add(ElementKind::open, body, group)) return false;
    extended_ = extended_inside;
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool extended_ = false;
  std::vector<Open> open_;
  PatternElements out_;
};

}  // namespace

std::expected<PatternElements, NotSupported> read_pattern(std::string_view source) {
  // Oniguruma steps over ill-formed UTF-8 by its own table, which the passes would have to mirror
  // byte for byte; grammars are JSON, so their patterns never hold any.
  if (const std::size_t valid = valid_utf8_prefix_length(source); valid < source.size())
    return std::unexpected(NotSupported{valid});
  return Reader(source).run();
}

bool switches_on(const PatternElement& element, std::string_view source, char option) {
  if (element.kind != ElementKind::options && element.group != GroupKind::options) return false;
  for (const char c : element.text(source).substr(2)) {
    if (c == '-' || c == ':' || c == ')') return false;
    if (c == option) return true;
  }
  return false;
}

}  // namespace sorvel::highlight
