/*
 * Makes folders and replaces files below an export's destination. The two writers do not check the
 * folder they are given, so below the root callers pass them the path that make_folder_inside
 * returned. Both go through replace_in_folder and differ only in the function that fills the
 * temporary file: one writes bytes from memory, the other copies from an open descriptor.
 */
#include "export/destination_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "file/path_guard.hpp"
#include "file/replace_file.hpp"
#include "util/unique_fd.hpp"
#include "util/write_all.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

std::string error_text(int error_number) {
  return std::system_category().message(error_number);
}

const std::string kOutsideDestination = "the path leads outside the export destination";

std::expected<void, int> copy_contents(int from, int to) {
  // copy_file_range lets the file system share or clone blocks; plain reads serve where it cannot.
  for (;;) {
    // Null offsets make both descriptors' own positions advance, so when this loop breaks off, the
    // read loop below carries on from the same place. One call asks for at most 1 << 30 bytes,
    // hence the repetition until 0 marks the end.
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    return std::unexpected(errno);
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (auto written = write_all(to, std::string_view(buffer, static_cast<std::size_t>(n))); !written)
      return written;
  }
}

// The file `name` in `folder` replaced by what `fill` writes. An export can be made again, so it
// does not wait for each file to reach the disk: here that wait made 1 000 small files take
// 10-14 s instead of about 1 s.
std::expected<void, std::string> replace_in_folder(const fs::path& folder, std::string_view name,
                                                   const FileFill& fill) {
  // The name must be a single component, as a slash or ".." would lead away from the folder the
  // caller chose.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::unexpected("invalid file name: " + std::string(name));
  const TemporaryName temporary{.prefix = "." + std::string(name) + ".", .ending = ".sorvel-export.tmp"};
  auto replaced = replace_file(folder / name, fill, temporary, 0644, Durability::unsynced);
  if (!replaced) return std::unexpected(replaced.error().message());
  return {};
}

}  // namespace

std::expected<fs::path, std::string> make_folder_inside(const fs::path& root, const fs::path& folder) {
  // With root /out, the folder /out/a/b gives "a/b", while /out/a/../../x normalises to /x and
  // gives "../x", which the loop refuses.
  const fs::path relative = folder.lexically_normal().lexically_relative(root);
  fs::path current = root;
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::unexpected(kOutsideDestination);
    const fs::path next = current / part;
    // An existing entry is no failure here; lstat then tells what it is without following a link.
    if (::mkdir(next.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(error_text(errno));
    struct stat info;
    if (::lstat(next.c_str(), &info) != 0) return std::unexpected(error_text(errno));
    if (S_ISLNK(info.st_mode)) {
      auto target = canonical_path(next);
      if (!target) return std::unexpected(target.error().message());
      if (!is_same_or_inside(*target, root)) return std::unexpected(kOutsideDestination);
      if (!fs::is_directory(*target)) return std::unexpected(error_text(ENOTDIR));
      // Going on from the resolved target keeps links out of the path that is returned.
      current = *target;
    } else if (S_ISDIR(info.st_mode)) {
      current = next;
    } else {
      return std::unexpected(error_text(ENOTDIR));
    }
  }
  return current;
}

std::expected<void, std::string> write_file_atomically(const fs::path& folder, std::string_view name,
                                                       std::string_view bytes) {
  return replace_in_folder(folder, name, [bytes](int fd) { return write_all(fd, bytes); });
}

std::expected<void, std::string> copy_file_atomically(const fs::path& source, const fs::path& folder,
                                                      std::string_view name) {
  // Non-blocking, so that opening a named pipe cannot hang the export before it is refused.
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!from) return std::unexpected(error_text(errno));
  struct stat info;
  // Asking the open descriptor, not the path, ties the check to the very file that is read
  // afterwards.
  if (::fstat(from.get(), &info) != 0) return std::unexpected(error_text(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file: " + source.string());
  // Clears O_NONBLOCK again now that the file is known to be regular; F_SETFL ignores the access
  // mode.
  if (::fcntl(from.get(), F_SETFL, O_RDONLY) != 0) return std::unexpected(error_text(errno));
  return replace_in_folder(folder, name, [&from](int fd) { return copy_contents(from.get(), fd); });
}

}  // namespace sorvel
