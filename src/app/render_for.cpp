#include "app/render_for.hpp"

#include "highlight/highlight.hpp"
#include "markdown/render.hpp"
#include "util/paths.hpp"

namespace sorvel {

Rendering render_for(const std::filesystem::path& path, std::string_view text, std::string_view token) {
  if (!is_markdown_path(path)) return {.html = render_source_file(path.filename().string(), text)};
  RenderedMarkdown rendered = render_markdown(text, path.parent_path(), token);
  return {
      .html = std::move(rendered.html), .toc = std::move(rendered.toc), .title = std::move(rendered.title)};
}

}  // namespace sorvel
