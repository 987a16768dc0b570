#include "util/normalize_path.hpp"

#include <sys/stat.h>

#include <cerrno>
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

std::optional<fs::path> PathNormalizer::folder(const fs::path& path) {
  const std::string key = path.native();
  {
    std::lock_guard lock(mutex_);
    if (auto found = folders_.find(key); found != folders_.end()) return found->second;
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  std::optional<fs::path> result;
  if (!ec) result = std::move(canonical);
  std::lock_guard lock(mutex_);
  return folders_.try_emplace(key, std::move(result)).first->second;
}

fs::path PathNormalizer::normalize(const fs::path& path) {
  if (!path.is_absolute() || !path.has_relative_path()) return normalize_path(path);
  fs::path lexical = lexical_normal_form(path);
  // Only a path in normal form is its folder's entry: the folder's canonical form, then its name.
  if (lexical != path) return normalize_path(path);
  const std::optional<fs::path> parent = folder(lexical.parent_path());
  // Nothing in a folder that does not resolve resolves.
  if (!parent) return lexical;
  fs::path entry = *parent / lexical.filename();
  struct stat status{};
  if (lstat(entry.c_str(), &status) != 0) return errno == ENOENT ? lexical : normalize_path(path);
  // A link is resolved whole, as anything else would be.
  if (S_ISLNK(status.st_mode)) return normalize_path(path);
  return entry;
}

}  // namespace sorvel
