#include "util/paths.hpp"

#include <array>
#include <string>
#include <string_view>

namespace sorvel {

bool is_markdown_path(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 3> extensions{".md", ".markdown", ".mdown"};
  for (std::string_view extension : extensions) {
    if (name.ends_with(extension)) return true;
  }
  return false;
}

}  // namespace sorvel
