#pragma once
// Markdown text to a safe HTML fragment with heading anchors, an outline and a title.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/outline.hpp"

namespace sorvel {

struct RenderedMarkdown {
  std::string html;
  std::vector<TocEntry> toc;
  std::optional<std::string> title;  // the first non-empty level-1 heading
};

// base_dir: the document's folder; local link and image destinations resolve against it and become
// URLs of the loopback service (absent: destinations stay as written). token: appended to those URLs.
// Never fails; safe to call from several threads at once.
RenderedMarkdown render_markdown(std::string_view text, const std::optional<std::filesystem::path>& base_dir,
                                 std::optional<std::string_view> token);

}  // namespace sorvel
