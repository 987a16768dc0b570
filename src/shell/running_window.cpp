/*
 * Decides whether a launch can hand its targets to a window already running in the session. The
 * bus is first asked whether the application's name has an owner; if so, this process registers
 * under the same name and, when it turns out to be a remote instance, forwards the targets and
 * returns true. A plain false tells the caller to open its own window, while failures come back as
 * error text.
 */
#include "shell/running_window.hpp"

#include <vector>

#include "platform/gobject_ptr.hpp"
#include "shell/open_targets.hpp"

namespace sorvel::shell {

namespace {

using platform::GErrorPtr;
using platform::GObjectPtr;
using platform::GVariantPtr;

std::string bus_failure(GError* raw_error) {
  GErrorPtr error(raw_error);
  return "cannot register on the session bus: " + platform::error_text(error);
}

}  // namespace

std::expected<bool, std::string> hand_over_to_running_window(std::span<const std::string> targets) {
  if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
    return std::unexpected("cannot open the display; run with --headless");
  // Shared by the three bus calls below: each failure returns at once, so the next call still
  // finds it null.
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) return std::unexpected(bus_failure(raw_error));
  // One question to the bus first: the usual first launch then goes straight on to its window.
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kApplicationId), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      &raw_error));
  if (!reply) return std::unexpected(bus_failure(raw_error));
  // A gboolean is an int, and "(b)" writes one of that size, so a C++ bool would be too small
  // here.
  gboolean running = FALSE;
  g_variant_get(reply.get(), "(b)", &running);
  if (!running) return false;
  GObjectPtr<GApplication> app(g_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN));
  if (!g_application_register(app.get(), nullptr, &raw_error)) return std::unexpected(bus_failure(raw_error));
  if (!g_application_get_is_remote(app.get())) {
    // The window closed in between: this launch shows its own, once the name is given back.
    app.reset();
    // The release may still be queued; flushing sends it before this process claims the same name
    // again.
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    return false;
  }
  forward_targets(app.get(), targets);
  return true;
}

void forward_targets(GApplication* app, std::span<const std::string> targets) {
  std::vector<GObjectPtr<GFile>> files;
  for (const auto& target : targets)
    if (auto path = open_target_path(target)) files.emplace_back(g_file_new_for_path(path->c_str()));
  // Targets that give no path are dropped, so three targets with one unusable send two files, and
  // none usable sends an activation.
  if (files.empty()) {
    g_application_activate(app);
  } else {
    // Borrowed pointers: `files` keeps the references until the open call has returned.
    std::vector<GFile*> list;
    for (const auto& file : files) list.push_back(file.get());
    g_application_open(app, list.data(), static_cast<gint>(list.size()), "");
  }
  // The process may exit right after this, which would lose a message still waiting in the
  // connection's queue.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace sorvel::shell
