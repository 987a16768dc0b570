#pragma once
// Copies a file or a whole folder to a new place, never overwriting anything.
#include <expected>
#include <filesystem>
#include <string>

namespace sorvel {

// `source` (canonical) to `target`, which must not exist yet. Folders are copied recursively with
// every entry, hidden ones included; symbolic links are followed and their targets copied; files
// keep their permissions. The first failure stops the copy and what was copied stays. A link that
// leads back into a folder being copied, or into the copy itself, is a failure rather than an
// endless copy.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source,
                                           const std::filesystem::path& target);

}  // namespace sorvel
