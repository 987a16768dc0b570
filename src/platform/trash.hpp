#pragma once
// The user's Trash (freedesktop Trash specification, through GIO).
#include <expected>
#include <filesystem>
#include <string>

namespace sorvel::platform {

// Moves a file, or a folder with its content, to the Trash of its volume (the user's own Trash for
// the home volume). The error is the system's text.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

}  // namespace sorvel::platform
