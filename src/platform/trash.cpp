/*
 * Passes the path to GIO's trash call and waits for it; on failure a temporary GErrorPtr owns the
 * error until its message is copied.
 */
#include "platform/trash.hpp"

#include <gio/gio.h>

#include "platform/gobject_ptr.hpp"

namespace sorvel::platform {

std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GError* raw_error = nullptr;
  if (g_file_trash(file.get(), nullptr, &raw_error)) return {};
  return std::unexpected(error_text(GErrorPtr(raw_error)));
}

}  // namespace sorvel::platform
