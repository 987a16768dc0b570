#pragma once
// Writing under an export's destination. Folders are created one level at a time so that a
// symbolic link already there cannot lead the export outside the destination, and files are
// written to a temporary name and renamed, so no reader ever sees half a page.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvel {

// Creates `folder` (which must lie lexically under `root`, an existing canonical folder) and its
// missing parents. An existing link on the way is followed only when it leads to a folder inside
// `root`. Returns the folder's canonical path, or the reason as text.
std::expected<std::filesystem::path, std::string> make_folder_inside(const std::filesystem::path& root,
                                                                     const std::filesystem::path& folder);

// Replaces `folder`/`name` with `bytes`. A link in the file's place is replaced, not followed.
// Returns the system's error text on failure; the old file, if any, is then left as it was.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& folder,
                                                       std::string_view name, std::string_view bytes);

// Replaces `folder`/`name` with a copy of the regular file `source`. Anything else (a folder, a
// device, a pipe) is refused rather than read.
std::expected<void, std::string> copy_file_atomically(const std::filesystem::path& source,
                                                      const std::filesystem::path& folder,
                                                      std::string_view name);

}  // namespace sorvel
