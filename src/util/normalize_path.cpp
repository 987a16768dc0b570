#include "util/normalize_path.hpp"

#include <system_error>
#include <vector>

namespace sorvel {
namespace {

namespace fs = std::filesystem;

fs::path lexical_normal_form(const fs::path& path) {
  enum class Kind { root, parent, name };
  std::vector<std::pair<Kind, fs::path>> kept;
  for (const fs::path& part : path) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (kept.empty()) continue;
      if (kept.back().first == Kind::name) {
        kept.pop_back();
      } else {
        kept.emplace_back(Kind::parent, part);
      }
      continue;
    }
    bool is_root = kept.empty() &&
                   (part == path.root_name() || part == path.root_directory() || part == path.root_path());
    kept.emplace_back(is_root ? Kind::root : Kind::name, part);
  }
  fs::path result;
  for (const auto& [kind, part] : kept) result /= part;
  return result;
}

}  // namespace

fs::path normalize_path(const fs::path& path) {
  std::error_code ec;
  if (path.empty()) return path;
  fs::path canonical = fs::canonical(path, ec);
  if (!ec) return canonical;
  fs::path lexical = lexical_normal_form(path);
  // A path already in normal form was just tried: documents link to many files that are missing.
  if (lexical.empty() || lexical == path) return lexical;
  canonical = fs::canonical(lexical, ec);
  return ec ? lexical : canonical;
}

}  // namespace sorvel
