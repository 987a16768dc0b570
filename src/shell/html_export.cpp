/*
 * The extension is settled before the write, so the success script names the file that was really
 * written; a failed write answers with its error text instead.
 */
#include "shell/html_export.hpp"

#include "shell/export_file.hpp"
#include "shell/export_names.hpp"
#include "shell/page_scripts.hpp"

namespace sorvel::shell {

std::string write_html_export(const std::string& path, const std::string& html) {
  std::string target = ensure_extension(path, "html");
  if (auto written = write_export_file(target, html); !written)
    return export_done_script(false, std::nullopt, "导出失败：" + written.error());
  return export_written_script(target);
}

}  // namespace sorvel::shell
