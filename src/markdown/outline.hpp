#pragma once
// Heading anchors, the outline and the title of one document, built heading by heading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvel {

struct TocEntry {
  std::string text;  // plain text, trimmed, not HTML-escaped
  std::string id;    // the anchor written into the heading's id attribute
  std::uint8_t level = 1;
};

class Outline {
 public:
  // Records a heading from its collected plain text; returns its anchor.
  const std::string& add_heading(std::string_view plain_text, std::uint8_t level);

  std::vector<TocEntry> take_toc() { return std::move(toc_); }
  std::optional<std::string> take_title() { return std::move(title_); }

 private:
  std::vector<TocEntry> toc_;
  std::optional<std::string> title_;
  // Base slug -> headings that used it so far. Anchors made for duplicates are not entered, so
  // headings "A", "A" and "A 1" get a, a-1 and a-1.
  std::unordered_map<std::string, unsigned> slug_uses_;
};

}  // namespace sorvel
