#include "shell/page_scripts.hpp"

#include "util/json_text.hpp"
#include "util/text.hpp"

namespace sorvel::shell {

std::string menu_action_script(std::string_view action) {
  std::string script = "window.__sorvelMenuAction && window.__sorvelMenuAction('";
  script.append(action).append("');");
  return script;
}

std::string native_close_script() {
  return "window.__sorvelNativeClose && window.__sorvelNativeClose();";
}

std::string export_done_script(bool ok, const std::optional<std::string>& path, std::string_view message) {
  std::string script = "window.__sorvelExportDone && window.__sorvelExportDone({\"message\":";
  append_json_string(script, message);
  script.append(",\"ok\":").append(ok ? "true" : "false").append(",\"path\":");
  if (path && valid_utf8_prefix_length(*path) == path->size())
    append_json_string(script, *path);
  else
    script.append("null");
  script.append("});");
  return script;
}

std::string export_written_script(const std::string& target) {
  std::string shown = valid_utf8_prefix_length(target) == target.size() ? target : std::string();
  return export_done_script(true, target, "已导出 " + shown);
}

}  // namespace sorvel::shell
