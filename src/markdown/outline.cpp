/*
 * Collects headings into an outline, counting the uses of each slug to number repeated anchors.
 */
#include "markdown/outline.hpp"

#include <fmt/format.h>

#include "markdown/slug.hpp"
#include "util/unicode_space.hpp"

namespace sorvel {

const std::string& Outline::add_heading(std::string_view plain_text, std::uint8_t level) {
  const std::string_view text = trim_unicode_space(plain_text);
  std::string slug = slugify_heading(text);
  auto [it, first_use] = slug_uses_.try_emplace(slug, 1);
  // The count is read before it grows, so repeats of "a" give a-1, then a-2.
  std::string anchor = first_use ? std::move(slug) : fmt::format("{}-{}", slug, it->second++);
  if (level == 1 && !title_ && !text.empty()) title_.emplace(text);
  toc_.push_back(TocEntry{std::string(text), std::move(anchor), level});
  // The reference lasts only until the next heading, which may reallocate toc_.
  return toc_.back().id;
}

}  // namespace sorvel
