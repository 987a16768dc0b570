#pragma once
// One comparable form for every path the program keys or links by.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace sorvel {

// The canonical path when it resolves; otherwise the lexical normal form (root kept, "." dropped,
// ".." removing the last normal name, dropped at the start of a relative path, kept after the root
// or another ".."), canonicalised again when that form resolves.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// normalize_path for many paths, with what it found of each folder kept: a path in normal form
// costs one look-up of its own once its folder is known, where resolving it whole looks up every
// folder on the way (documents link to hundreds of files in a few folders). Gives what
// normalize_path gives; a folder changed meanwhile may not be seen. Safe on several threads at once.
class PathNormalizer {
 public:
  std::filesystem::path normalize(const std::filesystem::path& path);

 private:
  // The canonical form of a folder; absent when it does not resolve.
  std::optional<std::filesystem::path> folder(const std::filesystem::path& path);

  std::mutex mutex_;
  std::unordered_map<std::string, std::optional<std::filesystem::path>> folders_;
};

}  // namespace sorvel
