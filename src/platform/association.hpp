#pragma once
// The desktop's default application per file type: freedesktop MIME types and desktop entries,
// through GIO. Needs no display, so the headless service answers too.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel::platform {

// The program's own desktop entry, as the desktop names default applications.
inline constexpr std::string_view kOwnDesktopId = "sorvel.desktop";

// The MIME type the desktop gives files with this extension, when it is a Markdown type; none when
// the extension is unknown to the MIME database or only guessed (handing sorvel a generic type such
// as text/plain would take over far more than Markdown).
std::optional<std::string> markdown_type_for_extension(std::string_view extension);

// The desktop-file id of the application that opens files of `mime_type` by default.
std::optional<std::string> default_handler(const std::string& mime_type);

// Whether a desktop entry of that id is installed where the desktop looks for applications.
bool desktop_entry_installed(const std::string& desktop_id);

// `kOwnDesktopId` when that desktop entry is installed where the desktop looks for applications.
std::optional<std::string> own_desktop_id();

// Makes `desktop_id` the default for `mime_type` and reads the default back; the error is the text
// the user sees. `extension` only names the file type in those texts.
std::expected<void, std::string> set_default_handler(std::string_view extension, const std::string& mime_type,
                                                     const std::string& desktop_id);

}  // namespace sorvel::platform
