#include <gtk/gtk.h>

#include <vector>

#include "platform/gobject_ptr.hpp"
#include "shell/desktop.hpp"
#include "shell/main_window.hpp"
#include "shell/open_targets.hpp"
#include "shell/software_rendering.hpp"

namespace sorvel::shell {

namespace {

using platform::GErrorPtr;
using platform::GObjectPtr;

constexpr const char* kApplicationId = "org.sorvel.Sorvel";

class GtkDesktopInstance final : public DesktopInstance {
 public:
  explicit GtkDesktopInstance(GObjectPtr<GtkApplication> app) : app_(std::move(app)) {}

  std::expected<void, std::string> run_window(const WindowStart& start) override {
    return run_main_window(app_.get(), start);
  }

 private:
  GObjectPtr<GtkApplication> app_;
};

// Hands the files to the running instance over the session bus and waits until the message left.
void forward(GApplication* app, std::span<const std::string> targets) {
  std::vector<GObjectPtr<GFile>> files;
  for (const auto& target : targets)
    if (auto path = open_target_path(target)) files.emplace_back(g_file_new_for_path(path->c_str()));
  if (files.empty()) {
    g_application_activate(app);
  } else {
    std::vector<GFile*> list;
    for (const auto& file : files) list.push_back(file.get());
    g_application_open(app, list.data(), static_cast<gint>(list.size()), "");
  }
  if (GDBusConnection* bus = g_application_get_dbus_connection(app))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace

std::expected<Claim, std::string> claim_desktop_instance(std::span<const std::string> targets) {
  g_set_prgname("sorvel");
  g_set_application_name("sorvel");
  if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
    return std::unexpected("cannot open the display; run with --headless");
  prefer_shared_memory_rendering_without_gpu();
  GObjectPtr<GtkApplication> app(gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN));
  // Registering only talks to the session bus; the display is opened (in the application's start-up)
  // by the instance that shows the window, so a launch that merely hands over its files stays quick.
  GError* raw_error = nullptr;
  if (!g_application_register(G_APPLICATION(app.get()), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected("cannot register on the session bus: " + platform::error_text(error));
  }
  if (g_application_get_is_remote(G_APPLICATION(app.get()))) {
    forward(G_APPLICATION(app.get()), targets);
    return Forwarded{};
  }
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected("cannot open the display; run with --headless");
  return std::unique_ptr<DesktopInstance>(std::make_unique<GtkDesktopInstance>(std::move(app)));
}

}  // namespace sorvel::shell
