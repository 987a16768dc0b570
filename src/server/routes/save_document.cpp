#include "server/routes/save_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>

#include "file/load_document.hpp"
#include "file/replace_file.hpp"
#include "server/routes/load_error_response.hpp"
#include "util/text.hpp"

namespace sorvel::server {

namespace fs = std::filesystem;

namespace {

// Saves of one file take turns. A fixed set of locks picked by the path's hash: two files that
// share a lock merely wait for each other, and nothing grows with the number of files saved.
std::unique_lock<std::mutex> take_turn(const fs::path& file) {
  static std::array<std::mutex, 64> turns;
  return std::unique_lock(turns[std::hash<std::string>{}(file.native()) % turns.size()]);
}

// Replacing renames over the file, which its folder allows whatever the file's own permission
// says: a file the user may not write is refused instead. Root may write every file, so for root
// a file that no one may write counts as read-only.
bool is_write_protected(const fs::path& file, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

std::expected<SavedFile, ServiceError> save_document(const SaveRequest& request) {
  if (auto unusable = unusable_path_error(request.path)) return std::unexpected(to_service_error(*unusable));
  std::error_code ec;
  const fs::path target = fs::canonical(request.path, ec);
  if (ec == std::errc::no_such_file_or_directory)
    return std::unexpected(ServiceError::not_found("file does not exist: " + request.path));
  if (ec) return std::unexpected(ServiceError::io(ec));

  auto turn = take_turn(target);
  if (!request.force && request.expected_modified_at.value_or(0) != 0) {
    auto modified = file_modification_time(target);
    if (!modified) return std::unexpected(ServiceError::io(modified.error()));
    if (static_cast<std::int64_t>(unix_millis(*modified)) != *request.expected_modified_at)
      return std::unexpected(ServiceError::conflict());
  }

  if (!target.has_parent_path() || target.parent_path() == target)
    return std::unexpected(ServiceError::io("path has no parent directory"));
  const std::string name = target.filename().string();
  if (name.empty() || to_valid_utf8(name) != name)
    return std::unexpected(ServiceError::io("invalid file name"));

  struct stat st {};
  if (::stat(target.c_str(), &st) != 0)
    return std::unexpected(ServiceError::io(std::error_code(errno, std::system_category())));
  if (S_ISREG(st.st_mode) && is_write_protected(target, st))
    return std::unexpected(ServiceError::message("file is read-only: " + target.string()));
  auto replaced = replace_file(target, request.content, {.prefix = "." + name + ".", .ending = ".sorvel.tmp"},
                               st.st_mode & 07777);
  if (!replaced) return std::unexpected(ServiceError::io(replaced.error()));
  return SavedFile{.path = target, .turn = std::move(turn)};
}

}  // namespace sorvel::server
