#pragma once
// The window module's one entry. The program loads libsorvel-shell.so, and with it GTK and
// WebKitGTK, only when it shows a window; a headless run, --help and --version never do.
#include <cstddef>

extern "C" {

struct SorvelWindowStart {
  const char* address;  // the service's "127.0.0.1:<port>"
  const char* token;
  const char* file;    // or null
  const char* folder;  // or null
  // Every target of the command line, in order: handed over when another window took the session
  // in the meantime.
  const char* const* targets;
  std::size_t target_count;
};

// Shows the window and runs the main loop until the window closes or the program quits, or hands
// the targets to the session's window that already runs. Answers 0; or 1 with the reason in `error`
// when no window could be shown.
int sorvel_shell_run(const SorvelWindowStart* start, char* error, std::size_t error_size);
}

namespace sorvel::shell {

using ShellEntry = decltype(&sorvel_shell_run);
inline constexpr const char* kShellModuleName = "libsorvel-shell.so";
inline constexpr const char* kShellEntryName = "sorvel_shell_run";

}  // namespace sorvel::shell
