/*
 * Compiles a source with Oniguruma for a single search and reduces the outcome to found or not, or
 * to nothing when compiling fails.
 */
#include "onig_finds.hpp"

#include <oniguruma.h>

namespace sorvel::highlight {

std::optional<bool> onig_finds(std::string_view source, std::string_view text, std::size_t from) {
  OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
  onig_initialize(encodings, 1);
  regex_t* regex = nullptr;
  OnigErrorInfo info;
  const auto* pattern = reinterpret_cast<const OnigUChar*>(source.data());
  if (onig_new(&regex, pattern, pattern + source.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8,
               ONIG_SYNTAX_DEFAULT, &info) != ONIG_NORMAL)
    return std::nullopt;
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  const int found = onig_search(regex, begin, end, begin + from, end, nullptr, ONIG_OPTION_NONE);
  onig_free(regex);
  // A match at position 0 counts, while a mismatch and a search error are both negative and read
  // as not found.
  return found >= 0;
}

}  // namespace sorvel::highlight
