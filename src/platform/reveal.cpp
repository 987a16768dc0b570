#include "platform/reveal.hpp"

#include <gio/gio.h>

#include <mutex>

#include "platform/gobject_ptr.hpp"

namespace sorvel::platform {

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr int kBusTimeoutMs = 1000;

// One session-bus connection for the whole run, made on first use and again after the bus went
// away. It is a private connection so that losing the bus never ends the process.
class SessionBus {
 public:
  GObjectPtr<GDBusConnection> get() {
    std::lock_guard lock(mutex_);
    if (!connection_ || g_dbus_connection_is_closed(connection_.get())) connection_ = connect();
    if (!connection_) return nullptr;
    return GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection_.get())));
  }

 private:
  static GObjectPtr<GDBusConnection> connect() {
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!address) return nullptr;
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return GObjectPtr<GDBusConnection>(
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, nullptr));
  }

  std::mutex mutex_;
  GObjectPtr<GDBusConnection> connection_;
};

SessionBus& session_bus() {
  static SessionBus bus;
  return bus;
}

// Whether some file manager owns the name now or can be started for it by the bus.
bool file_manager_offered(GDBusConnection* bus) {
  auto ask = [bus](const char* method, GVariant* arguments) {
    return GVariantPtr(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, arguments, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr));
  };
  if (auto owned = ask("NameHasOwner", g_variant_new("(s)", kFileManagerName))) {
    gboolean has_owner = FALSE;
    g_variant_get(owned.get(), "(b)", &has_owner);
    if (has_owner) return true;
  }
  auto names = ask("ListActivatableNames", nullptr);
  if (!names) return false;
  GVariantPtr list(g_variant_get_child_value(names.get(), 0));
  for (gsize i = 0, n = g_variant_n_children(list.get()); i < n; ++i) {
    GVariantPtr name(g_variant_get_child_value(list.get(), i));
    if (g_strcmp0(g_variant_get_string(name.get(), nullptr), kFileManagerName) == 0) return true;
  }
  return false;
}

bool show_items_over_bus(const std::filesystem::path& path) {
  auto bus = session_bus().get();
  if (!bus || !file_manager_offered(bus.get())) return false;
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  const gchar* uris[] = {uri.get(), nullptr};
  // No callback: the call goes out without waiting for the file manager to answer.
  g_dbus_connection_call(bus.get(), kFileManagerName, "/org/freedesktop/FileManager1", kFileManagerName,
                         "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
  return g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
}

std::expected<void, std::string> open_parent_folder(const std::filesystem::path& path) {
  std::string folder = path.has_relative_path() ? path.parent_path().native() : path.native();
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), folder.data(), nullptr};
  auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  GError* raw_error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the program runs as a grandchild: nothing to wait for.
  if (g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &raw_error)) return {};
  return std::unexpected(error_text(GErrorPtr(raw_error)));
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path) {
  if (show_items_over_bus(path)) return {};
  return open_parent_folder(path);
}

}  // namespace sorvel::platform
