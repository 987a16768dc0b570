/*
 * Copies a file or folder tree by recursion: copy() looks at what a path leads to, hands files to
 * copy_file() and makes a folder before copy_entries() calls copy() for its entries. The first
 * error travels back up unchanged. Device and inode pairs, shared through the two members, keep
 * links from making the recursion endless.
 */
#include "file/copy_tree.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "file/path_guard.hpp"

namespace sorvel {

namespace {

namespace fs = std::filesystem;
using Identity = std::pair<dev_t, ino_t>;

std::string system_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

class TreeCopier {
 public:
  std::expected<void, std::string> copy(const fs::path& source, const fs::path& target) {
    struct stat info;
    if (::stat(source.c_str(), &info) != 0) return std::unexpected(system_text(errno));
    if (!S_ISDIR(info.st_mode)) return copy_file(source, target);

    // The device and inode pair is the same whichever path or link leads to the folder, so loops
    // show up where path texts would differ.
    Identity identity{info.st_dev, info.st_ino};
    if (std::ranges::find(ancestors_, identity) != ancestors_.end() || created_.contains(identity))
      return std::unexpected("symbolic link loop: " + display_path(source));
    if (::mkdir(target.c_str(), 0777) != 0) return std::unexpected(system_text(errno));
    // Recorded before the entries are read, so that a link in the source leading into the new copy
    // is already recognised.
    if (struct stat made; ::stat(target.c_str(), &made) == 0) created_.emplace(made.st_dev, made.st_ino);

    // Only the current chain counts: a link to a finished sibling folder is copied again, while
    // one to a parent is refused.
    ancestors_.push_back(identity);
    auto copied = copy_entries(source, target);
    ancestors_.pop_back();
    return copied;
  }

 private:
  std::expected<void, std::string> copy_entries(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::directory_iterator entries(source, ec);
    if (ec) return std::unexpected(ec.message());
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(ec)) {
      auto name = entries->path().filename();
      if (auto copied = copy(source / name, target / name); !copied) return copied;
    }
    // A failed increment turns the iterator into the end iterator, so a read error leaves the loop
    // and shows up only here.
    if (ec) return std::unexpected(ec.message());
    return {};
  }

  static std::expected<void, std::string> copy_file(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    // Without overwrite options the target is created exclusively: an existing file is an error.
    fs::copy_file(source, target, fs::copy_options::none, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
  }

  std::vector<Identity> ancestors_;  // source folders from the top of the copy down to the current one
  std::set<Identity> created_;       // folders this copy made; never read back as a source
};

}  // namespace

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& target) {
  return TreeCopier().copy(source, target);
}

}  // namespace sorvel
