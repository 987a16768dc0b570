#include "shell/page_first_keys.hpp"

namespace sorvel::shell {

gboolean page_first_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
  // The web view takes every key and answers it later: a key the page did not handle comes back
  // through the window once more, and then the web view lets it pass on to the shortcuts here.
  if (gtk_window_propagate_key_event(GTK_WINDOW(window), event)) return TRUE;
  if (gtk_window_activate_key(GTK_WINDOW(window), event)) return TRUE;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  // Never fall through to the window's own handler: it would hand the key to the web view again.
  return TRUE;
}

}  // namespace sorvel::shell
