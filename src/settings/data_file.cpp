/*
 * Reads a whole data file into a string through POSIX calls, and writes one by creating its folder
 * and handing the bytes to replace_file. Failures come back in the return value, and pretty_json
 * makes the text that the stores pass to the writer.
 */
#include "settings/data_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file/replace_file.hpp"
#include "util/unique_fd.hpp"

namespace sorvel {

std::optional<std::string> read_data_file(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    // A read interrupted by a signal (EINTR) matches none of the three tests and is tried again.
    if (got < 0 && errno != EINTR) return std::nullopt;  // a folder in the file's place, an I/O error
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string pretty_json(const nlohmann::ordered_json& json) {
  // The default handler would throw on invalid UTF-8.
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::error_code> write_data_file(const std::filesystem::path& dir, std::string_view name,
                                                     std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec);
  return replace_file(dir / name, bytes, {.prefix = std::string(name) + ".", .ending = ".tmp"});
}

}  // namespace sorvel
