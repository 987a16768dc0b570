/*
 * Builds a tree of nodes for a folder and turns it into JSON. list_folder() resolves and checks
 * the root, then a Walker descends from it: list() reads and sorts one folder, and add_folder()
 * opens each subfolder relative to its parent's descriptor and calls list() again. The chain of
 * canonical ancestor paths and the entry count are shared by the whole walk. Errors are reported
 * for the root's checks only; further down they just shorten the tree.
 */
#include "file/folder_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "file/path_guard.hpp"
#include "util/ascii.hpp"
#include "util/dir_handle.hpp"
#include "util/paths.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"

namespace sorvel {

namespace {

struct Entry {
  std::string name;
  std::string sort_key;  // the name with ASCII capitals lowered
  bool is_dir = false;   // following symbolic links
  bool is_link = false;
};

std::string join(const std::string& parent, std::string_view name) {
  std::string joined = parent;
  // The root directory already ends in a slash, so "/" and "a" give "/a", not "//a".
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

bool stat_is_dir(int dir_fd, const char* name, int flags) {
  struct stat info;
  return ::fstatat(dir_fd, name, &info, flags) == 0 && S_ISDIR(info.st_mode);
}

// Classifies one directory entry with as few stat calls as the entry type allows.
Entry classify(int dir_fd, const dirent& raw) {
  Entry entry{.name = raw.d_name, .sort_key = ascii_lowercase(raw.d_name)};
  unsigned char type = raw.d_type;
  // Some file systems do not fill in the type, so it is asked for here. If that fails too, the
  // entry ends up listed as a file.
  if (type == DT_UNKNOWN) {
    struct stat info;
    if (::fstatat(dir_fd, raw.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
  }
  entry.is_link = type == DT_LNK;
  // Flags of 0 make the stat follow the link. A dangling link is therefore no folder and is listed
  // as a file.
  entry.is_dir = type == DT_DIR || (entry.is_link && stat_is_dir(dir_fd, raw.d_name, 0));
  return entry;
}

std::vector<Entry> read_entries(DIR* dir) {
  std::vector<Entry> entries;
  int fd = ::dirfd(dir);
  while (const dirent* raw = ::readdir(dir)) {
    // Hidden entries never appear and never count, so they are dropped before any stat.
    if (raw->d_name[0] == '.') continue;
    // The name is copied into the Entry here, because the next readdir may overwrite the record.
    entries.push_back(classify(fd, *raw));
  }
  // Folders come first, then the lowered names decide, so "B.md" stands between "a.md" and "c.md".
  // Names differing only in ASCII case compare equal and keep the order in which they were read.
  std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.sort_key < b.sort_key;
  });
  return entries;
}

std::uint64_t own_size(int dir_fd, const char* name) {
  struct stat info;
  if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

class Walker {
 public:
  Walker(const std::vector<std::string>& excluded, std::string root) : excluded_(excluded) {
    ancestors_.push_back(std::move(root));
  }

  // Takes over the descriptor. After a successful fdopendir the stream owns it, so it is released
  // to avoid closing it twice; after a failure the UniqueFd still closes it.
  void list(UniqueFd dir_fd, TreeNode& node, std::size_t depth) {
    DirHandle dir(::fdopendir(dir_fd.get()));
    if (!dir) return;  // unreadable: listed without children
    dir_fd.release();
    int fd = ::dirfd(dir.get());
    for (const Entry& entry : read_entries(dir.get())) {
      // The count covers the whole walk, so once the limit is reached the enclosing calls stop at
      // their next entry too. The root is not counted.
      if (count_ >= kMaxTreeEntries) return;
      if (entry.is_dir)
        add_folder(fd, entry, node, depth);
      else
        add_file(fd, entry, node);
    }
  }

 private:
  void add_folder(int parent_fd, const Entry& entry, TreeNode& parent, std::size_t depth) {
    // Compares the entry's own name, case included, so a link is judged by its name and not by its
    // target's. Files are not checked against this list.
    if (std::ranges::find(excluded_, entry.name) != excluded_.end()) return;
    // The root is listed at depth 0. A folder listed at depth 10 still shows its files, but its
    // subfolders are left out.
    if (depth >= kMaxTreeDepth) return;
    // Below a canonical parent, a real folder's canonical path is the plain join.
    std::string canonical = join(ancestors_.back(), entry.name);
    if (entry.is_link) {
      auto resolved = canonical_path(canonical);
      if (!resolved) return;
      canonical = resolved->native();
    }
    // With /r and /r/a as ancestors, a link in /r/a that leads to /r is dropped. A link to a
    // folder outside the chain is followed, so one folder can appear in several places.
    if (std::ranges::find(ancestors_, canonical) != ancestors_.end()) return;  // a cycle

    ++count_;
    TreeNode child{.is_dir = true, .name = to_valid_utf8(entry.name), .path = {}};
    // The shown path keeps the link's name, while the canonical path serves only the cycle check.
    child.path = join(parent.path, child.name);
    // Must stay paired with the pop below, since the back of this vector is taken as the canonical
    // path of the folder being listed.
    ancestors_.push_back(std::move(canonical));
    UniqueFd child_fd(::openat(parent_fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened still gets its node, without children.
    if (child_fd) list(std::move(child_fd), child, depth + 1);
    ancestors_.pop_back();
    parent.children.push_back(std::move(child));
  }

  void add_file(int parent_fd, const Entry& entry, TreeNode& parent) {
    ++count_;
    TreeNode file{.is_dir = false, .name = to_valid_utf8(entry.name), .path = {}};
    file.path = join(parent.path, file.name);
    file.size = own_size(parent_fd, entry.name.c_str());
    file.is_markdown = is_markdown_path(entry.name);
    parent.children.push_back(std::move(file));
  }

  // Only a reference, so the caller's list must outlive the walk.
  const std::vector<std::string>& excluded_;
  std::vector<std::string> ancestors_;  // canonical paths from the root down to the folder being listed
  std::size_t count_ = 0;
};

}  // namespace

std::expected<FolderListing, FolderError> list_folder(const std::filesystem::path& path,
                                                      const std::vector<std::string>& excluded_folders) {
  auto root = canonical_path(path);
  if (!root)
    return std::unexpected(
        FolderError{FolderError::Kind::not_found, "folder does not exist: " + display_path(path)});
  struct stat info;
  if (::stat(root->c_str(), &info) != 0)
    return std::unexpected(
        FolderError{FolderError::Kind::io, std::error_code(errno, std::system_category()).message()});
  if (!S_ISDIR(info.st_mode))
    return std::unexpected(
        FolderError{FolderError::Kind::not_a_folder, "not a folder: " + display_path(*root)});

  TreeNode tree{.is_dir = true, .name = {}, .path = display_path(*root)};
  // The root directory has no file name and shows its path instead.
  tree.name = root->has_filename() ? display_path(root->filename()) : tree.path;
  UniqueFd fd(::open(root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) Walker(excluded_folders, root->native()).list(std::move(fd), tree, 0);
  return FolderListing{std::move(*root), std::move(tree)};
}

// Recurses once per folder level, which kMaxTreeDepth bounds for trees made by list_folder().
nlohmann::ordered_json to_json(const TreeNode& node) {
  if (!node.is_dir)
    return {{"type", "file"},
            {"name", node.name},
            {"path", node.path},
            {"size", node.size},
            {"isMarkdown", node.is_markdown}};
  auto children = nlohmann::ordered_json::array();
  for (const auto& child : node.children) children.push_back(to_json(child));
  return {{"type", "dir"}, {"name", node.name}, {"path", node.path}, {"children", std::move(children)}};
}

}  // namespace sorvel
