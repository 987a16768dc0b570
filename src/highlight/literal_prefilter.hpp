#pragma once
// Most searches of a grammar's patterns find nothing: a keyword list on a line without any of its
// keywords, a call pattern on a line without "(". Oniguruma cannot tell that quickly when a pattern
// opens with lookarounds or alternatives, and then tries every position. A prefilter proves from
// the pattern's source sets of literals of which every match must contain one at or after its
// start (a call pattern: "(" and, say, "=>"); a line missing any set is ruled out by byte scans.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvel::highlight {

class LiteralPrefilter {
 public:
  struct Literal {
    std::string text;     // lower case where folded
    bool folded = false;  // matched ignoring ASCII case
  };
  class SetPool;

  // The prefilter of a pattern; nothing when no literal can be proved necessary, or when the source
  // uses syntax the proof does not read.
  static std::optional<LiteralPrefilter> of(std::string_view source);
  // The same, read from `packed`, what packed_of() made of the source; from the source itself where
  // `packed` is broken. Sets already in `pool` are shared, and checked first.
  static std::optional<LiteralPrefilter> of(std::string_view source, std::string_view packed,
                                            SetPool* pool = nullptr);
  // The prefilter of a source in a compact form, never empty: proved once, when grammars are packed
  // at build time, and only read back at run time.
  static std::string packed_of(std::string_view source);

  // False only when no match can start at or after `from`. `ascii` tells that `text` is all ASCII:
  // case-insensitive literals rule out only such text, as full case folding lets "K" match the
  // Kelvin sign and "ss" match "ß". A `text_id` other than 0 names the text, and lets each set
  // answer again from where it last found a literal in it.
  bool may_match(std::string_view text, bool ascii, std::size_t from, std::uint64_t text_id = 0) const;

  // One text per set of literals every match holds one of: the literals separated by "|",
  // case-insensitive ones in lower case after "(?i)".
  std::vector<std::string> describe() const;

 private:
  class LiteralSet {
   public:
    explicit LiteralSet(std::vector<Literal> literals);
    // Whether one of the literals starts at or after `from`.
    bool occurs(std::string_view text, bool ascii, std::size_t from, std::uint64_t text_id) const;
    std::string describe() const;
    const std::vector<Literal>& literals() const { return literals_; }

   private:
    // Where the first literal at or after `from` starts; npos where none does.
    std::size_t first_at(std::string_view text, std::size_t from) const;
    bool literal_at(const Literal& literal, std::string_view text, std::size_t at) const;

    std::vector<Literal> literals_;               // by first byte, lower-cased
    std::array<std::uint64_t, 4> first_bytes_{};  // text bytes that may start a literal
    std::size_t shortest_ = 0;
    bool folded_ = false;  // some literal is folded
    // The last answer: in text `text_id_`, the first literal at or after `searched_from_`.
    mutable std::uint64_t text_id_ = 0;
    mutable std::size_t searched_from_ = 0;
    mutable std::size_t found_at_ = 0;
  };

  explicit LiteralPrefilter(std::vector<std::shared_ptr<const LiteralSet>> sets) : sets_(std::move(sets)) {}

  std::vector<std::shared_ptr<const LiteralSet>> sets_;  // all must occur; shared, then the most telling
};

// The literal sets of many patterns' prefilters, each kept once. Markdown's fifty fenced-block
// patterns all need "```" or "~~~" on the line: shared, and remembering where it last found one,
// the set scans a line once instead of fifty times, and rules all of them out at once.
class LiteralPrefilter::SetPool {
 public:
  // The pooled set equal to `set`, and whether it was pooled already.
  std::pair<std::shared_ptr<const LiteralSet>, bool> intern(LiteralSet set);

 private:
  std::unordered_map<std::string, std::shared_ptr<const LiteralSet>> sets_;  // by their literals
};

}  // namespace sorvel::highlight
