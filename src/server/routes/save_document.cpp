#include "server/routes/save_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file/load_document.hpp"
#include "server/routes/load_error_response.hpp"
#include "util/text.hpp"
#include "util/unique_fd.hpp"
#include "util/write_all.hpp"

namespace sorvel::server {

namespace fs = std::filesystem;

namespace {

std::unexpected<ServiceError> system_failure(int error_number) {
  return std::unexpected(ServiceError::io(std::error_code(error_number, std::system_category())));
}

// Fills the temporary file completely and durably; it only replaces the target afterwards.
std::expected<void, int> fill_temporary(const fs::path& temporary, std::string_view content, mode_t mode) {
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(errno);
  if (::fchmod(fd.get(), mode) != 0) return std::unexpected(errno);
  if (auto written = write_all(fd.get(), content); !written) return written;
  if (::fsync(fd.get()) != 0) return std::unexpected(errno);
  if (::close(fd.release()) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace

std::expected<fs::path, ServiceError> save_document(const SaveRequest& request) {
  if (auto unusable = unusable_path_error(request.path)) return std::unexpected(to_service_error(*unusable));
  std::error_code ec;
  const fs::path target = fs::canonical(request.path, ec);
  if (ec == std::errc::no_such_file_or_directory)
    return std::unexpected(ServiceError::not_found("file does not exist: " + request.path));
  if (ec) return std::unexpected(ServiceError::io(ec));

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
  const fs::path temporary = target.parent_path() / ("." + name + ".sorvel.tmp");

  struct stat st {};
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (auto filled = fill_temporary(temporary, request.content, mode); !filled) {
    ::unlink(temporary.c_str());
    return system_failure(filled.error());
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return system_failure(error);
  }
  return target;
}

}  // namespace sorvel::server
