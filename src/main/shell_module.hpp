#pragma once
// Loading the window module (libsorvel-shell.so), only for a run that shows a window.
#include <expected>
#include <string>

#include "shell/shell_entry.hpp"

namespace sorvel {

// The module is looked up beside the running executable and nowhere else: never through a
// variable of the environment or the working folder, so nobody can slip in another library.
std::expected<shell::ShellEntry, std::string> load_shell_module();

}  // namespace sorvel
