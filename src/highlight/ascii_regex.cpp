#include "highlight/ascii_regex.hpp"

#include <algorithm>
#include <cstring>

#include "highlight/ascii_regex_program.hpp"

namespace sorvel::highlight {
namespace {

using namespace ascii_regex;

// Beyond these a search is left to Oniguruma: no plain pattern needs as many, and they bound the
// time and the stack a pathological one takes.
constexpr long kMostSteps = 1'000'000;
constexpr int kMostDepth = 4000;
// Captures a look-ahead or an atomic group may hold, to put back when backtracking past it.
constexpr int kMostSavedGroups = 8;
// A search that has taken more steps than these per character of its text starts to remember
// where nodes failed, within this many bits.
constexpr long kStepsBeforeMemo = 8;
constexpr std::size_t kMostMemoBits = std::size_t{1} << 23;

// A few values per search, on the stack unless there are many.
template <typename T, std::size_t kSmall>
class Scratch {
 public:
  Scratch(std::size_t size, T value) {
    if (size > kSmall) {
      large_.assign(size, value);
      data_ = large_.data();
    } else {
      std::fill(small_, small_ + size, value);
    }
  }
  Scratch(const Scratch&) = delete;  // `data_` may point into itself
  Scratch& operator=(const Scratch&) = delete;
  T* data() { return data_; }

 private:
  T small_[kSmall];
  std::vector<T> large_;
  T* data_ = small_;
};

}  // namespace

// One search: the text, the captures and repeat counts so far, and the steps taken.
struct AsciiRegex::Run {
  using Kind = Node::Kind;

  // An entry into a repeat: the iterations done. A call may enter a repeat again before it ends.
  struct Level {
    int done;
    Level* outer;
  };
  // An entry into a group of a program with calls: where it started, and the node a called entry
  // returns to.
  struct Entry {
    int start;
    int return_to;  // -1: not called
    Entry* outer;
  };

  const AsciiRegex& regex;
  const unsigned char* s;
  int length;
  int search_start;
  ScanAnchors anchors;
  int* captures;    // start and end of each group, -1 where unset
  Level** levels;   // of each repeat, the innermost entry
  Entry** entries;  // of each group, the innermost entry, in a program with calls
  long steps = 0;
  int depth = 0;
  int accept_at = 0;    // where the body of a look-ahead or atomic group ended
  int behind_end = -1;  // where the body of the current look-behind must end
  int match_end = 0;
  bool gave_up = false;
  // Where a node failed: bit `n * (length + 1) + p`. Whether a node matches on from a position
  // depends on nothing else where the program counts no repeats, calls nothing and the node is
  // outside a look-behind, whose body must end where the look-behind stands. A search that keeps
  // trying the same nodes at the same places, as a look-ahead scanning to the end of the line
  // from every start, then takes each once.
  std::vector<std::uint64_t> failed;

  bool failed_before(int n, int p) const {
    if (failed.empty() || behind_end >= 0) return false;
    const std::size_t bit = static_cast<std::size_t>(n) * static_cast<std::size_t>(length + 1) + p;
    return (failed[bit >> 6] >> (bit & 63)) & 1;
  }
  void remember_failure(int n, int p) {
    if (behind_end >= 0 || !regex.memoizable_) return;
    if (failed.empty()) {
      const std::size_t bits = regex.nodes_.size() * static_cast<std::size_t>(length + 1);
      if (steps < kStepsBeforeMemo * (length + 1) || bits > kMostMemoBits) return;
      failed.assign((bits + 63) / 64, 0);
    }
    const std::size_t bit = static_cast<std::size_t>(n) * static_cast<std::size_t>(length + 1) + p;
    failed[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }

  const Node& node(int n) const { return regex.nodes_[static_cast<std::size_t>(n)]; }
  const CharSet& set(int index) const { return regex.sets_[static_cast<std::size_t>(index)]; }
  int at(int p) const { return p < length ? s[p] : kEnd; }
  bool may_match(int n, int p) const {
    const int first = node(n).first;
    return first < 0 || has(set(first), at(p));
  }

  bool holds(Assertion assertion, int p) const {
    switch (assertion) {
      case Assertion::line_start:
        return p == 0 || (p < length && s[p - 1] == '\n');
      case Assertion::line_end:
        return p == length || s[p] == '\n';
      case Assertion::text_start:
        return p == 0 && anchors.text_start;
      case Assertion::text_end:
        return p == length;
      case Assertion::text_end_or_newline:
        return p == length || (p == length - 1 && s[p] == '\n');
      case Assertion::search_start:
        return p == search_start && anchors.search_start;
      case Assertion::word_boundary:
      case Assertion::not_word_boundary: {
        const bool boundary = (p > 0 && is_word(s[p - 1])) != (p < length && is_word(s[p]));
        return boundary == (assertion == Assertion::word_boundary);
      }
    }
    return false;
  }

  struct Saved {
    int values[kMostSavedGroups * 2];
  };
  // Saves the captures the node holds; false when they are too many to.
  bool save(const Node::Held& holder, Saved& saved) const {
    const int count = (holder.end_group - holder.first_group) * 2;
    if (count > kMostSavedGroups * 2) return false;
    std::memcpy(saved.values, captures + holder.first_group * 2,
                sizeof(int) * static_cast<std::size_t>(count));
    return true;
  }
  void restore(const Node::Held& holder, const Saved& saved) {
    std::memcpy(captures + holder.first_group * 2, saved.values,
                sizeof(int) * static_cast<std::size_t>((holder.end_group - holder.first_group) * 2));
  }

  bool give_up() {
    gave_up = true;
    return false;
  }

  bool match(int n, int p) {
    if (failed_before(n, p)) return false;
    if (++depth > kMostDepth) return give_up();
    const bool found = match_here(n, p);
    --depth;
    if (!found && !gave_up) remember_failure(n, p);
    return found;
  }

  // Whether the pattern matches on from node `n` at `p`. Nodes that do not branch are followed in
  // a loop; a branch recurses, and puts back what it changed when it fails.
  bool match_here(int n, int p) {
    for (;;) {
      if (++steps > kMostSteps || gave_up) return give_up();
      const Node& here = node(n);
      switch (here.kind) {
        case Kind::empty:
          break;
        case Kind::chars:
          if (p >= length || !has(set(here.chars.set), s[p])) return false;
          ++p;
          break;
        case Kind::literal:
          if (length - p < here.literal.length ||
              std::memcmp(s + p, regex.literals_.data() + here.literal.text,
                          static_cast<std::size_t>(here.literal.length)) != 0)
            return false;
          p += here.literal.length;
          break;
        case Kind::folded_literal: {
          const Node::Literal& literal = here.literal;
          if (length - p < literal.length) return false;
          const char* text = regex.literals_.data() + literal.text;
          for (int i = 0; i < literal.length; ++i)
            if (ascii_lower(static_cast<char>(s[p + i])) != text[i]) return false;
          p += literal.length;
          break;
        }
        case Kind::char_repeat: {
          const Node::CharRepeat& repeat = here.char_repeat;
          const CharSet& members = set(repeat.set);
          const int most = std::min(length - p, repeat.most);
          int k = 0;
          while (k < most && has(members, s[p + k])) ++k;
          if (k < repeat.least) return false;
          if (repeat.mode == Mode::possessive) {
            p += k;
          } else if (repeat.mode == Mode::greedy) {
            for (int i = k; i > repeat.least; --i)
              if (may_match(here.next, p + i) && match(here.next, p + i)) return true;
            if (gave_up) return false;
            p += repeat.least;
          } else {
            for (int i = repeat.least; i < k; ++i)
              if (may_match(here.next, p + i) && match(here.next, p + i)) return true;
            if (gave_up) return false;
            p += k;
          }
          break;
        }
        case Kind::open:
        case Kind::close: {
          int& mark = captures[here.group.number * 2 + (here.kind == Kind::close ? 1 : 0)];
          const int old = mark;
          mark = p;
          if (match(here.next, p)) return true;
          mark = old;
          return false;
        }
        case Kind::alternation: {
          const int* branch = regex.branches_.data() + here.alternation.branches;
          const int* last = branch + here.alternation.count - 1;
          for (; branch != last; ++branch) {
            if (may_match(*branch, p) && match(*branch, p)) return true;
            if (gave_up) return false;
          }
          n = *last;
          continue;
        }
        case Kind::repeat: {
          Level level{0, levels[here.repeat.number]};
          levels[here.repeat.number] = &level;
          if (iterate(here, level, p)) return true;
          levels[here.repeat.number] = level.outer;
          return false;
        }
        case Kind::repeat_tail: {
          const Node& repeat = node(here.repeat_tail.repeat);
          Level& level = *levels[repeat.repeat.number];
          ++level.done;
          if (iterate(repeat, level, p)) return true;
          --level.done;
          return false;
        }
        case Kind::open_called: {
          Entry entry{p, -1, entries[here.group.number]};
          return enter(here.group.number, entry, here.next, p);
        }
        case Kind::call: {
          Entry entry{p, here.next, entries[here.call.group]};
          return enter(here.call.group, entry, here.call.body, p);
        }
        case Kind::close_called: {
          // Oniguruma's reading: the group spans its innermost entry, called or not.
          const int group = here.group.number;
          Entry* entry = entries[group];
          int* span = captures + group * 2;
          const int old_start = span[0], old_end = span[1];
          span[0] = entry->start;
          span[1] = p;
          entries[group] = entry->outer;
          if (match(entry->return_to >= 0 ? entry->return_to : here.next, p)) return true;
          entries[group] = entry;
          span[0] = old_start;
          span[1] = old_end;
          return false;
        }
        case Kind::look_ahead: {
          const Node::Held& held = here.held;
          Saved saved;
          const bool holds_groups = held.end_group > held.first_group;
          if (holds_groups && !save(held, saved)) return give_up();
          const bool inside = match(held.body, p);
          if (gave_up) return false;
          if (inside == held.negative) {
            if (inside && holds_groups) restore(held, saved);
            return false;
          }
          if (!holds_groups || held.negative) break;
          if (match(here.next, p)) return true;
          restore(held, saved);
          return false;
        }
        case Kind::look_behind: {
          const int outer_end = behind_end;
          behind_end = p;
          bool inside = false;
          const Node::LookBehind& behind = here.look_behind;
          for (int back = behind.least; back <= behind.most && back <= p && !inside && !gave_up; ++back)
            inside = may_match(behind.body, p - back) && match(behind.body, p - back);
          behind_end = outer_end;
          if (gave_up || inside == behind.negative) return false;
          break;
        }
        case Kind::atomic: {
          const Node::Held& held = here.held;
          Saved saved;
          const bool holds_groups = held.end_group > held.first_group;
          if (holds_groups && !save(held, saved)) return give_up();
          if (!match(held.body, p)) return false;
          if (match(here.next, accept_at)) return true;
          if (holds_groups) restore(held, saved);
          return false;
        }
        case Kind::assertion:
          if (!holds(here.assertion.which, p)) return false;
          break;
        case Kind::backref: {
          const int start = captures[here.backref.group * 2];
          const int end = captures[here.backref.group * 2 + 1];
          if (start < 0 || end < 0 || length - p < end - start) return false;
          for (int i = 0; i < end - start; ++i) {
            const char want = static_cast<char>(s[start + i]);
            const char got = static_cast<char>(s[p + i]);
            if (want != got && (!here.backref.ignore_case || ascii_lower(want) != ascii_lower(got)))
              return false;
          }
          p += end - start;
          break;
        }
        case Kind::accept:
          accept_at = p;
          return true;
        case Kind::accept_behind:
          return p == behind_end;
        case Kind::match:
          match_end = p;
          return true;
      }
      n = here.next;
    }
  }

  // At the end of an iteration of a repeat (or before the first): another iteration or what
  // follows, in the order the repeat's mode prefers.
  bool iterate(const Node& node, Level& level, int p) {
    const Node::Repeat& repeat = node.repeat;
    if (level.done < repeat.least) return match(repeat.body, p);
    const bool more = level.done < repeat.most;
    if (repeat.mode == Mode::lazy) {
      if (leave(node, level, p)) return true;
      return !gave_up && more && match(repeat.body, p);
    }
    if (more && match(repeat.body, p)) return true;
    return !gave_up && leave(node, level, p);
  }

  // What follows a repeat, its entry over.
  bool leave(const Node& repeat, Level& level, int p) {
    levels[repeat.repeat.number] = level.outer;
    if (match(repeat.next, p)) return true;
    levels[repeat.repeat.number] = &level;
    return false;
  }

  // The body of a group, from its `entry` on, in a program with calls.
  bool enter(int group, Entry& entry, int body, int p) {
    int& start = captures[group * 2];
    const int old = start;
    start = p;
    entries[group] = &entry;
    if (match(body, p)) return true;
    entries[group] = entry.outer;
    start = old;
    return false;
  }
};

AsciiRegex::Outcome AsciiRegex::search(std::string_view text, int from, ScanAnchors anchors,
                                       std::vector<CaptureSpan>& captures, int last_start) const {
  const int length = static_cast<int>(text.size());
  if (only_at_search_start_ && !anchors.search_start) return Outcome::none;
  // A failed attempt puts back every capture it set: they are cleared once.
  const auto group_count = static_cast<std::size_t>(groups_) + 1;
  Scratch<int, 48> spans(group_count * 2, -1);
  Scratch<Run::Level*, 16> levels(static_cast<std::size_t>(repeats_), nullptr);
  Scratch<Run::Entry*, 16> entries(calls_ ? group_count : 0, nullptr);
  int* scratch = spans.data();
  Run run{*this,         reinterpret_cast<const unsigned char*>(text.data()),
          length,        from,
          anchors,       scratch,
          levels.data(), entries.data()};
  const int last = std::min(only_at_search_start_ ? from : length, last_start);
  for (int p = from; p <= last; ++p) {
    if (!starts_anywhere_) {
      while (p <= last && !ascii_regex::has(first_, run.at(p))) ++p;
      if (p > last) break;
    }
    if (run.match(start_, p)) {
      captures.resize(static_cast<std::size_t>(groups_) + 1);
      captures[0] = {p, run.match_end};
      for (int g = 1; g <= groups_; ++g) {
        const int start = scratch[g * 2];
        const int end = scratch[g * 2 + 1];
        captures[static_cast<std::size_t>(g)] =
            start < 0 || end < 0 ? CaptureSpan{} : CaptureSpan{start, end};
      }
      return Outcome::found;
    }
    if (run.gave_up) return Outcome::gave_up;
  }
  return Outcome::none;
}

}  // namespace sorvel::highlight
