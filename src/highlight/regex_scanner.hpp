#pragma once
// Oniguruma behind the grammar engine: compiled patterns shared by every scanner that lists them,
// and multi-pattern scans that find the leftmost match, the earlier pattern winning a tie.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "highlight/literal_prefilter.hpp"
#include "highlight/pattern_form_sources.hpp"

namespace sorvel::highlight {

// The text a scan runs over; `id` tells apart texts, so a pattern's last result can be reused
// while the same text is scanned again from a later position.
struct ScanText {
  std::string_view text;
  std::uint64_t id = 0;
  bool ascii = false;  // every character is ASCII
};

struct CaptureSpan {
  int start = 0;
  int end = 0;
  int length() const { return end - start; }
};

struct ScanMatch {
  int pattern = 0;  // index into the scanner's patterns
  std::vector<CaptureSpan> captures;
};

// Whether \A may match at the start of the text (first line only) and \G at the start of the search
// (the anchor position only); where they may not, they match nowhere.
struct ScanAnchors {
  bool text_start = true;
  bool search_start = true;
};

enum class ScanFailure {
  budget_exhausted,  // a pattern needed too many backtracking steps
  engine_error,      // Oniguruma reported any other error
};

class CompiledPattern;

// What was worked out of a pattern's source when its grammar was packed: views into the grammar's
// texts, which the library keeps longer than its patterns.
struct PackedSource {
  std::string_view prefilter;  // literal_prefilter.hpp; empty: none was packed
  std::optional<PackedForms> forms;
};

class PatternCache {
 public:
  PatternCache();
  ~PatternCache();
  PatternCache(const PatternCache&) = delete;
  PatternCache& operator=(const PatternCache&) = delete;

  // The pattern of one source, made once and compiled when first searched. What `packed` holds
  // is not worked out again.
  CompiledPattern* get(std::string_view source, const PackedSource& packed = {});
  // The same for a source that outlives the cache, which then keeps no copy of it.
  CompiledPattern* get_lasting(std::string_view source, const PackedSource& packed = {});

  std::uint64_t next_text_id() { return ++last_text_id_; }

  // ASCII text in lower case, made once per text.
  std::string_view lowered(const ScanText& text);

  LiteralPrefilter::SetPool& literal_sets() { return literal_sets_; }

 private:
  CompiledPattern* find_or_make(std::string_view source, const PackedSource& packed, bool lasting);

  LiteralPrefilter::SetPool literal_sets_;  // of the patterns' prefilters, which it outlives
  std::deque<std::string> copies_;          // the sources that do not outlive the cache
  std::unordered_map<std::string_view, std::unique_ptr<CompiledPattern>> patterns_;
  std::uint64_t last_text_id_ = 0;
  std::uint64_t lowered_id_ = 0;
  std::string lowered_;
};

// The source a pattern was made from.
std::string_view source_of(const CompiledPattern& pattern);

class Scanner {
 public:
  explicit Scanner(std::vector<CompiledPattern*> patterns);
  ~Scanner();
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The leftmost match at or after `from`, or nothing.
  std::expected<std::optional<ScanMatch>, ScanFailure> find_next(const ScanText& text, int from,
                                                                 ScanAnchors anchors);

 private:
  // Tries every pattern at each position in turn until one matches (Oniguruma's pattern set).
  std::expected<std::optional<ScanMatch>, ScanFailure> find_by_position(const ScanText& text, int from,
                                                                        unsigned options);
  // Searches each pattern on its own, reusing its last result while the scan has not passed it.
  std::expected<std::optional<ScanMatch>, ScanFailure> find_by_pattern(const ScanText& text, int from,
                                                                       unsigned options);

  struct RegSet;
  // The patterns as one Oniguruma set, in their forms for `text`, for searching by position;
  // nullptr when Oniguruma refuses it.
  RegSet* set_for(const ScanText& text);

  bool by_position_ = false;
  std::optional<bool> ascii_mostly_alone_;  // most patterns search ASCII text without Oniguruma
  // The first window waits until the scanner has spent long enough searching its patterns one by
  // one that compiling the whole set, in forms it may not have needed so far, is worth a try.
  std::chrono::steady_clock::duration searching_before_windows_;
  int window_scan_ = -1;  // scans into the current timing window; -1 between windows
  int since_window_ = 0;
  int window_gap_ = 64;  // scans from one window to the next
  std::chrono::steady_clock::duration position_time_{};
  std::chrono::steady_clock::duration pattern_time_{};
  std::vector<CompiledPattern*> patterns_;
  std::array<std::unique_ptr<RegSet>, 2> sets_;  // for other text, and for ASCII text
};

// Oniguruma's own step limits, applied to every search; beyond them a search gives up.
void set_scan_step_limits(unsigned long per_match, unsigned long per_search);

}  // namespace sorvel::highlight
