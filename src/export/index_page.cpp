#include "export/index_page.hpp"

#include "export/export_page.hpp"
#include "export/export_paths.hpp"
#include "util/paths.hpp"
#include "util/text.hpp"

namespace sorvel {

namespace {

// Appends the list of `folder`'s children and returns how many Markdown files it links.
std::size_t append_list(std::string& out, const ExportContext& context, const TreeNode& folder) {
  std::size_t linked = 0;
  out.append("<ul class=\"index-tree\">");
  for (const TreeNode& child : folder.children) {
    if (child.is_dir && is_markdown_path(child.name)) {
      // The export does not enter such a folder, so nothing inside it has a page to link to.
      out.append("<li class=\"index-file-dim\">").append(escape_html(child.name)).append("</li>");
    } else if (child.is_dir) {
      out.append("<li><strong>").append(escape_html(child.name)).append("</strong>");
      linked += append_list(out, context, child);
      out.append("</li>");
    } else if (child.is_markdown) {
      const std::string href = relative_url(context.destination_root, output_path_for(context, child.path));
      out.append("<li><a href=\"").append(escape_html(href)).append("\">");
      out.append(escape_html(child.name)).append("</a></li>");
      ++linked;
    } else {
      out.append("<li class=\"index-file-dim\">").append(escape_html(child.name)).append("</li>");
    }
  }
  out.append("</ul>");
  return linked;
}

}  // namespace

std::string build_index_page(const ExportContext& context, const TreeNode& root) {
  std::string list;
  const std::size_t linked = append_list(list, context, root);
  std::string body = "<h1>" + escape_html(root.name) + "</h1>\n<p>共 " + std::to_string(linked) +
                     " 篇文档 · 由 sorvel 导出</p>\n" + list + "\n";
  return fill_page_template(root.name, "_assets/style.css", body);
}

}  // namespace sorvel
