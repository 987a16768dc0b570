/*
 * Owns the window from creation to the end of the main loop and routes what happens in it. Menu
 * items, dialogs, exports and page messages become `ShellEvent`s that reach `handle`, which picks
 * the matching `on_event`; the answers go back to the page as scripts. The page's dirty flag is
 * the exception, stored directly and read when the window is asked to close. `create` must run
 * after the object is in a `shared_ptr`, because the event senders hold weak references to it.
 */
#include "shell/main_window.hpp"

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "main/start_url.hpp"
#include "platform/gobject_ptr.hpp"
#include "shell/event_sender.hpp"
#include "shell/file_dialogs.hpp"
#include "shell/folder_export.hpp"
#include "shell/folder_export_message.hpp"
#include "shell/ipc_bridge.hpp"
#include "shell/html_export.hpp"
#include "shell/load_steps_log.hpp"
#include "shell/menu_actions.hpp"
#include "shell/menu_bar.hpp"
#include "shell/native_export.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/open_requests.hpp"
#include "shell/page_first_keys.hpp"
#include "shell/page_message.hpp"
#include "shell/page_scripts.hpp"
#include "shell/web_engine.hpp"
#include "shell/window_icon.hpp"

namespace sorvel::shell {

namespace {

using platform::GObjectPtr;

class MainWindow final : public EventHandler, public std::enable_shared_from_this<MainWindow> {
 public:
  MainWindow(GtkApplication* app, const WindowStart& start)
      : app_(app),
        address_(start.address),
        token_(start.token),
        origin_("http://" + start.address),
        current_folder_(start.folder) {}

  // The destroy signal clears `window_`, so this acts only when the main loop ended with the
  // window still open, as after SIGINT.
  ~MainWindow() override {
    if (window_) gtk_widget_destroy(window_);
  }

  std::expected<void, std::string> create(const WindowStart& start);
  void handle(ShellEvent event) override;

 private:
  // `weak_from_this` is empty until a `shared_ptr` owns the object, so this can't be used in the
  // constructor. That is why the window is built in `create`.
  EventSender events() { return EventSender(weak_from_this()); }
  void on_event(const ShowOpenPanel&) { show_open_dialog(GTK_WINDOW(window_), events(), false); }
  void on_event(const ShowOpenFolderPanel&) { show_open_dialog(GTK_WINDOW(window_), events(), true); }
  void on_event(const OpenFile& open);
  void on_event(const OpenFolder& open);
  void on_event(const CloseWindow&) { close(); }
  void on_event(const MenuCommand& command);
  void on_event(const ExportRequested& request);
  void on_event(const ExportDirRequested& request);
  void on_event(const ExportChosen& chosen) { native_export_->on_event(chosen); }
  void on_event(const RenderReady& ready) { native_export_->on_event(ready); }
  void on_event(const RenderFinished& finished) { native_export_->on_event(finished); }
  void on_event(const ExportDirChosen& chosen);
  void on_event(const ExportDirFinished& finished);

  // The close button, the desktop asking the window to close, or Quit: the page decides when it
  // holds unsaved edits. Answers whether the window stays.
  bool close_requested();
  void close();
  void load(const std::optional<std::string>& file, const std::optional<std::string>& folder);
  void run_script(const std::string& script);
  void on_page_message(const char* text);
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

  GtkApplication* app_;
  // Both widget pointers turn null together when GTK destroys the window; the event handlers use
  // them unchecked and rely on the test in `handle`.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string address_, token_, origin_;
  // Remembered so that opening a single file reloads the page with the same folder beside it.
  std::optional<std::string> current_folder_;
  // Last state the page reported; opening a file or folder resets it, since the page is then
  // loaded anew.
  bool page_dirty_ = false;
  std::optional<std::string> pending_export_dest_;
  // Joined when the last running export has reported, or when the window goes: quitting waits for
  // an export to finish rather than cutting it off half-written.
  std::vector<std::jthread> folder_exports_;
  // Exports started but not yet reported, which can be fewer than the threads held above.
  std::size_t folder_exports_running_ = 0;
  // Made once the window is owned, since it posts events to it.
  std::optional<NativeExport> native_export_;
};

// After an early error return the half-built window is left to the destructor.
std::expected<void, std::string> MainWindow::create(const WindowStart& start) {
  window_ = gtk_application_window_new(app_);
  if (!window_) return std::unexpected("cannot create the window");
  gtk_window_set_title(GTK_WINDOW(window_), "sorvel");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1100, 780);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (GObjectPtr<GdkPixbuf> icon = window_icon()) gtk_window_set_icon(GTK_WINDOW(window_), icon.get());

  auto content = ipc_content_manager([this](const char* text) { on_page_message(text); });
  if (!content) return std::unexpected(content.error());

  configure_web_engine();
  // The content manager is a construct-only property, so it has to be given here and can't be set
  // on a finished view. The view takes its own reference, and `content` drops its one on return.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content->get(), nullptr));
  if (!view_) return std::unexpected("cannot create the web view");
  log_load_steps(view_);
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
                     return static_cast<MainWindow*>(self)->on_decide_policy(decision, type);
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  install_menu_bar(app_, GTK_APPLICATION_WINDOW(window_), view_, events());
  // A TRUE answer stops GTK's default handling, which would destroy the window; FALSE lets it go
  // ahead.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     return static_cast<MainWindow*>(self)->close_requested();
                   }),
                   this);
  // Runs however the window ends. Clearing the pointers keeps the destructor from destroying it
  // twice and makes `handle` drop events that arrive late, such as the result of an export.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     window->window_ = nullptr;
                     window->view_ = nullptr;
                   }),
                   this);
  // A connected handler runs before the window's own key handling, where menu shortcuts are
  // matched, so it sees each key first.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(page_first_key_press), nullptr);

  // Has to exist before any event is handled, because the export handlers dereference it without a
  // check.
  native_export_.emplace(events(), [this](const std::string& script) { run_script(script); });
  // Started only once the message channel and the policy handler are in place, so the first
  // navigation is judged like later ones.
  load(start.file, start.folder);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

// The overload is chosen by the event's type, so a new kind of event without a matching `on_event`
// fails to compile.
void MainWindow::handle(ShellEvent event) {
  if (!window_) return;
  std::visit([this](const auto& e) { on_event(e); }, event);
}

// The folder stays as it was and only the file changes. The dirty flag is cleared because it
// described the page being replaced; left set, it would make the next close ask about edits that
// are gone.
void MainWindow::on_event(const OpenFile& open) {
  page_dirty_ = false;
  load(open.path, current_folder_);
  gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::on_event(const OpenFolder& open) {
  // Stored as well as loaded, so that a later `OpenFile` keeps this folder.
  current_folder_ = open.path;
  page_dirty_ = false;
  load(std::nullopt, open.path);
  gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::on_event(const MenuCommand& command) {
  if (command.id == "file-open") {
    show_open_dialog(GTK_WINDOW(window_), events(), false);
  } else if (command.id == "file-open-folder") {
    show_open_dialog(GTK_WINDOW(window_), events(), true);
  } else if (command.id == "app-quit") {
    // Quit has no default GTK handling behind it as the close button has, so a FALSE answer must
    // be followed by an explicit close.
    if (!close_requested()) close();
  } else if (auto action = menu_action_for(command.id)) {
    run_script(menu_action_script(*action));
  }
}

void MainWindow::on_event(const ExportRequested& request) {
  // For PDF and PNG this creates the export's web view before the dialog is answered; other
  // formats need none. A failure is left for the export itself to report.
  native_export_->prepare(request.format);
  show_export_save_dialog(GTK_WINDOW(window_), events(), request.format, request.name, request.html);
}

void MainWindow::on_event(const ExportDirRequested& request) {
  show_export_folder_dialog(GTK_WINDOW(window_), events(), request.root, request.exclude);
}


void MainWindow::on_event(const ExportDirChosen& chosen) {
  pending_export_dest_ = chosen.destination;
  ++folder_exports_running_;
  // The thread is kept rather than detached, so that the window can't go away while it still runs.
  folder_exports_.push_back(start_folder_export(events(), chosen.root, chosen.destination, chosen.exclude));
}

void MainWindow::on_event(const ExportDirFinished& finished) {
  std::optional<std::string> destination = std::exchange(pending_export_dest_, std::nullopt);
  // Clearing joins the threads, so it waits for the count to reach zero. With two exports running,
  // the first result takes the count from 2 to 1 and both threads stay; the second takes it to 0
  // and both are joined. Clearing at the first result would block the window on the other export.
  if (--folder_exports_running_ == 0) folder_exports_.clear();
  run_script(
      export_done_script(finished.result.has_value(), destination, folder_export_message(finished.result)));
}

// With unsaved edits the window stays and the page is asked. A `CloseWindow` event then goes
// straight to `close`, past this check, so the question isn't put again.
bool MainWindow::close_requested() {
  if (!page_dirty_) return false;
  run_script(native_close_script());
  return true;
}

void MainWindow::close() {
  // The destroy handler runs inside this call, so `window_` and `view_` are null afterwards.
  // Losing its last window also lets the application's main loop end.
  gtk_widget_destroy(window_);
}

void MainWindow::load(const std::optional<std::string>& file, const std::optional<std::string>& folder) {
  webkit_web_view_load_uri(view_, start_url(address_, token_, file, folder).c_str());
}

void MainWindow::run_script(const std::string& script) {
  // A page that has not booted, or a script error, is not the native side's concern.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::on_page_message(const char* text) {
  auto request = parse_page_message(text);
  // The dirty flag is stored at once, while other requests take the same way as menu and dialog
  // events. A message that is neither is dropped.
  if (auto* dirty = std::get_if<SetPageDirty>(&request))
    page_dirty_ = dirty->dirty;
  else if (auto* event = std::get_if<ShellEvent>(&request))
    events().post(std::move(*event));
}

gboolean MainWindow::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // FALSE leaves other decisions, such as those about a response, to WebKit's default; TRUE below
  // means that the decision has been made here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A string view must not be built from a null pointer, so a missing address is judged as an
  // empty one.
  std::string_view url = uri ? uri : "";
  Navigation verdict = navigation_policy(url, origin_);
  // The page never gets a second window: a link asking for one opens in the browser or nowhere.
  if (verdict == Navigation::allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == Navigation::open_in_browser) open_in_browser(std::string(url), GTK_WINDOW(window_));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

// The local `shared_ptr` keeps the window object alive through the main loop, while the signal
// handlers hold only weak references. Returning releases it, which destroys a window still open
// and waits for running folder exports.
std::expected<void, std::string> run_main_window(GtkApplication* app, const WindowStart& start) {
  auto window = std::make_shared<MainWindow>(app, start);
  if (auto created = window->create(start); !created) return created;
  // Documents handed over by a later launch (`sorvel FILE…`) or by the desktop.
  EventSender events{std::weak_ptr<EventHandler>(window)};
  // The handler gets its own heap copy of the sender, freed by the closure when the handler is
  // disconnected below.
  gulong open_handler = g_signal_connect_data(
      app, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer data) {
        post_open_requests(*static_cast<EventSender*>(data),
                           std::span(files, static_cast<std::size_t>(count)));
      }),
      new EventSender(events), [](gpointer data, GClosure*) { delete static_cast<EventSender*>(data); },
      GConnectFlags{});
  // A plain second launch only brings the window forward.
  gulong activate_handler =
      g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication* app, gpointer) {
                         if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(app)))
                           gtk_window_present(window);
                       }),
                       nullptr);
  // Ctrl+C in the terminal, or a polite kill, ends the program as Quit does, without asking.
  auto quit = +[](gpointer app) -> gboolean {
    g_application_quit(G_APPLICATION(app));
    // Keeps the source in place so that its id is still valid for the removal after the main loop.
    return G_SOURCE_CONTINUE;
  };
  guint sigint = g_unix_signal_add(SIGINT, quit, app);
  guint sigterm = g_unix_signal_add(SIGTERM, quit, app);
  g_application_run(G_APPLICATION(app), 0, nullptr);
  g_source_remove(sigint);
  g_source_remove(sigterm);
  // The application object isn't released here, so its handlers are taken off before the window
  // object goes.
  g_signal_handler_disconnect(app, open_handler);
  g_signal_handler_disconnect(app, activate_handler);
  return {};
}

}  // namespace sorvel::shell
