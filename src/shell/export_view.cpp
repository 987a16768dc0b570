/*
 * Hosts a web view in an off-screen window and relays what happens in it to a listener. Creation
 * sets up the message channel, the style sheet and the signal handlers before the widgets are
 * shown; after that, load swaps documents in the same view. The handlers that report to the
 * listener hold a plain pointer to the ExportView, so it stays at one heap address and disconnects
 * them before it goes.
 */
#include "shell/export_view.hpp"

#include <string_view>

#include "shell/ipc_bridge.hpp"

namespace sorvel::shell {

namespace {

// Documents are loaded as strings, which gives them this address; nothing in a document may take
// the view elsewhere, since a page of another origin could post messages naming other files.
constexpr std::string_view kDocumentAddress = "about:blank";

// A document taller than the view would get a scroll bar, which takes its width from the layout
// and would show in the captured image.
constexpr const char* kNoScrollBars = "html { scrollbar-width: none; } ::-webkit-scrollbar { display: none; }";

// Answers TRUE once it has decided by itself; FALSE leaves a response to WebKit's default
// handling. A navigation passes only if it goes to about:blank without a user gesture; a clicked
// link, another address or a request for a new window is ignored.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && uri == kDocumentAddress && !webkit_navigation_action_is_user_gesture(action)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

std::expected<std::unique_ptr<ExportView>, std::string> ExportView::create(ExportViewListener& listener) {
  std::unique_ptr<ExportView> view(new ExportView(listener));
  auto content = ipc_content_manager([&listener](const char* text) { listener.on_export_view_message(text); });
  if (!content) return std::unexpected(content.error());
  WebKitUserStyleSheet* no_scroll_bars =
      webkit_user_style_sheet_new(kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER,
                                  nullptr, nullptr);
  // The manager keeps its own reference, so the one made here is released right after.
  webkit_user_content_manager_add_style_sheet(content->get(), no_scroll_bars);
  webkit_user_style_sheet_unref(no_scroll_bars);
  view->window_ = gtk_offscreen_window_new();
  if (!view->window_) return std::unexpected("cannot create the off-screen window");
  // The content manager can only be given at construction, hence g_object_new with the property.
  view->view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content->get(), nullptr));
  if (!view->view_) return std::unexpected("cannot create the web view");
  g_signal_connect(view->view_, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view->view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_COMMITTED)
                       static_cast<ExportView*>(self)->listener_.on_export_view_committed();
                   }),
                   view.get());
  g_signal_connect(view->view_, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) -> gboolean {
                     // A newer load replacing this one is no failure of the export that runs.
                     if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return TRUE;
                     static_cast<ExportView*>(self)->listener_.on_export_view_failed(
                         std::string("导出子 webview 加载失败：") + error->message);
                     // TRUE marks the failure as handled, so WebKit does not load its own error
                     // page in place of the document.
                     return TRUE;
                   }),
                   view.get());
  g_signal_connect(view->view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<ExportView*>(self)->listener_.on_export_view_failed("导出子 webview 的渲染进程意外退出");
                   }),
                   view.get());
  // The window takes over the view's floating reference, so destroying the window is enough to let
  // go of both.
  gtk_container_add(GTK_CONTAINER(view->window_), GTK_WIDGET(view->view_));
  gtk_widget_set_size_request(GTK_WIDGET(view->view_), kWidth, kHeight);
  gtk_window_resize(GTK_WINDOW(view->window_), kWidth, kHeight);
  gtk_widget_show_all(view->window_);
  return view;
}

ExportView::~ExportView() {
  // Disconnected first, so that no signal emitted during the teardown reaches this object. Either
  // member is still null when create gave up early. decide_policy was connected without data and
  // stays, but it touches no ExportView.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) gtk_widget_destroy(window_);
}

void ExportView::load(const std::string& html) {
  // Without a base URI the document gets about:blank, the one address decide_policy lets through.
  webkit_web_view_load_html(view_, html.c_str(), nullptr);
}

}  // namespace sorvel::shell
