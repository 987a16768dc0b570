/*
 * Turns a file's text into a Rendering whose html parts, joined in order, form one quoted JSON
 * string. A Markdown path gives many parts with outline and title; any other path gives a single
 * part with neither.
 */
#include "app/render_for.hpp"

#include "highlight/highlight.hpp"
#include "markdown/render.hpp"
#include "util/json_text.hpp"
#include "util/memory_release.hpp"
#include "util/paths.hpp"

namespace sorvel {

std::shared_ptr<const Rendering> render_for(const std::filesystem::path& path, std::string_view text,
                                            std::string_view token) {
  std::vector<std::string> html_json;
  if (!is_markdown_path(path)) {
    append_json_string(html_json.emplace_back(), render_source_file(path.filename().string(), text));
    return std::make_shared<const Rendering>(std::move(html_json), std::vector<TocEntry>{}, std::nullopt);
  }
  // Each piece becomes JSON on the thread that wrote it.
  RenderedPieces rendered = render_markdown_pieces(text, path.parent_path(), token, [](std::string& piece) {
    std::string escaped;
    // Leaves an eighth extra for escapes, so 8000 bytes reserve 9000; a piece needing more just
    // makes the string grow.
    escaped.reserve(piece.size() + piece.size() / 8);
    append_json_string_content(escaped, piece);
    piece = std::move(escaped);
  });
  html_json.reserve(rendered.pieces.size() + 2);
  // The pieces were escaped without quotes, so the quotes are parts of their own: three pieces
  // make five parts.
  html_json.emplace_back("\"");
  for (std::string& piece : rendered.pieces) html_json.push_back(std::move(piece));
  html_json.emplace_back("\"");
  // The parse tree and the writers' working memory are free now.
  if (text.size() >= kLargeRelease) release_free_memory_soon();
  return std::make_shared<const Rendering>(std::move(html_json), std::move(rendered.toc),
                                           std::move(rendered.title));
}

}  // namespace sorvel
