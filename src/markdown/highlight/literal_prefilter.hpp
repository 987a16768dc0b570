#pragma once
// Most searches of a grammar's patterns find nothing: a keyword list on a line without any of its
// keywords, a call pattern on a line without "(". Oniguruma cannot tell that quickly when a pattern
// opens with lookarounds or alternatives, and then tries every position. A prefilter proves from
// the pattern's source sets of literals of which every match must contain one at or after its
// start (a call pattern: "(" and, say, "=>"); a line missing any set is ruled out by byte scans.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::highlight {

class LiteralPrefilter {
 public:
  struct Literal {
    std::string text;     // lower case where folded
    bool folded = false;  // matched ignoring ASCII case
  };

  // The prefilter of a pattern; nothing when no literal can be proved necessary, or when the source
  // uses syntax the proof does not read.
  static std::optional<LiteralPrefilter> of(std::string_view source);
  // The same, read from `packed`, what packed_of() made of the source; from the source itself where
  // `packed` is broken.
  static std::optional<LiteralPrefilter> of(std::string_view source, std::string_view packed);
  // The prefilter of a source in a compact form, never empty: proved once, when grammars are packed
  // at build time, and only read back at run time.
  static std::string packed_of(std::string_view source);

  // False only when no match can start at or after `from`. `ascii` tells that `text` is all ASCII:
  // case-insensitive literals rule out only such text, as full case folding lets "K" match the
  // Kelvin sign and "ss" match "ß".
  bool may_match(std::string_view text, bool ascii, std::size_t from) const;

  // One text per set of literals every match holds one of: the literals separated by "|",
  // case-insensitive ones in lower case after "(?i)".
  std::vector<std::string> describe() const;

 private:
  class LiteralSet {
   public:
    explicit LiteralSet(std::vector<Literal> literals);
    // Whether one of the literals starts at or after `from`.
    bool occurs(std::string_view text, bool ascii, std::size_t from) const;
    std::string describe() const;
    const std::vector<Literal>& literals() const { return literals_; }

   private:
    bool literal_at(const Literal& literal, std::string_view text, std::size_t at) const;

    std::vector<Literal> literals_;               // by first byte, lower-cased
    std::array<std::uint64_t, 4> first_bytes_{};  // text bytes that may start a literal
    std::size_t shortest_ = 0;
    bool folded_ = false;  // some literal is folded
  };

  explicit LiteralPrefilter(std::vector<LiteralSet> sets) : sets_(std::move(sets)) {}

  std::vector<LiteralSet> sets_;  // all must occur; the most telling first
};

}  // namespace sorvel::highlight
