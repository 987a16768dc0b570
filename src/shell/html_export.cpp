#include "shell/html_export.hpp"

#include <glib.h>

#include "platform/gobject_ptr.hpp"
#include "shell/export_names.hpp"
#include "shell/page_scripts.hpp"
#include "util/text.hpp"

namespace sorvel::shell {

std::string write_html_export(const std::string& path, const std::string& html) {
  std::string target = ensure_extension(path, "html");
  GError* raw_error = nullptr;
  // Through a temporary file and a rename: an export that fails half-way leaves no broken page.
  if (!g_file_set_contents_full(target.c_str(), html.data(), static_cast<gssize>(html.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0666, &raw_error)) {
    platform::GErrorPtr error(raw_error);
    return export_done_script(false, std::nullopt, "导出失败：" + platform::error_text(error));
  }
  std::string shown = valid_utf8_prefix_length(target) == target.size() ? target : std::string();
  return export_done_script(true, target, "已导出 " + shown);
}

}  // namespace sorvel::shell
