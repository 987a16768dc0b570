#pragma once
// The window's menu bar: the program's own items post `MenuCommand`; the edit and window items act
// on the web view and the window directly.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/event_sender.hpp"

namespace sorvel::shell {

void install_menu_bar(GtkApplication* app, GtkApplicationWindow* window, WebKitWebView* view,
                      const EventSender& events);

}  // namespace sorvel::shell
