/*
 * Carries out changes to files and folders in a fixed order: guard_path() checks the caller's
 * paths against the opened folder, the name or target is checked next, and only then is the disk
 * touched. Later steps use the path that guard_path() returned, not the caller's. Copy and move
 * share plan_transfer(), and trash and reveal share hand_to_system(). The early check for an
 * existing target gives a readable error; the calls that create, copy or rename are chosen to
 * refuse a target that appears after it.
 */
#include "file/file_ops.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "file/copy_tree.hpp"
#include "file/entry_name.hpp"
#include "file/path_guard.hpp"
#include "platform/reveal.hpp"
#include "platform/trash.hpp"
#include "util/unique_fd.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

std::expected<void, std::string> check_name(std::string_view name) {
  if (!is_valid_entry_name(name)) return std::unexpected("invalid name: " + std::string(name));
  return {};
}

// Anything at all, a dangling symbolic link included, counts as existing.
std::expected<void, std::string> check_free(const fs::path& target) {
  struct stat info;
  // lstat does not follow a final link, which is why a dangling one is found here, whereas stat
  // would report it as missing.
  if (::lstat(target.c_str(), &info) == 0) return std::unexpected("already exists: " + display_path(target));
  return {};
}

bool is_folder(const fs::path& path) {
  struct stat info;
  // Follows links, so a link to a folder counts as one; a path that cannot be examined does not.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A rename that fails instead of replacing a target that appeared after the existence check.
std::expected<void, std::string> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL and ENOSYS can mean that the flag or the call is not supported, so only these reach the
  // plain rename. Another error, such as EEXIST for a target that has just appeared, is final.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(system_text(errno));
  // File systems without the no-replace flag: the existence check above is all there is.
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::unexpected(system_text(errno));
}

struct Transfer {
  fs::path source;
  fs::path target;
};

// The checks shared by copy and move; the source and the target once they pass.
std::expected<Transfer, std::string> plan_transfer(const OpenedFolder& opened, const fs::path& source,
                                                   const fs::path& destination) {
  auto from = guard_path(opened, source);
  if (!from) return std::unexpected(from.error());
  auto into = guard_path(opened, destination);
  if (!into) return std::unexpected(into.error());
  if (!is_folder(*into)) return std::unexpected("not a folder: " + display_path(*into));
  // The root directory has no name of its own that could be joined to the destination.
  if (!from->has_relative_path()) return std::unexpected("no file name");
  // A folder copied into itself would keep finding the copy it is making.
  if (is_folder(*from) && is_same_or_inside(*into, *from))
    return std::unexpected("not a folder outside the source: " + display_path(*into));
  // The source keeps its name: /n/a.md into /n/sub gives /n/sub/a.md. With its own parent as
  // destination, the target is the source itself and check_free() refuses it.
  auto target = *into / from->filename();
  if (auto free = check_free(target); !free) return std::unexpected(free.error());
  return Transfer{std::move(*from), std::move(target)};
}

// The system's own error text, named after the facility that refused ("trash: …", "reveal: …").
std::string facility_error(std::string_view facility, const std::string& text) {
  return std::string(facility) + ": " + text;
}

using SystemFacility = std::expected<void, std::string> (*)(const fs::path&);

// Runs one of the platform functions on the guarded path. Errors of the guard pass unchanged,
// while those of the function get the facility's name in front, so the two can be told apart.
std::expected<void, std::string> hand_to_system(const OpenedFolder& opened, const fs::path& path,
                                                std::string_view facility, SystemFacility act) {
  auto target = guard_path(opened, path);
  if (!target) return std::unexpected(target.error());
  if (auto done = act(*target); !done) return std::unexpected(facility_error(facility, done.error()));
  return {};
}

}  // namespace

PathResult create_entry(const OpenedFolder& opened, const fs::path& parent, std::string_view name,
                        bool is_dir) {
  auto folder = guard_path(opened, parent);
  if (!folder) return folder;
  // Must come before the join: a name with a slash could lead out of the folder, and an absolute
  // one would replace it altogether.
  if (auto valid = check_name(name); !valid) return std::unexpected(valid.error());
  auto target = *folder / name;
  if (auto free = check_free(target); !free) return std::unexpected(free.error());

  std::error_code ec;
  // Missing parents are made as well. An existing folder is no error for this call, so
  // check_free() above is what reports it.
  fs::create_directories(is_dir ? target : target.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  if (!is_dir) {
    // O_EXCL makes the open fail if anything took the name since check_free(), a symbolic link
    // included. The descriptor is needed only to create the empty file.
    UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) return std::unexpected(system_text(errno));
  }
  return target;
}

PathResult rename_entry(const OpenedFolder& opened, const fs::path& path, std::string_view new_name) {
  auto source = guard_path(opened, path);
  if (!source) return source;
  if (auto valid = check_name(new_name); !valid) return std::unexpected(valid.error());
  if (!source->has_relative_path()) return std::unexpected("no parent directory");
  auto target = source->parent_path() / new_name;
  // The current name as new name is refused too, since the entry itself occupies the target.
  if (auto free = check_free(target); !free) return std::unexpected(free.error());
  if (auto renamed = rename_no_replace(*source, target); !renamed) return std::unexpected(renamed.error());
  return target;
}

PathResult copy_entry(const OpenedFolder& opened, const fs::path& source, const fs::path& destination) {
  auto transfer = plan_transfer(opened, source, destination);
  if (!transfer) return std::unexpected(transfer.error());
  if (auto copied = copy_tree(transfer->source, transfer->target); !copied)
    return std::unexpected(copied.error());
  return transfer->target;
}

// Tries a rename first and falls back to a copy on any rename error, not just one about volumes.
// If the target has just appeared, the copy fails as well, because copy_tree() does not overwrite.
PathResult move_entry(const OpenedFolder& opened, const fs::path& source, const fs::path& destination) {
  auto transfer = plan_transfer(opened, source, destination);
  if (!transfer) return std::unexpected(transfer.error());
  if (rename_no_replace(transfer->source, transfer->target)) return transfer->target;
  // Typically another volume: copy, then the source goes to the Trash rather than being deleted.
  if (auto copied = copy_tree(transfer->source, transfer->target); !copied)
    return std::unexpected(copied.error());
  // Reached only after a complete copy, so a failed copy leaves the source in place. If this step
  // fails, the source and its copy both exist and the caller gets the error.
  if (auto trashed = platform::move_to_trash(transfer->source); !trashed)
    return std::unexpected(facility_error("trash", trashed.error()));
  return transfer->target;
}

std::expected<void, std::string> trash_entry(const OpenedFolder& opened, const fs::path& path) {
  return hand_to_system(opened, path, "trash", platform::move_to_trash);
}

std::expected<void, std::string> reveal_entry(const OpenedFolder& opened, const fs::path& path) {
  return hand_to_system(opened, path, "reveal", platform::reveal_in_file_manager);
}

}  // namespace sorvel
