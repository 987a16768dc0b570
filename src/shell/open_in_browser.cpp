#include "shell/open_in_browser.hpp"

#include "platform/gobject_ptr.hpp"
#include "util/log.hpp"

namespace sorvel::shell {

namespace {

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> url(static_cast<std::string*>(data));
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &raw_error)) {
    platform::GErrorPtr error(raw_error);
    logger("sorvel")->warn("open external url {} failed: {}", *url, platform::error_text(error));
  }
}

}  // namespace

void open_in_browser(const std::string& url, GtkWindow* parent) {
  platform::GObjectPtr<GdkAppLaunchContext> context(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(parent))));
  // The address goes to the handler as one argument, never through a shell.
  g_app_info_launch_default_for_uri_async(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr, launched,
                                          new std::string(url));
}

}  // namespace sorvel::shell
