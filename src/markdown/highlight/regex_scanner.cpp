#include "markdown/highlight/regex_scanner.hpp"

#include <oniguruma.h>

#include <chrono>
#include <climits>
#include <mutex>

namespace sorvel::highlight {
namespace {

// Backtracking steps one search may take, per start position and in all: a grammar pattern that
// backtracks catastrophically gives up instead of hanging the service.
constexpr unsigned long kDefaultMatchSteps = 1'000'000;
constexpr unsigned long kDefaultSearchSteps = 20'000'000;

// Below this length a scan tries all patterns position by position, as the reference does.
constexpr std::size_t kShortText = 1000;
// Scans timed with each method before a scanner settles on the faster one.
constexpr int kSampleScans = 24;

void initialize_oniguruma() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
    onig_set_retry_limit_in_match(kDefaultMatchSteps);
    onig_set_retry_limit_in_search(kDefaultSearchSteps);
  });
}

// A source with \A or \G matches differently depending on where the search starts and on the
// anchor options, so its result cannot be carried over to another search.
bool anchored(const std::string& source) {
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] != '\\') continue;
    if (source[i + 1] == 'A' || source[i + 1] == 'G') return true;
    ++i;
  }
  return false;
}

OnigOptionType search_options(ScanAnchors anchors) {
  return (anchors.text_start ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_STRING) |
         (anchors.search_start ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_POSITION);
}

ScanFailure failure_of(int rc) {
  return rc == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER || rc == ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER
             ? ScanFailure::budget_exhausted
             : ScanFailure::engine_error;
}

}  // namespace

class CompiledPattern {
 public:
  CompiledPattern(regex_t* regex, bool anchored)
      : regex_(regex), anchored_(anchored), region_(onig_region_new()) {}
  ~CompiledPattern() {
    onig_region_free(region_, 1);
    onig_free(regex_);
  }
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  // Start of the first match at or after `from`, -1 when there is none. The result is reused
  // while the same text is scanned again from a position not past it.
  std::expected<int, ScanFailure> search(const ScanText& text, int from, OnigOptionType options) {
    if (!anchored_ && text_id_ == text.id && searched_from_ <= from &&
        (match_start_ < 0 || match_start_ >= from))
      return match_start_;
    const auto* begin = reinterpret_cast<const OnigUChar*>(text.text.data());
    const auto* end = begin + text.text.size();
    int rc = onig_search(regex_, begin, end, begin + from, end, region_, options);
    if (rc < 0 && rc != ONIG_MISMATCH) {
      text_id_ = 0;
      return std::unexpected(failure_of(rc));
    }
    text_id_ = text.id;
    searched_from_ = from;
    match_start_ = rc < 0 ? -1 : rc;
    return match_start_;
  }

  void copy_captures(std::vector<CaptureSpan>& out) const { copy_region(*region_, out); }

  regex_t* regex() const { return regex_; }

  static void copy_region(const OnigRegion& region, std::vector<CaptureSpan>& out) {
    out.resize(static_cast<std::size_t>(region.num_regs));
    for (int i = 0; i < region.num_regs; ++i) {
      // An unmatched group reads as empty, the way the reference tokenizer sees it.
      if (region.beg[i] < 0)
        out[i] = {0, 0};
      else
        out[i] = {region.beg[i], region.end[i]};
    }
  }

 private:
  regex_t* regex_;
  bool anchored_;
  OnigRegion* region_;
  std::uint64_t text_id_ = 0;
  int searched_from_ = 0;
  int match_start_ = -1;
};

PatternCache::PatternCache() {
  initialize_oniguruma();
}
PatternCache::~PatternCache() = default;

std::expected<CompiledPattern*, std::string> PatternCache::get(const std::string& source) {
  if (auto it = patterns_.find(source); it != patterns_.end()) return it->second.get();
  regex_t* regex = nullptr;
  OnigErrorInfo info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  int rc = onig_new(&regex, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8,
                    ONIG_SYNTAX_DEFAULT, &info);
  if (rc != ONIG_NORMAL) {
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig_error_code_to_str(message, rc, &info);
    return std::unexpected(std::string(reinterpret_cast<const char*>(message)));
  }
  auto pattern = std::make_unique<CompiledPattern>(regex, anchored(source));
  CompiledPattern* raw = pattern.get();
  patterns_.emplace(source, std::move(pattern));
  return raw;
}

// The patterns of a scanner as one Oniguruma set. The set borrows the compiled patterns, which
// other scanners share, so they are taken out of it before it is freed.
struct Scanner::RegSet {
  OnigRegSet* set = nullptr;
  ~RegSet() {
    if (!set) return;
    while (onig_regset_number_of_regex(set) > 0) onig_regset_replace(set, 0, nullptr);
    onig_regset_free(set);
  }
};

Scanner::Scanner(std::vector<CompiledPattern*> patterns) : patterns_(std::move(patterns)) {}
Scanner::~Scanner() = default;

std::expected<std::optional<ScanMatch>, ScanFailure> Scanner::find_next(const ScanText& text, int from,
                                                                        ScanAnchors anchors) {
  const OnigOptionType options = search_options(anchors);
  if (text.text.size() >= kShortText || patterns_.size() < 2 || method_ == Method::by_pattern)
    return find_by_pattern(text, from, options);
  if (method_ == Method::by_position) return find_by_position(text, from, options);
  // Both methods give the same match; which is faster depends on the patterns. The first scans
  // run both on the same text and the faster one is kept.
  auto start = std::chrono::steady_clock::now();
  auto by_pattern = find_by_pattern(text, from, options);
  auto middle = std::chrono::steady_clock::now();
  auto by_position = find_by_position(text, from, options);
  pattern_time_ += middle - start;
  position_time_ += std::chrono::steady_clock::now() - middle;
  if (++samples_ == kSampleScans)
    method_ = position_time_ < pattern_time_ ? Method::by_position : Method::by_pattern;
  return by_position;
}

std::expected<std::optional<ScanMatch>, ScanFailure> Scanner::find_by_position(const ScanText& text, int from,
                                                                               OnigOptionType options) {
  if (!set_) {
    auto set = std::make_unique<RegSet>();
    std::vector<regex_t*> regexes;
    for (CompiledPattern* pattern : patterns_) {
      regexes.push_back(pattern->regex());
    }
    if (onig_regset_new(&set->set, static_cast<int>(regexes.size()), regexes.data()) != ONIG_NORMAL) {
      set->set = nullptr;
      return std::unexpected(ScanFailure::engine_error);
    }
    set_ = std::move(set);
  }
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.text.data());
  const auto* end = begin + text.text.size();
  int match_position = 0;
  int index = onig_regset_search(set_->set, begin, end, begin + from, end, ONIG_REGSET_POSITION_LEAD, options,
                                 &match_position);
  if (index == ONIG_MISMATCH) return std::nullopt;
  if (index < 0) return std::unexpected(failure_of(index));
  ScanMatch match;
  match.pattern = index;
  CompiledPattern::copy_region(*onig_regset_get_region(set_->set, index), match.captures);
  return match;
}

std::expected<std::optional<ScanMatch>, ScanFailure> Scanner::find_by_pattern(const ScanText& text, int from,
                                                                              OnigOptionType options) {
  int best = -1;
  int best_start = INT_MAX;
  for (std::size_t i = 0; i < patterns_.size() && best_start != from; ++i) {
    auto start = patterns_[i]->search(text, from, options);
    if (!start) return std::unexpected(start.error());
    // A later pattern wins only by starting earlier.
    if (*start >= 0 && *start < best_start) {
      best = static_cast<int>(i);
      best_start = *start;
    }
  }
  if (best < 0) return std::nullopt;
  ScanMatch match;
  match.pattern = best;
  patterns_[best]->copy_captures(match.captures);
  return match;
}

void set_scan_step_limits(unsigned long per_match, unsigned long per_search) {
  initialize_oniguruma();
  onig_set_retry_limit_in_match(per_match);
  onig_set_retry_limit_in_search(per_search);
}

}  // namespace sorvel::highlight
