#include "file/replace_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "util/dir_handle.hpp"
#include "util/unique_fd.hpp"
#include "util/write_all.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
  return {errno, std::system_category()};
}

constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string random_part() {
  std::array<unsigned char, kRandomLength> noise{};
  if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
    // Without the kernel's randomness the clock still differs between attempts.
    const auto ticks =
        static_cast<unsigned long long>(fs::file_time_type::clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(ticks >> (8 * i));
  }
  std::string part;
  for (unsigned char byte : noise) part.push_back(kAlphabet[byte % kAlphabet.size()]);
  return part;
}

// A new file that no one else has opened: creation fails instead of reusing an existing name.
std::expected<std::pair<UniqueFd, fs::path>, std::error_code> create_temporary(const fs::path& folder,
                                                                               const TemporaryName& name) {
  constexpr int kAttempts = 64;
  for (int i = 0; i < kAttempts; ++i) {
    fs::path candidate = folder / (name.prefix + random_part() + name.ending);
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return std::pair{std::move(fd), std::move(candidate)};
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Complete, and on disk where it must be, before it may replace anything, so a crash never leaves
// a short file behind.
std::expected<void, std::error_code> fill_temporary(UniqueFd fd, const FileFill& fill,
                                                    std::optional<mode_t> mode, Durability durability) {
  if (mode && ::fchmod(fd.get(), *mode) != 0) return std::unexpected(last_error());
  if (auto filled = fill(fd.get()); !filled)
    return std::unexpected(std::error_code(filled.error(), std::system_category()));
  if (durability == Durability::synced && ::fsync(fd.get()) != 0) return std::unexpected(last_error());
  if (::close(fd.release()) != 0) return std::unexpected(last_error());
  return {};
}

bool is_temporary_of(std::string_view entry, const TemporaryName& name) {
  if (entry.size() != name.prefix.size() + kRandomLength + name.ending.size()) return false;
  if (!entry.starts_with(name.prefix) || !entry.ends_with(name.ending)) return false;
  return entry.substr(name.prefix.size(), kRandomLength).find_first_not_of(kAlphabet) ==
         std::string_view::npos;
}

// Temporary files of the same target left by a replacement that was cut off (a crash, a kill):
// removed once a replacement succeeds, as the one fixed temporary name used to be overwritten.
// Callers replace one target at a time, so none of these is still being written.
void remove_leftovers(const fs::path& folder, const TemporaryName& name) {
  DirHandle dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (is_temporary_of(entry->d_name, name)) ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

}  // namespace

std::expected<void, std::error_code> replace_file(const fs::path& target, const FileFill& fill,
                                                  const TemporaryName& temporary, std::optional<mode_t> mode,
                                                  Durability durability) {
  auto created = create_temporary(target.parent_path(), temporary);
  if (!created) return std::unexpected(created.error());
  auto& [fd, path] = *created;
  auto done = fill_temporary(std::move(fd), fill, mode, durability);
  if (done && ::rename(path.c_str(), target.c_str()) != 0) done = std::unexpected(last_error());
  if (!done) {
    ::unlink(path.c_str());
    return done;
  }
  remove_leftovers(target.parent_path(), temporary);
  return done;
}

std::expected<void, std::error_code> replace_file(const fs::path& target, std::string_view bytes,
                                                  const TemporaryName& temporary,
                                                  std::optional<mode_t> mode) {
  return replace_file(
      target, [bytes](int fd) { return write_all(fd, bytes); }, temporary, mode);
}

}  // namespace sorvel
