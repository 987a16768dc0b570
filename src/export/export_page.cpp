/*
 * Turns one Markdown file into a finished HTML page: load, render, rewrite the links, wrap in the
 * template, write. Links are worked out from the page's future folder, which may not exist yet,
 * and rewriting them may copy linked files. The page itself is written last, so a failure earlier
 * on leaves no new page behind.
 */
#include "export/export_page.hpp"

#include "export/destination_files.hpp"
#include "export/export_paths.hpp"
#include "export/service_links.hpp"
#include "file/load_document.hpp"
#include "markdown/render.hpp"
#include "util/text.hpp"

namespace sorvel {

namespace fs = std::filesystem;

// Title and URL are escaped here but the body goes in as it is, so callers must pass finished HTML
// with its text already escaped.
std::string fill_page_template(std::string_view title, std::string_view style_sheet_url,
                               std::string_view body) {
  std::string page;
  page.reserve(body.size() + 512);
  page.append(
      "<!doctype html>\n"
      "<html lang=\"zh-CN\" class=\"sorvel-export\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>");
  append_escaped_html(page, title);
  page.append("</title>\n<link rel=\"stylesheet\" href=\"");
  append_escaped_html(page, style_sheet_url);
  page.append("\">\n</head>\n<body>\n<article class=\"markdown-body\">\n");
  page.append(body);
  page.append("\n</article>\n</body>\n</html>\n");
  return page;
}

std::expected<void, std::string> export_page(ExportContext& context, const fs::path& source,
                                             const fs::path& page) {
  auto loaded = load_document(source);
  if (!loaded) return std::unexpected(loaded.error().display());
  RenderedMarkdown rendered = render_markdown(loaded->content, source.parent_path(), std::nullopt);
  // A title that is present but empty passes through value_or, which is why the empty case is
  // tested separately.
  std::string title = rendered.title.value_or(source.stem().string());
  if (title.empty()) title = "untitled";

  const fs::path folder = page.parent_path();
  auto body = rewrite_service_urls(context, rendered.html, folder);
  if (!body) return std::unexpected(std::move(body.error()));
  // For a page in /out/a this is "../_assets/style.css".
  const std::string style_sheet = relative_url(folder, context.destination_root / "_assets" / "style.css");
  const std::string html = fill_page_template(title, style_sheet, *body);

  auto made = make_folder_inside(context.destination_root, folder);
  if (!made) return std::unexpected("创建目录 " + folder.string() + " 失败：" + made.error());
  if (auto written = write_file_atomically(*made, page.filename().string(), html); !written)
    return std::unexpected("写入 " + page.string() + " 失败：" + written.error());
  return {};
}

}  // namespace sorvel
