// The highlighter's faster forms of a pattern against Oniguruma itself. Input: a pattern source,
// a newline, then a line of text. Stops (abort) where a prefilter rules out a line the pattern
// matches, where the pattern without its captures does not compile or matches elsewhere, or
// where, on an ASCII line, the guard finds nothing though the pattern matches, the form for ASCII
// text matches elsewhere than the pattern, or the lower-case form does on the lower-cased line;
// and where our matcher reads a source Oniguruma refuses, or, on an ASCII line, finds another match
// or other captures than Oniguruma, from the start or from the middle of the line.
#include <oniguruma.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/ascii_regex.hpp"
#include "highlight/guard_pattern.hpp"
#include "highlight/literal_prefilter.hpp"
#include "highlight/lowered_pattern.hpp"
#include "highlight/onig_handles.hpp"
#include "highlight/pattern_forms.hpp"
#include "highlight/unused_captures.hpp"

namespace {

struct Found {
  int start = -1;
  int end = -1;
  bool gave_up = false;  // the search ran out of steps, which a faster form may not
  bool operator==(const Found&) const = default;
};

Found find(const sorvel::highlight::RegexPtr& regex, std::string_view text) {
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  const sorvel::highlight::RegionPtr region(onig_region_new());
  Found found;
  const int rc = onig_search(regex.get(), begin, end, begin, end, region.get(), ONIG_OPTION_NONE);
  if (rc >= 0) found = {region->beg[0], region->end[0]};
  found.gave_up = rc < 0 && rc != ONIG_MISMATCH;
  return found;
}

// Whether our matcher finds what Oniguruma finds from `from`, captures included; true where either
// gives up.
bool same_as_ours(const sorvel::highlight::RegexPtr& regex, const sorvel::highlight::AsciiRegex& ours,
                  std::string_view text, int from) {
  std::vector<sorvel::highlight::CaptureSpan> captures;
  const auto outcome = ours.search(text, from, {}, captures);
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  const sorvel::highlight::RegionPtr region(onig_region_new());
  const int rc = onig_search(regex.get(), begin, end, begin + from, end, region.get(), ONIG_OPTION_NONE);
  bool same = true;
  if (outcome == sorvel::highlight::AsciiRegex::Outcome::gave_up || (rc < 0 && rc != ONIG_MISMATCH)) {
    same = true;
  } else if (rc == ONIG_MISMATCH || outcome == sorvel::highlight::AsciiRegex::Outcome::none) {
    same = rc == ONIG_MISMATCH && outcome == sorvel::highlight::AsciiRegex::Outcome::none;
  } else {
    same = static_cast<int>(captures.size()) == region->num_regs;
    for (int i = 0; same && i < region->num_regs; ++i) {
      const bool took_part = region->beg[i] >= 0;
      same = captures[static_cast<std::size_t>(i)].start == (took_part ? region->beg[i] : 0) &&
             captures[static_cast<std::size_t>(i)].end == (took_part ? region->end[i] : 0);
    }
  }
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
  onig_initialize(encodings, 1);
  onig_set_retry_limit_in_match(100'000);
  onig_set_retry_limit_in_search(1'000'000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view source = input.substr(0, newline);
  const std::string_view text = input.substr(newline + 1);
  const auto prefilter = sorvel::highlight::LiteralPrefilter::of(source);
  using sorvel::highlight::PatternForm;
  const auto regex = sorvel::highlight::compile_pattern_form(source, PatternForm::as_written);
  const auto ours = sorvel::highlight::AsciiRegex::compile(source);
  if (!regex) {
    if (ours) std::abort();
    return 0;
  }
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  const Found found = find(regex, text);
  if (prefilter && !prefilter->may_match(text, ascii, 0) && found.start >= 0) std::abort();
  if (const auto uncaptured = sorvel::highlight::without_captures_above(source, 0)) {
    const auto other_regex = sorvel::highlight::compile_pattern_form(*uncaptured, PatternForm::as_written);
    if (!other_regex) std::abort();
    if (const Found other = find(other_regex, text); !found.gave_up && !other.gave_up && other != found)
      std::abort();
  }
  if (ascii && ours &&
      (!same_as_ours(regex, *ours, text, 0) ||
       !same_as_ours(regex, *ours, text, static_cast<int>(text.size() / 2))))
    std::abort();
  if (ascii && !found.gave_up) {
    if (const auto guard_source = sorvel::highlight::guard_pattern(source)) {
      if (const auto guard =
              sorvel::highlight::compile_pattern_form(*guard_source, PatternForm::ascii_text)) {
        if (const Found other = find(guard, text); !other.gave_up && found.start >= 0 && other.start < 0)
          std::abort();
      }
    }
    // A form Oniguruma refuses is never used: the pattern as written is searched then.
    if (const auto ascii_text = sorvel::highlight::compile_pattern_form(source, PatternForm::ascii_text)) {
      if (const Found other = find(ascii_text, text); !other.gave_up && other != found) std::abort();
    }
    if (const auto lowered = sorvel::highlight::compile_pattern_form(source, PatternForm::lowered)) {
      std::string lowered_text;
      sorvel::highlight::lower_ascii(text, lowered_text);
      if (const Found other = find(lowered, lowered_text); !other.gave_up && other != found) std::abort();
    }
  }
  return 0;
}
