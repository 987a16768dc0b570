#pragma once
// Keys reach the page before the menu's shortcuts, as in a browser: the page's own keyboard map
// (which asks about unsaved edits before opening another file, for one) wins, and only the keys
// it leaves alone trigger the menu.
#include <gtk/gtk.h>

namespace sorvel::shell {

// A "key-press-event" handler for the window.
gboolean page_first_key_press(GtkWidget* window, GdkEventKey* event, gpointer);

}  // namespace sorvel::shell
