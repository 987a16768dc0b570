#include "highlight/regex_scanner.hpp"

#include "highlight/ascii_regex.hpp"
#include "highlight/literal_prefilter.hpp"
#include "highlight/lowered_pattern.hpp"
#include "highlight/onig_handles.hpp"
#include "highlight/pattern_forms.hpp"
#include "highlight/regex_source.hpp"

#include <oniguruma.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>

namespace sorvel::highlight {
namespace {

// Backtracking steps one search may take, per start position and in all: a grammar pattern that
// backtracks catastrophically gives up instead of hanging the service.
constexpr unsigned long kDefaultMatchSteps = 1'000'000;
constexpr unsigned long kDefaultSearchSteps = 20'000'000;

// A guard backtracks more than its pattern: steps one search of it may take, per start position
// and in all, before it is dropped for the pattern itself.
constexpr unsigned long kGuardMatchSteps = 10'000;
constexpr unsigned long kGuardSearchSteps = 100'000;
// From this length on, a source's guard is tried before our matcher compiles it.
constexpr std::size_t kGuardedSource = 1000;
// Starts a scan of patterns one by one first searches; each wider window is four times as wide.
constexpr int kFirstWindow = 16;
// Below this length a scan tries all patterns position by position, as the reference does.
constexpr std::size_t kShortText = 1000;
// Choosing a scanner's search method: scans in a timed window, of which the first few are not
// timed; timed scans after which a clear winner ends the window early, and how much faster it must
// be; the longest gap between windows.
constexpr int kWindowScans = 16;
constexpr int kWarmUpScans = 3;
constexpr int kEnoughTimedScans = 4;
constexpr int kClearWin = 4;
constexpr int kLongestWindowGap = 8192;
// Searching before a scanner's first window, pattern by pattern: about what compiling a large set
// costs, which a window would pay without knowing whether the set wins.
constexpr std::chrono::milliseconds kSearchingBeforeWindows{5};

// Bumped whenever the step limits change, so that search parameters made before are made again.
unsigned step_limits_version = 0;

void initialize_oniguruma() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
    onig_set_retry_limit_in_match(kDefaultMatchSteps);
    onig_set_retry_limit_in_search(kDefaultSearchSteps);
  });
}

// The anchor options a source's matches depend on: those of the anchors it holds.
OnigOptionType anchor_options(std::string_view source) {
  OnigOptionType options = ONIG_OPTION_NONE;
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] != '\\') continue;
    if (source[i + 1] == 'A') options |= ONIG_OPTION_NOT_BEGIN_STRING;
    if (source[i + 1] == 'G') options |= ONIG_OPTION_NOT_BEGIN_POSITION;
    ++i;
  }
  return options;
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

// One source, compiled the first time a search needs it: many patterns of a grammar are never
// searched, or are ruled out by their literals or by their guard whenever they are. ASCII text is
// searched with our own matcher where it reads the source; else with the pattern's form for ASCII
// text, or searched alone, in lower case with the lowered form where there is one, the fastest to
// compile.
class CompiledPattern {
 public:
  CompiledPattern(std::string_view source, const PackedSource& packed, PatternCache& cache)
      : cache_(cache),
        source_(source),
        anchor_options_(anchor_options(source)),
        packed_forms_(packed.forms),
        literal_(literal_text(source)) {
    if (!packed.prefilter.empty() && !literal_) {
      prefilter_ = LiteralPrefilter::of(source_, packed.prefilter, &cache.literal_sets());
      prefilter_read_ = true;
    }
  }
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  std::string_view source() const { return source_; }

  // Whether ASCII text is searched without Oniguruma, so that a search has no setup to pay.
  bool searches_ascii_alone() { return literal_ || ascii_regex(); }

  // The compiled form to search `text` with among other patterns; nullptr when Oniguruma refuses it.
  regex_t* regex(const ScanText& text) {
    return form(text.ascii ? PatternForm::ascii_text : PatternForm::as_written);
  }

  // Start of the first match at or after `from`, -1 when there is none, or none that starts by
  // `last_start`. What a search finds is reused while the same text is scanned again from a
  // position not past it, with the same options for the anchors the pattern holds; a search that
  // found nothing by its last start goes on from there when asked for more.
  std::expected<int, ScanFailure> search(const ScanText& text, int from, OnigOptionType options,
                                         int last_start = INT_MAX) {
    // Where \G may match, it matches at the start of each search: no result carries over.
    options &= anchor_options_;
    const bool from_anywhere =
        !(anchor_options_ & ONIG_OPTION_NOT_BEGIN_POSITION) || (options & ONIG_OPTION_NOT_BEGIN_POSITION);
    if (from_anywhere && text_id_ == text.id && options_ == options && searched_from_ <= from) {
      if (match_start_ >= from) return match_start_ <= last_start ? match_start_ : -1;
      if (match_start_ < 0) {
        if (last_start <= searched_to_) return -1;
        return search_afresh(text, std::max(from, searched_to_ + 1), options, last_start, searched_from_);
      }
    }
    return search_afresh(text, from, options, last_start, from);
  }

  void copy_captures(std::vector<CaptureSpan>& out) const {
    switch (found_by_) {
      case Finder::string_search:
        out.assign(1, {match_start_, match_start_ + static_cast<int>(literal_->size())});
        break;
      case Finder::ascii_regex:
        out = captures_;
        break;
      case Finder::oniguruma:
        copy_region(*region_, out);
        break;
    }
  }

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
  struct Form {
    RegexPtr regex;
    bool compiled = false;  // tried, whether or not there is such a form
  };

  enum class Finder { string_search, ascii_regex, oniguruma };

  // Searches from `from`, where none was found from `known_from` on before it.
  std::expected<int, ScanFailure> search_afresh(const ScanText& text, int from, OnigOptionType options,
                                                int last_start, int known_from) {
    int rc = ONIG_MISMATCH;
    found_by_ = Finder::oniguruma;
    // Plain text is found without Oniguruma, whose every search sets up a few kilobytes of stack.
    if (literal_) {
      found_by_ = Finder::string_search;
      const std::size_t at = text.text.find(*literal_, static_cast<std::size_t>(from));
      if (at != std::string_view::npos) rc = static_cast<int>(at);
    } else if (!prefilter_rules_out(text, from)) {
      if (text.ascii) {
        // A guard is cheaper than compiling a pattern while it rules lines out; our matcher
        // compiles a short source in less.
        if ((ascii_regex_read_ || source_.size() >= kGuardedSource) && guard_rules_out(text, from, options))
          return remember(text, known_from, options, -1, INT_MAX, Finder::oniguruma, last_start);
        if (const AsciiRegex* ours = ascii_regex()) {
          const ScanAnchors anchors{!(options & ONIG_OPTION_NOT_BEGIN_STRING),
                                    !(options & ONIG_OPTION_NOT_BEGIN_POSITION)};
          switch (ours->search(text.text, from, anchors, captures_, last_start)) {
            case AsciiRegex::Outcome::found:
              return remember(text, known_from, options, captures_[0].start, INT_MAX, Finder::ascii_regex,
                              last_start);
            case AsciiRegex::Outcome::none:
              return remember(text, known_from, options, -1, last_start, Finder::ascii_regex, last_start);
            case AsciiRegex::Outcome::gave_up:  // Oniguruma decides, within its own step limits
              break;
          }
        }
      }
      regex_t* compiled = text.ascii ? form(PatternForm::lowered) : nullptr;
      const std::string_view searched = compiled ? cache_.lowered(text) : text.text;
      if (!compiled) compiled = regex(text);
      if (!compiled) return std::unexpected(ScanFailure::engine_error);
      const auto* begin = reinterpret_cast<const OnigUChar*>(searched.data());
      const auto* end = begin + searched.size();
      if (!region_) region_.reset(onig_region_new());
      rc = onig_search(compiled, begin, end, begin + from, end, region_.get(), options);
    }
    if (rc < 0 && rc != ONIG_MISMATCH) {
      text_id_ = 0;
      return std::unexpected(failure_of(rc));
    }
    return remember(text, known_from, options, rc < 0 ? -1 : rc, INT_MAX, found_by_, last_start);
  }

  // What a search found from `from` on: a match at `start`, or none up to `searched_to`; returned
  // as a search by `last_start` returns it.
  int remember(const ScanText& text, int from, OnigOptionType options, int start, int searched_to,
               Finder found_by, int last_start) {
    text_id_ = text.id;
    options_ = options;
    searched_from_ = from;
    searched_to_ = searched_to;
    match_start_ = start;
    found_by_ = found_by;
    return start <= last_start ? start : -1;
  }

  // True when the pattern's literals show it finds nothing at or after `from`.
  bool prefilter_rules_out(const ScanText& text, int from) {
    if (!prefilter_read_) {
      prefilter_ = LiteralPrefilter::of(source_);
      prefilter_read_ = true;
    }
    return prefilter_ &&
           !prefilter_->may_match(text.text, text.ascii, static_cast<std::size_t>(from), text.id);
  }

  const AsciiRegex* ascii_regex() {
    if (!ascii_regex_read_) {
      ascii_regex_ = AsciiRegex::compile(source_);
      ascii_regex_read_ = true;
    }
    return ascii_regex_ ? &*ascii_regex_ : nullptr;
  }

  regex_t* form(PatternForm which) {
    Form& form = forms_[static_cast<std::size_t>(which)];
    if (!form.compiled) {
      form.regex = compile_pattern_form(source_, which, packed_forms_ ? &*packed_forms_ : nullptr);
      form.compiled = true;
    }
    return form.regex.get();
  }

  // True when the pattern, not compiled for ASCII text yet, has a guard that finds no match at or
  // after `from` in such a text. Once the pattern is compiled, its guard goes.
  bool guard_rules_out(const ScanText& text, int from, OnigOptionType options) {
    if (!text.ascii) return false;
    if (ascii_regex_ || forms_[static_cast<std::size_t>(PatternForm::lowered)].compiled ||
        forms_[static_cast<std::size_t>(PatternForm::ascii_text)].compiled)
      return drop_guard();
    if (!guard_.compiled) {
      guard_.compiled = true;
      std::optional<FormSource> worked_out;
      std::optional<FormText> guard;
      if (packed_forms_)
        guard = packed_forms_->guard;
      else if ((worked_out = guard_source(source_)))
        guard = worked_out->view();
      if (!guard) return false;
      guard_.regex = compile_for_ascii_text(*guard);
      if (guard_.regex) guard_steps_.reset(onig_new_match_param());
      if (!guard_steps_) return drop_guard();
      onig_initialize_match_param(guard_steps_.get());
      onig_set_retry_limit_in_match_of_match_param(guard_steps_.get(), kGuardMatchSteps);
      onig_set_retry_limit_in_search_of_match_param(guard_steps_.get(), kGuardSearchSteps);
    }
    if (!guard_.regex) return false;
    const auto* begin = reinterpret_cast<const OnigUChar*>(text.text.data());
    const auto* end = begin + text.text.size();
    const int rc = onig_search_with_param(guard_.regex.get(), begin, end, begin + from, end, nullptr, options,
                                          guard_steps_.get());
    if (rc == ONIG_MISMATCH) return true;
    if (rc < 0) drop_guard();
    return false;
  }

  bool drop_guard() {
    guard_.regex.reset();
    guard_steps_.reset();
    return false;
  }

  PatternCache& cache_;
  std::string_view source_;  // the key the pattern is kept under
  OnigOptionType anchor_options_;
  std::optional<PackedForms> packed_forms_;    // views into its grammar's texts
  std::optional<std::string> literal_;         // the source is this text and nothing more
  std::optional<LiteralPrefilter> prefilter_;  // as packed, or read from the source at the first search
  bool prefilter_read_ = false;
  std::optional<AsciiRegex> ascii_regex_;  // made at the first search of ASCII text
  bool ascii_regex_read_ = false;
  std::vector<CaptureSpan> captures_;  // of the last match our matcher found
  Finder found_by_ = Finder::oniguruma;
  std::array<Form, 3> forms_;
  Form guard_;  // for ASCII text, until the pattern is compiled for it
  MatchParamPtr guard_steps_;
  RegionPtr region_;  // made at the first search
  std::uint64_t text_id_ = 0;
  OnigOptionType options_ = ONIG_OPTION_NONE;
  int searched_from_ = 0;
  int searched_to_ = INT_MAX;  // the last start searched, where nothing was found
  int match_start_ = -1;
};

PatternCache::PatternCache() {
  initialize_oniguruma();
}
PatternCache::~PatternCache() = default;

CompiledPattern* PatternCache::get(std::string_view source, const PackedSource& packed) {
  return find_or_make(source, packed, false);
}

CompiledPattern* PatternCache::get_lasting(std::string_view source, const PackedSource& packed) {
  return find_or_make(source, packed, true);
}

CompiledPattern* PatternCache::find_or_make(std::string_view source, const PackedSource& packed,
                                            bool lasting) {
  auto it = patterns_.find(source);
  if (it == patterns_.end()) {
    const std::string_view key = lasting ? source : std::string_view(copies_.emplace_back(source));
    it = patterns_.emplace(key, std::make_unique<CompiledPattern>(key, packed, *this)).first;
  }
  return it->second.get();
}

std::string_view source_of(const CompiledPattern& pattern) {
  return pattern.source();
}

std::string_view PatternCache::lowered(const ScanText& text) {
  if (lowered_id_ != text.id) {
    lower_ascii(text.text, lowered_);
    lowered_id_ = text.id;
  }
  return lowered_;
}

// The patterns of a scanner as one Oniguruma set. The set borrows the compiled patterns, which
// other scanners share. Its search parameters are made once, not on every search, and again when
// the step limits change.
struct Scanner::RegSet {
  BorrowingRegSetPtr set;
  std::vector<MatchParamPtr> owned_params;
  std::vector<OnigMatchParam*> params;  // one per pattern, as a search takes them
  unsigned limits_version = 0;
  OnigMatchParam** current_params() {
    if (limits_version != step_limits_version) {
      for (OnigMatchParam* param : params) onig_initialize_match_param(param);
      limits_version = step_limits_version;
    }
    return params.data();
  }
};

Scanner::Scanner(std::vector<CompiledPattern*> patterns)
    : searching_before_windows_(kSearchingBeforeWindows), patterns_(std::move(patterns)) {}
Scanner::~Scanner() = default;

std::expected<std::optional<ScanMatch>, ScanFailure> Scanner::find_next(const ScanText& text, int from,
                                                                        ScanAnchors anchors) {
  const OnigOptionType options = search_options(anchors);
  if (text.text.size() >= kShortText || patterns_.size() < 2) return find_by_pattern(text, from, options);
  if (searching_before_windows_.count() > 0) {
    const auto start = std::chrono::steady_clock::now();
    auto found = find_by_pattern(text, from, options);
    searching_before_windows_ -= std::chrono::steady_clock::now() - start;
    return found;
  }
  // A set would save Oniguruma's setup per pattern and search, which our matcher does not pay:
  // where it searches most patterns, the set is not worth compiling the others for.
  if (text.ascii) {
    if (!ascii_mostly_alone_) {
      const auto alone = std::ranges::count_if(
          patterns_, [](CompiledPattern* pattern) { return pattern->searches_ascii_alone(); });
      ascii_mostly_alone_ = alone * 2 >= std::ssize(patterns_);
    }
    if (*ascii_mostly_alone_) return find_by_pattern(text, from, options);
  }
  if (window_scan_ < 0) {
    if (++since_window_ < window_gap_)
      return by_position_ ? find_by_position(text, from, options) : find_by_pattern(text, from, options);
    since_window_ = 0;
    window_scan_ = 0;
  }
  // Both methods give the same match; which is faster depends on the patterns and on the text.
  // Now and then a window of consecutive scans runs both on the same text, in turns first, and
  // the faster one is kept. A window's first scans warm up the results the pattern method keeps
  // from scan to scan and are not timed. Running the slower method costs: a clear winner ends a
  // window early, and the gap to the next window grows with how much slower the loser was.
  if (!set_for(text)) return std::unexpected(ScanFailure::engine_error);
  const bool position_first = window_scan_ % 2 == 1;
  const auto start = std::chrono::steady_clock::now();
  auto first = position_first ? find_by_position(text, from, options) : find_by_pattern(text, from, options);
  const auto middle = std::chrono::steady_clock::now();
  auto second = position_first ? find_by_pattern(text, from, options) : find_by_position(text, from, options);
  const auto end = std::chrono::steady_clock::now();
  if (window_scan_ >= kWarmUpScans) {
    (position_first ? position_time_ : pattern_time_) += middle - start;
    (position_first ? pattern_time_ : position_time_) += end - middle;
  }
  ++window_scan_;
  const auto faster = std::min(position_time_, pattern_time_);
  const auto slower = std::max(position_time_, pattern_time_);
  const bool clear = window_scan_ >= kWarmUpScans + kEnoughTimedScans && slower > kClearWin * faster;
  if (clear || window_scan_ == kWindowScans) {
    by_position_ = position_time_ < pattern_time_;
    const auto loss = faster.count() > 0 ? slower.count() / faster.count() : kClearWin;
    window_gap_ = static_cast<int>(
        std::min<long long>(window_gap_ * 2 * std::max<long long>(1, loss), kLongestWindowGap));
    position_time_ = pattern_time_ = {};
    window_scan_ = -1;
  }
  return first;
}

Scanner::RegSet* Scanner::set_for(const ScanText& text) {
  std::unique_ptr<RegSet>& slot = sets_[text.ascii ? 1 : 0];
  if (slot) return slot.get();
  auto set = std::make_unique<RegSet>();
  std::vector<regex_t*> regexes;
  for (CompiledPattern* pattern : patterns_) {
    regex_t* regex = pattern->regex(text);
    if (!regex) return nullptr;
    regexes.push_back(regex);
  }
  OnigRegSet* made = nullptr;
  if (onig_regset_new(&made, static_cast<int>(regexes.size()), regexes.data()) != ONIG_NORMAL) return nullptr;
  set->set.reset(made);
  for (std::size_t i = 0; i < regexes.size(); ++i) {
    MatchParamPtr param(onig_new_match_param());
    if (!param) return nullptr;
    onig_initialize_match_param(param.get());
    set->params.push_back(param.get());
    set->owned_params.push_back(std::move(param));
  }
  set->limits_version = step_limits_version;
  slot = std::move(set);
  return slot.get();
}

std::expected<std::optional<ScanMatch>, ScanFailure> Scanner::find_by_position(const ScanText& text, int from,
                                                                               OnigOptionType options) {
  RegSet* set = set_for(text);
  if (!set) return std::unexpected(ScanFailure::engine_error);
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.text.data());
  const auto* end = begin + text.text.size();
  int match_position = 0;
  int index =
      onig_regset_search_with_param(set->set.get(), begin, end, begin + from, end, ONIG_REGSET_POSITION_LEAD,
                                    options, set->current_params(), &match_position);
  if (index == ONIG_MISMATCH) return std::nullopt;
  if (index < 0) return std::unexpected(failure_of(index));
  ScanMatch match;
  match.pattern = index;
  CompiledPattern::copy_region(*onig_regset_get_region(set->set.get(), index), match.captures);
  return match;
}

std::expected<std::optional<ScanMatch>, ScanFailure> Scanner::find_by_pattern(const ScanText& text, int from,
                                                                              OnigOptionType options) {
  int best = -1;
  int best_start = INT_MAX;
  // All patterns are searched over a window of starts, then a wider one, as long as none matches:
  // a pattern that matches late is not searched to the end of a line where another matches early.
  // Each search goes on where the last one of the same pattern stopped.
  const int text_end = static_cast<int>(text.text.size());
  for (int window = kFirstWindow; best < 0; window *= 4) {
    const int last_start = from >= text_end - window ? INT_MAX : from + window - 1;
    for (std::size_t i = 0; i < patterns_.size() && best_start != from; ++i) {
      // A later pattern wins only by starting earlier.
      auto start = patterns_[i]->search(text, from, options, best < 0 ? last_start : best_start - 1);
      if (!start) return std::unexpected(start.error());
      if (*start >= 0 && *start < best_start) {
        best = static_cast<int>(i);
        best_start = *start;
      }
    }
    if (last_start == INT_MAX) break;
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
  ++step_limits_version;
}

}  // namespace sorvel::highlight
