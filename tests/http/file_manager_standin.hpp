#pragma once
// A private session bus and a stand-in file manager on it that owns org.freedesktop.FileManager1
// and records the items it is asked to show.
#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sorvel::test {

class PrivateSessionBus {
 public:
  // Does not throw when the daemon cannot be started: the pid stays -1 and running() is false, so
  // callers must ask that before using the address.
  PrivateSessionBus() {
    // With --fork the launching process exits once the daemon is up, which lets the reading below
    // reach its end while the daemon lives on. The address is printed on the first line and the
    // pid on the second, the order in which they are read back.
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    ::pclose(out);
    std::istringstream lines(text);
    std::string pid;
    if (std::getline(lines, address_) && std::getline(lines, pid) && !pid.empty()) pid_ = std::stoi(pid);
  }
  ~PrivateSessionBus() {
    // The check is essential: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  // A copy would hold the same pid and stop the daemon while the other object still relies on it.
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool running() const { return pid_ > 0 && !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

class FileManagerStandIn {
 public:
  explicit FileManagerStandIn(const std::string& bus_address) {
    std::promise<std::string> ready;
    auto started = ready.get_future();
    // The address is captured by value, since the thread keeps running after the constructor's
    // argument may be gone. The promise is captured by reference and is set once, before the loop
    // starts.
    thread_ = std::thread([this, bus_address, &ready] { run(bus_address, ready); });
    std::string failure = started.get();
    if (!failure.empty()) {
      // The destructor does not run for an object whose constructor throws, and destroying a
      // joinable std::thread ends the program, so the thread is joined here. On failure run()
      // never enters its loop, so it returns.
      thread_.join();
      throw std::runtime_error(failure);
    }
  }
  ~FileManagerStandIn() {
    // Quitting from inside the loop's own context cannot race with the loop starting.
    if (loop_)
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
    // Must finish before the members go, because on_call uses the mutex, the condition variable
    // and the items.
    thread_.join();
  }
  FileManagerStandIn(const FileManagerStandIn&) = delete;
  FileManagerStandIn& operator=(const FileManagerStandIn&) = delete;

  // The URIs of the first ShowItems call, waiting at most `timeout` for it.
  std::optional<std::vector<std::string>> wait_for_items(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate makes a call that arrived before the wait count too. A call with an empty list
    // also ends the wait, because it still sets the optional.
    if (!called_.wait_for(lock, timeout, [this] { return items_.has_value(); })) return std::nullopt;
    return items_;
  }

 private:
  static constexpr const char* kInterfaceXml =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
      "<arg type='s' name='StartupId' direction='in'/></method>"
      "</interface></node>";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* standin = static_cast<FileManagerStandIn*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      const gchar* uri = nullptr;
      std::vector<std::string> items;
      // "as" hands out a new iterator that has to be freed, while "&s" only borrows from
      // `parameters`; the URIs are therefore copied into strings.
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      while (g_variant_iter_next(uris, "&s", &uri)) items.emplace_back(uri);
      g_variant_iter_free(uris);
      std::lock_guard lock(standin->mutex_);
      // Later calls are answered but do not overwrite the first list.
      if (!standin->items_) standin->items_ = std::move(items);
      standin->called_.notify_all();
    }
    // ShowItems has no out arguments, so the reply is empty. It is still sent, or the caller would
    // wait for its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void run(const std::string& bus_address, std::promise<std::string>& ready) {
    GMainContext* context = context_ = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread default at registration, so
    // this has to come before the object is registered.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    // A connection of its own rather than GLib's shared one, so it can point at the private bus
    // and be closed at the end.
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(bus_address.c_str(), flags, nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    guint registration = 0;
    GVariant* owned = nullptr;
    if (connection) {
      // The object is registered before the name is requested, so a client that sees the name
      // finds the handler in place. If any step fails, `owned` stays null and the error text goes
      // to the constructor.
      registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                       node->interfaces[0], &vtable, this, nullptr, &error);
      if (registration)
        owned = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    }
    if (!owned) {
      ready.set_value(std::string("stand-in file manager: ") + (error ? error->message : "no connection"));
    } else {
      g_variant_unref(owned);
      // Created before the promise is set, so the loop pointer is visible to the constructor's
      // thread once get() returns. An empty text means success.
      loop_ = g_main_loop_new(context, FALSE);
      ready.set_value({});
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
    }
    if (error) g_error_free(error);
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  // Context and loop are written by the worker before it sets the promise and read by the
  // destructor afterwards; that hand-over, not the mutex, orders the access.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Guards `items_`, which the loop thread writes and the waiting thread reads.
  std::mutex mutex_;
  std::condition_variable called_;
  std::optional<std::vector<std::string>> items_;
};

}  // namespace sorvel::test
