/*
 * Asks GIO which MIME type an extension has and which application opens that type, and changes
 * that application. The type found for an extension is what the handler calls take next. Nothing
 * is cached: each call queries the desktop again, and a change counts as successful only when a
 * fresh query names the requested entry.
 */
#include "platform/association.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/gobject_ptr.hpp"

namespace sorvel::platform {

namespace {

constexpr const char* kMarkdownType = "text/markdown";

constexpr std::string_view kOpenWithHint = "请在文件管理器中右键 .md 文件 → 「打开方式」选 sorvel，并设为默认";

}  // namespace

std::optional<std::string> markdown_type_for_extension(std::string_view extension) {
  std::string name = "file." + std::string(extension);
  // Only a made-up name such as "file.md" is passed, without content, so the guess rests on the
  // extension alone and no file is opened.
  gboolean uncertain = FALSE;
  GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  if (!type || uncertain || !g_content_type_is_a(type.get(), kMarkdownType)) return std::nullopt;
  // Aliases (text/x-markdown) resolve to the type the desktop stores defaults under.
  GCharPtr mime(g_content_type_get_mime_type(type.get()));
  if (!mime) return std::nullopt;
  return std::string(mime.get());
}

std::optional<std::string> default_handler(const std::string& mime_type) {
  GCharPtr type(g_content_type_from_mime_type(mime_type.c_str()));
  if (!type) return std::nullopt;
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(type.get(), FALSE));
  if (!app) return std::nullopt;
  const char* id = g_app_info_get_id(app.get());
  // An application can exist without an id; that is reported like having no default, since callers
  // compare ids.
  if (!id) return std::nullopt;
  return std::string(id);
}

bool desktop_entry_installed(const std::string& desktop_id) {
  return GObjectPtr<GDesktopAppInfo>(g_desktop_app_info_new(desktop_id.c_str())) != nullptr;
}

std::optional<std::string> own_desktop_id() {
  std::string id(kOwnDesktopId);
  if (!desktop_entry_installed(id)) return std::nullopt;
  return id;
}

std::expected<void, std::string> set_default_handler(std::string_view extension, const std::string& mime_type,
                                                     const std::string& desktop_id) {
  GCharPtr type(g_content_type_from_mime_type(mime_type.c_str()));
  if (!type) return std::unexpected("无法确定 ." + std::string(extension) + " 的系统类型（MIME）");
  GObjectPtr<GDesktopAppInfo> app(g_desktop_app_info_new(desktop_id.c_str()));
  if (!app) return std::unexpected("找不到桌面项 " + desktop_id + "（应用可能已卸载）");
  GError* raw_error = nullptr;
  bool set = g_app_info_set_as_default_for_type(G_APP_INFO(app.get()), type.get(), &raw_error);
  GErrorPtr error(raw_error);
  // Setting can report success while another entry still wins, so the default is read back and
  // must equal desktop_id exactly.
  std::optional<std::string> now = default_handler(mime_type);
  if (!set)
    return std::unexpected("设置默认应用失败（" + error_text(error) + "）；请确认已安装桌面项 " +
                           std::string(kOwnDesktopId));
  if (!now) return std::unexpected("系统未返回新的默认应用；" + std::string(kOpenWithHint));
  if (*now != desktop_id)
    return std::unexpected("系统未接受新的默认应用（当前仍是 " + *now + "）；" + std::string(kOpenWithHint));
  return {};
}

}  // namespace sorvel::platform
