/*
 * Compiles a source once, in the form asked for, and searches UTF-8 text with the result. The
 * searches differ in what they tell of failure: find folds an aborted search into "no match",
 * while find_in_steps and find_groups return nothing for it. Spans are byte offsets from the start
 * of the text, not from where the search began.
 */
#include "onig_pattern.hpp"

#include <oniguruma.h>

namespace sorvel::highlight {

OnigPattern::OnigPattern(std::string_view source, PatternForm form) {
  OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
  onig_initialize(encodings, 1);
  regex_ = compile_pattern_form(source, form);
}

OnigMatch OnigPattern::find(std::string_view text, std::size_t from) const {
  return find_in_steps(text, from).value_or(OnigMatch{});
}

std::optional<OnigMatch> OnigPattern::find_in_steps(std::string_view text, std::size_t from) const {
  // An uncompiled source counts as no match here, but gives nothing in find_groups.
  if (!regex_) return OnigMatch{};
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  const RegionPtr region(onig_region_new());
  std::optional<OnigMatch> match = OnigMatch{};
  // The whole text is passed with a separate start, so a lookbehind can see what precedes it.
  const int rc = onig_search(regex_.get(), begin, end, begin + from, end, region.get(), ONIG_OPTION_NONE);
  if (rc >= 0)
    match = OnigMatch{region->beg[0], region->end[0]};
  else if (rc != ONIG_MISMATCH)
    match = std::nullopt;
  return match;
}

}  // namespace sorvel::highlight

namespace sorvel::highlight {

std::optional<std::vector<OnigMatch>> OnigPattern::find_groups(std::string_view text, std::size_t from,
                                                               ScanAnchors anchors) const {
  if (!regex_) return std::nullopt;
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  // The first option keeps \A from matching, the second \G.
  const OnigOptionType options = (anchors.text_start ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_STRING) |
                                 (anchors.search_start ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_POSITION);
  const RegionPtr region(onig_region_new());
  std::optional<std::vector<OnigMatch>> groups = std::vector<OnigMatch>{};
  const int rc = onig_search(regex_.get(), begin, end, begin + from, end, region.get(), options);
  if (rc >= 0) {
    // Group 0 is the whole match, so a match never yields an empty vector.
    for (int i = 0; i < region->num_regs; ++i) groups->push_back({region->beg[i], region->end[i]});
  } else if (rc != ONIG_MISMATCH) {
    groups = std::nullopt;
  }
  return groups;
}

}  // namespace sorvel::highlight
