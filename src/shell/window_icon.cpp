/*
 * Wraps the built-in pixels in a GdkPixbuf without copying them.
 */
#include "shell/window_icon.hpp"

#include "shell/icon_pixels.hpp"

namespace sorvel::shell {

platform::GObjectPtr<GdkPixbuf> window_icon() {
  static_assert(sizeof(icon_pixels) == 64 * 64 * 4);
  GBytes* bytes = g_bytes_new_static(icon_pixels, sizeof(icon_pixels));
  platform::GObjectPtr<GdkPixbuf> icon(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 64, 64, 64 * 4));
  // The pixbuf holds its own reference to the bytes, so this drops ours.
  g_bytes_unref(bytes);
  return icon;
}

}  // namespace sorvel::shell
