/*
 * Recognises Markdown files by the end of the file name alone, without touching the disk; a file
 * named just ".md" counts too.
 */
#include "util/paths.hpp"

#include "util/ascii.hpp"

#include <array>
#include <string>
#include <string_view>

namespace sorvel {

bool is_markdown_path(const std::filesystem::path& path) {
  const std::string name = ascii_lowercase(path.filename().string());
  static constexpr std::array<std::string_view, 3> kExtensions{".md", ".markdown", ".mdown"};
  for (std::string_view extension : kExtensions) {
    if (name.ends_with(extension)) return true;
  }
  return false;
}

}  // namespace sorvel
