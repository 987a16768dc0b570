#pragma once
// Recursive listing of a folder for the page's file tree: hidden entries and excluded folder names
// left out, folders first, bounded in depth and size, safe against symbolic-link cycles.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvel {

inline constexpr std::size_t kMaxTreeDepth = 10;
inline constexpr std::size_t kMaxTreeEntries = 10000;

struct TreeNode {
  bool is_dir = false;
  std::string name;                // UTF-8, invalid bytes replaced
  std::string path;                // the parent's path joined with the name
  std::uint64_t size = 0;          // files only; a symbolic link reports its own size
  bool is_markdown = false;        // files only
  std::vector<TreeNode> children;  // folders only, in display order
};

// {"type": "dir", name, path, children} or {"type": "file", name, path, size, isMarkdown}.
nlohmann::ordered_json to_json(const TreeNode& node);

struct FolderError {
  enum class Kind { not_found, not_a_folder, io };
  Kind kind;
  std::string text;  // "folder does not exist: …", "not a folder: …" or the system's error text
};

struct FolderListing {
  std::filesystem::path root;  // canonical
  TreeNode tree;
};

// Lists `path` and everything below it. Problems below the root never fail the listing: an
// unreadable folder is listed empty, an unresolvable or cyclic one is left out.
std::expected<FolderListing, FolderError> list_folder(const std::filesystem::path& path,
                                                      const std::vector<std::string>& excluded_folders);

}  // namespace sorvel
