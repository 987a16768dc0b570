/*
 * Resolves a requested path and the opened folder on disk, then compares the results name by name.
 * guard_path calls canonical_path on both first, since a ".." or symbolic link left in either
 * would mislead is_same_or_inside, which looks at names alone.
 */
#include "file/path_guard.hpp"

#include <algorithm>
#include <system_error>

#include "util/text.hpp"

namespace sorvel {

bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Folder "/a/b" is used up against "/a/b/c", so the result is true; against "/a" its "b" is left
  // over, so it is false.
  auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return mismatch.first == folder.end();
}

std::expected<std::filesystem::path, std::error_code> canonical_path(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(ec);
  return canonical;
}

std::string display_path(const std::filesystem::path& path) {
  return to_valid_utf8(path.native());
}

std::expected<std::filesystem::path, std::string> guard_path(
    const std::optional<std::filesystem::path>& opened_folder, const std::filesystem::path& requested) {
  if (!opened_folder) return std::unexpected("no folder opened");
  // Fails for a file that does not exist yet, as canonical resolves existing paths only.
  auto canonical = canonical_path(requested);
  if (!canonical) return std::unexpected(canonical.error().message());
  auto root = canonical_path(*opened_folder);
  if (!root) return std::unexpected(root.error().message());
  if (!is_same_or_inside(*canonical, *root))
    return std::unexpected("path is outside the opened folder: " + display_path(*canonical));
  return *canonical;
}

}  // namespace sorvel
