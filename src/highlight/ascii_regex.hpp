#pragma once
// A backtracking matcher of our own for the plain part of Oniguruma's syntax, on ASCII text only:
// characters, classes, groups, alternatives, quantifiers, anchors, look-aheads, look-behinds
// without captures, atomic groups, calls of numbered groups, back-references and
// case-insensitive parts. Most grammar patterns are written in it. Compiling
// one takes microseconds where Oniguruma takes tens, and a search needs no setup, where each of
// Oniguruma's allocates and copies a stack of kilobytes. It finds exactly the match Oniguruma
// finds, captures included; a source it does not read, or a search that runs too long, is left to
// Oniguruma.
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/regex_scanner.hpp"

namespace sorvel::highlight {

class AsciiRegex {
 public:
  // Nothing when the source uses syntax the matcher does not read, or is not valid.
  static std::optional<AsciiRegex> compile(std::string_view source);

  enum class Outcome { found, none, gave_up };

  // The leftmost match in `text`, every character of which is ASCII, starting at or after
  // `from` and by `last_start`, with its captures (group 0 the whole match; a group that took no
  // part reads as {0, 0}). `gave_up` when the search took more steps than a plain pattern ever
  // needs.
  Outcome search(std::string_view text, int from, ScanAnchors anchors, std::vector<CaptureSpan>& captures,
                 int last_start = INT_MAX) const;

  int group_count() const { return groups_; }

  ~AsciiRegex();
  AsciiRegex(AsciiRegex&&) noexcept;
  AsciiRegex& operator=(AsciiRegex&&) noexcept;

  // The program (ascii_regex_program.hpp).
  struct Node;
  // Characters as a set of bits: ASCII, the end of the text, and one more used while compiling.
  using CharSet = std::array<std::uint64_t, 3>;

 private:
  struct Run;
  AsciiRegex() = default;
  bool starts_at_search_start(int node) const;

  std::vector<Node> nodes_;
  std::vector<CharSet> sets_;
  std::vector<int> branches_;  // the first node of each branch of the alternatives
  std::string literals_;
  int start_ = 0;
  int groups_ = 0;
  int repeats_ = 0;
  bool calls_ = false;
  // Whether a node matches on from a position whatever the way there: no repeat counts beyond
  // one, no calls and no back-references.
  bool memoizable_ = false;
  bool only_at_search_start_ = false;  // every match starts with \G
  bool starts_anywhere_ = true;        // `first_` does not limit where a match starts
  CharSet first_{};                    // the characters a match may start at
};

}  // namespace sorvel::highlight
