#pragma once
// Shows a file or folder in the desktop's file manager.
#include <expected>
#include <filesystem>
#include <string>

namespace sorvel::platform {

// Asks a file manager on the session bus (org.freedesktop.FileManager1.ShowItems) to select the
// item; without one, opens the item's parent folder with the default file manager (xdg-open).
// Returns as soon as the request is sent or the program started, without waiting for a window.
// The error, when nothing could be started, is the system's text.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace sorvel::platform
