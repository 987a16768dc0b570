#include "highlight/lowered_pattern.hpp"

#include "util/ascii.hpp"

#include <algorithm>
#include <vector>

namespace sorvel::highlight {
namespace {

class Unlowerable {};

// Letter escapes that mean the same on lower-cased text: classes closed under case, assertions,
// control characters. In a class only the classes and control characters are escapes; "\A" there
// is the letter A.
bool case_blind_escape(char e, bool in_class) {
  return std::string_view(in_class ? "wWdDsShHntrfvaeb" : "bBAzZGwWdDsShHntrfvaeKRXNOyY").find(e) !=
         std::string_view::npos;
}

class Lowerer {
 public:
  explicit Lowerer(std::string_view source) : s_(source) {}

  std::string run() {
    while (i_ < s_.size()) step();
    close_option_groups();
    if (!groups_.empty() || !folds_somewhere_) throw Unlowerable{};
    return out_;
  }

 private:
  void step() {
    const char c = s_[i_];
    if (static_cast<unsigned char>(c) >= 0x80) throw Unlowerable{};  // ASCII patterns only
    if (c == '\\') return escape(false);
    if (c == '[') return character_class();
    if (c == '(') return open_group();
    if (c == ')') {
      close_option_groups();
      if (groups_.empty()) throw Unlowerable{};
      fold_ = groups_.back().fold;
      groups_.pop_back();
    }
    if (ascii_is_letter(c)) {
      if (!fold_) throw Unlowerable{};
      out_ += ascii_lower(c);
    } else {
      out_ += c;
    }
    ++i_;
  }

  void escape(bool in_class) {
    if (i_ + 1 >= s_.size()) throw Unlowerable{};
    const char e = s_[i_ + 1];
    if (ascii_is_letter(e) && !case_blind_escape(e, in_class) && (in_class || (e != 'k' && e != 'g')))
      throw Unlowerable{};
    if (static_cast<unsigned char>(e) >= 0x80) throw Unlowerable{};
    // "\1" to "\9" refer back, and compare folded text either way; longer numbers may be octal
    // codes of capitals.
    const bool number = ascii_is_digit(e);
    if (number && (e == '0' || in_class || (i_ + 2 < s_.size() && ascii_is_digit(s_[i_ + 2]))))
      throw Unlowerable{};
    out_.append(s_.substr(i_, 2));
    i_ += 2;
    if (e == 'k' || e == 'g') copy_name();
  }

  // A group name after "\k", "\g", "(?<" or "(?'": kept as written, on both sides.
  void copy_name() {
    if (i_ >= s_.size() || (s_[i_] != '<' && s_[i_] != '\'')) throw Unlowerable{};
    const char close = s_[i_] == '<' ? '>' : '\'';
    const std::size_t end = s_.find(close, i_ + 1);
    if (end == std::string_view::npos) throw Unlowerable{};
    out_.append(s_.substr(i_, end + 1 - i_));
    i_ = end + 1;
  }

  // Kept as written when it holds no capital, named or within a range such as "<-\[": on
  // lower-cased text it then matches, folded or not, exactly what the folded class matched on
  // the text. Its letters must be folded.
  void character_class() {
    int depth = 0;
    int last = -1;  // the character just named, which a "-" may make the start of a range
    do {
      const char c = s_[i_];
      if (c == '-' && last >= 0) check_range(last);
      last = -1;
      if (c == '\\') {
        if (i_ + 1 < s_.size() && !ascii_is_letter(s_[i_ + 1]) && !ascii_is_digit(s_[i_ + 1])) last = s_[i_ + 1];
        escape(true);
        continue;
      }
      if (c == '[') {
        if (depth++ > 0 && s_.substr(i_, 2) == "[:") {  // a POSIX bracket, by name
          const std::size_t end = s_.find(":]", i_);
          if (end == std::string_view::npos) throw Unlowerable{};
          const std::string_view name = s_.substr(i_, end + 2 - i_);
          if (name.find("upper") != std::string_view::npos || name.find("lower") != std::string_view::npos)
            throw Unlowerable{};
          // Names are lower-case words; Oniguruma reads "[:C]:]" as a class holding "C" and ":".
          const std::string_view word =
              name.substr(name[2] == '^' ? 3 : 2, name.size() - (name[2] == '^' ? 5 : 4));
          if (word.empty() || !std::ranges::all_of(word, [](char c) { return c >= 'a' && c <= 'z'; }))
            throw Unlowerable{};
          out_.append(name);
          i_ = end + 2;
          --depth;
          continue;
        }
        out_ += c;
        ++i_;
        if (i_ < s_.size() && s_[i_] == '^') out_ += s_[i_++];
        if (i_ < s_.size() && s_[i_] == ']') out_ += s_[i_++];
        continue;
      }
      if (c == ']') --depth;
      if (ascii_is_upper(c) || (ascii_is_letter(c) && !fold_)) throw Unlowerable{};
      if (static_cast<unsigned char>(c) >= 0x80) throw Unlowerable{};
      if (c != ']') last = c;
      out_ += c;
      ++i_;
    } while (depth > 0 && i_ < s_.size());
    if (depth > 0) throw Unlowerable{};
  }

  // At a "-" after the character `from`: a range reaching across capitals matches them, which
  // lower-cased text no longer holds. An end the reader cannot tell proves nothing.
  void check_range(int from) const {
    if (i_ + 1 >= s_.size() || s_[i_ + 1] == ']') return;  // a "-" at the end is itself
    int to = s_[i_ + 1];
    if (to == '\\') {
      to = i_ + 2 < s_.size() ? s_[i_ + 2] : -1;
      if (to < 0 || ascii_is_letter(static_cast<char>(to)) || ascii_is_digit(static_cast<char>(to)))
        throw Unlowerable{};
    }
    if (from <= 'Z' && to >= 'A') throw Unlowerable{};
  }

  // The groups that stand for "(?i)" in the enclosing group end with it.
  void close_option_groups() {
    while (!groups_.empty() && groups_.back().for_options) {
      out_ += ')';
      fold_ = groups_.back().fold;
      groups_.pop_back();
    }
  }

  void open_group() {
    groups_.push_back({fold_, false});
    if (s_.substr(i_, 2) != "(?") {
      out_ += '(';
      ++i_;
      return;
    }
    const char kind = i_ + 2 < s_.size() ? s_[i_ + 2] : '\0';
    if (kind == ':' || kind == '=' || kind == '!' || kind == '>' || kind == '~') {
      out_.append(s_.substr(i_, 3));
      i_ += 3;
      return;
    }
    if (kind == '<' && i_ + 3 < s_.size() && (s_[i_ + 3] == '=' || s_[i_ + 3] == '!')) {
      out_.append(s_.substr(i_, 4));
      i_ += 4;
      return;
    }
    if (kind == '<' || kind == '\'') {
      out_ += "(?";
      i_ += 2;
      copy_name();
      return;
    }
    if (kind == '#') {
      // A comment, up to a ")" that is not escaped, kept as written: a quantifier after it reads
      // differently from one right after the atom ("a*(?#)?" is not "a*?").
      const std::size_t start = i_;
      for (i_ += 3; i_ < s_.size() && s_[i_] != ')'; ++i_)
        if (s_[i_] == '\\') ++i_;
      if (i_ >= s_.size()) throw Unlowerable{};
      out_.append(s_.substr(start, ++i_ - start));
      groups_.pop_back();
      return;
    }
    options();
  }

  // "(?i)" and "(?i:" lose their "i"; any other option stays, "x" and switching off aside. What
  // follows "(?i)" up to the end of its group becomes a group of its own, as Oniguruma reads it:
  // "a(?i)b|c" is "a(?i:b|c)".
  void options() {
    std::size_t j = i_ + 2;
    std::string kept;
    bool folds = false;
    for (; j < s_.size() && s_[j] != ')' && s_[j] != ':'; ++j) {
      if (s_[j] == 'i')
        folds = true;
      else if (s_[j] == 'm' || s_[j] == 'W' || s_[j] == 'D' || s_[j] == 'S' || s_[j] == 'P' || s_[j] == 'a')
        kept += s_[j];
      else
        throw Unlowerable{};
    }
    if (j >= s_.size()) throw Unlowerable{};
    groups_.back().for_options = s_[j] == ')';
    out_ += "(?" + kept + ":";
    fold_ = fold_ || folds;
    folds_somewhere_ = folds_somewhere_ || folds;
    i_ = j + 1;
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
  try {
    return Lowerer(source).run();
  } catch (const Unlowerable&) {
    return std::nullopt;
  }
}

void lower_ascii(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = ascii_lower(text[i]);
}

}  // namespace sorvel::highlight
