#include "file/path_guard.hpp"

#include <algorithm>
#include <system_error>

#include "util/text.hpp"

namespace sorvel {

bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return mismatch.first == folder.end();
}

std::string display_path(const std::filesystem::path& path) {
  return to_valid_utf8(path.native());
}

std::expected<std::filesystem::path, std::string> guard_path(
    const std::optional<std::filesystem::path>& opened_folder, const std::filesystem::path& requested) {
  if (!opened_folder) return std::unexpected("no folder opened");
  std::error_code ec;
  auto canonical = std::filesystem::canonical(requested, ec);
  if (ec) return std::unexpected(ec.message());
  auto root = std::filesystem::canonical(*opened_folder, ec);
  if (ec) return std::unexpected(ec.message());
  if (!is_same_or_inside(canonical, root))
    return std::unexpected("path is outside the opened folder: " + display_path(canonical));
  return canonical;
}

}  // namespace sorvel
