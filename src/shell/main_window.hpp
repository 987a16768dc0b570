#pragma once
// The program's one window and the handler of every `ShellEvent`.
#include <gtk/gtk.h>

#include <expected>
#include <string>

#include "shell/desktop.hpp"

namespace sorvel::shell {

// Creates the window, its menu bar and its web view on `app` (registered as the session's
// instance) and runs the main loop until the window is gone.
std::expected<void, std::string> run_main_window(GtkApplication* app, const WindowStart& start);

}  // namespace sorvel::shell
