/*
 * Reads a descriptor to its end into one string. read_file takes the size from fstat as a first
 * guess, and read_all relies on a read of zero bytes, not on that size, to know the end.
 */
#include "file/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/unique_fd.hpp"

namespace sorvel {

namespace {
std::unexpected<std::error_code> last_error() {
  return std::unexpected(std::error_code(errno, std::system_category()));
}
}  // namespace

std::expected<std::string, std::error_code> read_all(int fd, std::size_t size_hint) {
  std::string bytes;
  bytes.resize(size_hint + 1);  // one more, so the end is seen without growing
  std::size_t filled = 0;
  for (;;) {
    // A full buffer must grow first, as a read with no room returns 0 and would pass for the end.
    // With a hint of 4 the buffer holds 5 bytes, then 10.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return last_error();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  return read_all(fd.get(), static_cast<std::size_t>(st.st_size));
}

}  // namespace sorvel
