#pragma once
// Links that leave the program open in the desktop's default browser.
#include <gtk/gtk.h>

#include <string>

namespace sorvel::shell {

// Started without waiting for the browser; a failure is logged and has no other effect.
void open_in_browser(const std::string& url, GtkWindow* parent);

}  // namespace sorvel::shell
