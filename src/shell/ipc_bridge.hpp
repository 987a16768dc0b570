#pragma once
// The page's message channel: pages in a web view built on this content manager reach the native
// side as `window.ipc.postMessage(text)`.
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>

#include "platform/gobject_ptr.hpp"

namespace sorvel::shell {

using IpcHandler = std::function<void(const char* text)>;

// `on_message` gets each text the page posts (other values are dropped) on the main thread.
std::expected<platform::GObjectPtr<WebKitUserContentManager>, std::string> ipc_content_manager(
    IpcHandler on_message);

}  // namespace sorvel::shell
