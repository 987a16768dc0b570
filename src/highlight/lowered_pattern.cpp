#include "highlight/lowered_pattern.hpp"

#include <algorithm>
#include <vector>

#include "highlight/pattern_syntax.hpp"
#include "util/ascii.hpp"

namespace sorvel::highlight {
namespace {

// Letter escapes that mean the same on lower-cased text: classes closed under case, assertions,
// control characters. In a class only the classes and control characters are escapes; "\A" there
// is the letter A.
bool case_blind_escape(char e, bool in_class) {
  return std::string_view(in_class ? "wWdDsShHntrfvaeb" : "bBAzZGwWdDsShHntrfvaeKRXNOyY").find(e) !=
         std::string_view::npos;
}

bool beyond_ascii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// The source rewritten element by element; a class is read inside its element.
class Lowerer {
 public:
  explicit Lowerer(std::string_view source) : s_(source) {}

  std::string run(const PatternElements& elements) {
    for (const PatternElement& element : elements) lower(element);
    close_option_groups();
    if (!folds_somewhere_) refuse();
    return out_;
  }

 private:
  [[noreturn]] void refuse() const { throw NotSupported{i_}; }

  void lower(const PatternElement& element) {
    i_ = element.begin;
    const std::string_view text = element.text(s_);
    switch (element.kind) {
      case ElementKind::character:
      case ElementKind::escape:
      case ElementKind::anchor:
      case ElementKind::back_reference:
      case ElementKind::call:
        if (text[0] == '\\') return escape(element);
        if (beyond_ascii(text[0])) refuse();  // ASCII patterns only
        if (ascii_is_letter(text[0]) && !fold_) refuse();
        out_ += ascii_lower(text[0]);
        return;
      case ElementKind::char_class:
        return character_class(element.end);
      case ElementKind::open:
        return open_group(element);
      case ElementKind::close:
        close_option_groups();
        fold_ = groups_.back().fold;
        groups_.pop_back();
        out_ += ')';
        return;
      case ElementKind::options:
        groups_.push_back({fold_, true});
        return options(text);
      case ElementKind::any:
      case ElementKind::repeat:
      case ElementKind::bar:
      case ElementKind::comment:  // kept as written: a quantifier after it reads differently from
                                  // one right after the atom ("a*(?#)?" is not "a*?")
        out_ += text;
        return;
      case ElementKind::space:  // extended syntax
        refuse();
    }
  }

  // An escape outside a class, as written: "\1" to "\9" refer back, and compare folded text
  // either way; longer numbers may be octal codes of capitals. A group's name after "\k" or
  // "\g" is kept as written on both sides.
  void escape(const PatternElement& element) {
    const std::string_view text = element.text(s_);
    const char e = text.size() > 1 ? text[1] : '\0';
    if (beyond_ascii(e)) refuse();
    const bool named = element.kind == ElementKind::back_reference || element.kind == ElementKind::call;
    if (ascii_is_letter(e) && !case_blind_escape(e, false) && !(named && (e == 'k' || e == 'g'))) refuse();
    if (ascii_is_digit(e) && (e == '0' || text.size() > 2)) refuse();
    out_ += text;
  }

  // An escape inside a class, at the cursor, read past.
  void class_escape() {
    if (i_ + 1 >= s_.size()) refuse();
    const char e = s_[i_ + 1];
    if (beyond_ascii(e) || ascii_is_digit(e) || (ascii_is_letter(e) && !case_blind_escape(e, true))) refuse();
    out_.append(s_.substr(i_, 2));
    i_ += 2;
  }

  // Kept as written when it holds no capital, named or within a range such as "<-\[": on
  // lower-cased text it then matches, folded or not, exactly what the folded class matched on
  // the text. Its letters must be folded. The class ends at `end`.
  void character_class(std::size_t end) {
    int depth = 0;
    int last = -1;  // the character just named, which a "-" may make the start of a range
    do {
      const char c = s_[i_];
      if (c == '-' && last >= 0) check_range(last);
      last = -1;
      if (c == '\\') {
        if (i_ + 1 < s_.size() && !ascii_is_letter(s_[i_ + 1]) && !ascii_is_digit(s_[i_ + 1]))
          last = s_[i_ + 1];
        class_escape();
        continue;
      }
      if (c == '[') {
        if (depth++ > 0 && s_.substr(i_, 2) == "[:") {  // a POSIX bracket, by name
          const std::size_t close = s_.find(":]", i_);
          if (close == std::string_view::npos || close + 2 > end) refuse();
          const std::string_view name = s_.substr(i_, close + 2 - i_);
          if (name.find("upper") != std::string_view::npos || name.find("lower") != std::string_view::npos)
            refuse();
          // Names are lower-case words; Oniguruma reads "[:C]:]" as a class holding "C" and ":".
          const std::string_view word =
              name.substr(name[2] == '^' ? 3 : 2, name.size() - (name[2] == '^' ? 5 : 4));
          if (word.empty() || !std::ranges::all_of(word, [](char w) { return w >= 'a' && w <= 'z'; }))
            refuse();
          out_.append(name);
          i_ = close + 2;
          --depth;
          continue;
        }
        out_ += c;
        ++i_;
        if (i_ < end && s_[i_] == '^') out_ += s_[i_++];
        if (i_ < end && s_[i_] == ']') out_ += s_[i_++];
        continue;
      }
      if (c == ']') --depth;
      if (ascii_is_upper(c) || (ascii_is_letter(c) && !fold_) || beyond_ascii(c)) refuse();
      if (c != ']') last = c;
      out_ += c;
      ++i_;
    } while (depth > 0 && i_ < end);
    if (depth > 0 || i_ != end) refuse();
  }

  // At a "-" after the character `from`: a range reaching across capitals matches them, which
  // lower-cased text no longer holds. An end the reader cannot tell proves nothing.
  void check_range(int from) const {
    if (i_ + 1 >= s_.size() || s_[i_ + 1] == ']') return;  // a "-" at the end is itself
    int to = s_[i_ + 1];
    if (to == '\\') {
      to = i_ + 2 < s_.size() ? s_[i_ + 2] : -1;
      if (to < 0 || ascii_is_letter(static_cast<char>(to)) || ascii_is_digit(static_cast<char>(to))) refuse();
    }
    if (from <= 'Z' && to >= 'A') refuse();
  }

  // The groups that stand for "(?i)" in the enclosing group end with it.
  void close_option_groups() {
    while (!groups_.empty() && groups_.back().for_options) {
      out_ += ')';
      fold_ = groups_.back().fold;
      groups_.pop_back();
    }
  }

  // Kept as written, names and all, but for options.
  void open_group(const PatternElement& element) {
    groups_.push_back({fold_, false});
    switch (element.group) {
      case GroupKind::options:
        return options(element.text(s_));
      case GroupKind::condition:
        refuse();
      default:
        out_ += element.text(s_);
    }
  }

  // "(?i)" and "(?i:" lose their "i"; any other option stays, "x" and switching off aside. What
  // follows "(?i)" up to the end of its group becomes a group of its own, as Oniguruma reads it:
  // "a(?i)b|c" is "a(?i:b|c)".
  void options(std::string_view text) {
    std::string kept;
    bool folds = false;
    for (const char c : text.substr(2, text.size() - 3)) {
      if (c == 'i')
        folds = true;
      else if (c == 'm' || c == 'W' || c == 'D' || c == 'S' || c == 'P' || c == 'a')
        kept += c;
      else
        refuse();
    }
    out_ += "(?" + kept + ":";
    fold_ = fold_ || folds;
    folds_somewhere_ = folds_somewhere_ || folds;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::string out_;
  bool fold_ = false;
  bool folds_somewhere_ = false;
  struct Group {
    bool fold;         // the folding in force where it began
    bool for_options;  // opened for "(?i)", closing with the enclosing group
  };
  std::vector<Group> groups_;
};

}  // namespace

std::optional<std::string> lowered_pattern(std::string_view source) {
  const auto elements = read_pattern(source);
  if (!elements) return std::nullopt;
  try {
    return Lowerer(source).run(*elements);
  } catch (const NotSupported&) {
    return std::nullopt;
  }
}

void lower_ascii(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = ascii_lower(text[i]);
}

}  // namespace sorvel::highlight
