/*
 * Carries text from the page to a native callback: the injected `window.ipc` object posts to
 * WebKit's `ipc` handler, whose signal runs `deliver`. The signal connection owns a heap copy of
 * the callback and frees it when it ends.
 */
#include "shell/ipc_bridge.hpp"

namespace sorvel::shell {

namespace {

using platform::GCharPtr;
using platform::GObjectPtr;

constexpr const char* kIpcBridgeScript = R"JS(
(function () {
  const handler = window.webkit.messageHandlers.ipc;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage(text) { handler.postMessage(text); } }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";

void deliver(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  (*static_cast<IpcHandler*>(data))(text.get());
}

}  // namespace

std::expected<GObjectPtr<WebKitUserContentManager>, std::string> ipc_content_manager(IpcHandler on_message) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // Connected before the name is registered, so that no message can arrive without a receiver.
  g_signal_connect_data(content.get(), "script-message-received::ipc", G_CALLBACK(deliver),
                        new IpcHandler(std::move(on_message)),
                        [](gpointer data, GClosure*) { delete static_cast<IpcHandler*>(data); }, GConnectFlags{});
  if (!webkit_user_content_manager_register_script_message_handler(content.get(), "ipc"))
    return std::unexpected("cannot register the page's message channel");
  // Injected at document start, so `window.ipc` exists before the page's own scripts run, and in
  // the top frame only.
  WebKitUserScript* bridge = webkit_user_script_new(kIpcBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), bridge);
  // The content manager keeps its own reference, so the one from creation is given up here.
  webkit_user_script_unref(bridge);
  return content;
}

}  // namespace sorvel::shell
