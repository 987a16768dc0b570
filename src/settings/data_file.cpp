#include "settings/data_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/unique_fd.hpp"

namespace sorvel {

namespace {

std::error_code last_error() {
  return {errno, std::system_category()};
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::optional<std::string> read_data_file(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0 && errno != EINTR) return std::nullopt;  // a folder in the file's place, an I/O error
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string pretty_json(const nlohmann::ordered_json& json) {
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::error_code> write_data_file(const std::filesystem::path& dir, std::string_view name,
                                                     std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec);

  auto target = dir / name;
  auto temporary = dir / (std::string(name) + ".tmp");
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return std::unexpected(last_error());
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  // Flushed before the rename so that a crash never leaves an empty file in the target's place.
  if (::fsync(fd.get()) != 0) return std::unexpected(last_error());
  if (::close(fd.release()) != 0) return std::unexpected(last_error());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace sorvel
