/*
 * Carries a window launch from the C entry point to the main window. The instance that holds the
 * application's name on the bus goes on to run_main_window, while a remote one forwards its
 * targets and ends. The entry point turns the result into 0, or 1 with the message copied to the
 * caller's buffer.
 */
#include "shell/shell_entry.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <expected>
#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "shell/desktop.hpp"
#include "shell/main_window.hpp"
#include "shell/running_window.hpp"
#include "util/log.hpp"

namespace sorvel::shell {

namespace {

using platform::GErrorPtr;
using platform::GObjectPtr;

// Keeps null apart from an empty string; building a std::string from null would be undefined.
std::optional<std::string> optional_text(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

std::expected<void, std::string> run(const SorvelWindowStart& start) {
  g_set_prgname("sorvel");
  g_set_application_name("sorvel");
  GObjectPtr<GtkApplication> app(gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN));
  GError* raw_error = nullptr;
  if (!g_application_register(G_APPLICATION(app.get()), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected("cannot register on the session bus: " + platform::error_text(error));
  }
  // Another launch became the session's window after this one looked.
  if (g_application_get_is_remote(G_APPLICATION(app.get()))) {
    // Copies the C array into strings because forward_targets takes a span of std::string.
    std::vector<std::string> targets(start.targets, start.targets + start.target_count);
    forward_targets(G_APPLICATION(app.get()), targets);
    // Handing over counts as success, so the caller gets 0 although no window was shown here.
    return {};
  }
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display; run with --headless");
  logger("sorvel")->debug("window: GTK ready");
  return run_main_window(app.get(), {start.address, start.token, optional_text(start.file),
                                     optional_text(start.folder)});
}

}  // namespace

}  // namespace sorvel::shell

extern "C" __attribute__((visibility("default"))) int sorvel_shell_run(const SorvelWindowStart* start, char* error,
                                                                      std::size_t error_size) {
  auto shown = sorvel::shell::run(*start);
  if (shown) return 0;
  // Cuts a long message to `error_size - 1` bytes and ends it with a null.
  std::snprintf(error, error_size, "%s", shown.error().c_str());
  return 1;
}
