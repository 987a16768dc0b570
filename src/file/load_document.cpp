/*
 * Loads one regular file as decoded text together with its path, warning, time, size and hash.
 * load_document() resolves the path, examines it, opens it and examines the open descriptor again
 * before reading, and each failure becomes a LoadError with a kind and a detail. display() later
 * turns that pair into the message. Times go through to_time_point(), both here and in
 * file_modification_time(), so that the two results can be compared.
 */
#include "file/load_document.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file/decode_text.hpp"
#include "file/read_file.hpp"
#include "util/siphash.hpp"
#include "util/unique_fd.hpp"

namespace sorvel {

namespace fs = std::filesystem;

namespace {

std::unexpected<LoadError> fail(LoadError::Kind kind, std::string detail) {
  return std::unexpected(LoadError{kind, std::move(detail)});
}

std::unexpected<LoadError> io_error(int error_number) {
  return fail(LoadError::Kind::io, std::system_category().message(error_number));
}

std::chrono::system_clock::time_point to_time_point(const timespec& ts) {
  using namespace std::chrono;
  // The cast is needed because the system clock may tick more coarsely than nanoseconds.
  return system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

std::optional<std::string> warning_for(const DecodeResult& decoded) {
  // Tested first, so a damaged UTF-16 or GB18030 file gets the stronger warning, and UTF-8 with
  // replacements is reported as well.
  if (decoded.had_replacements)
    return "decoded as " + std::string(decoded.encoding) +
           " with replacement characters (file may be corrupted)";
  if (decoded.encoding != "UTF-8")
    return "file is not valid UTF-8, decoded as " + std::string(decoded.encoding);
  return std::nullopt;
}

}  // namespace

std::string LoadError::display() const {
  switch (kind) {
    case Kind::path_not_found:
      return "path does not exist: " + detail;
    case Kind::not_a_file:
      return "path is not a file: " + detail;
    case Kind::invalid_path:
      return "invalid path: " + detail;
    case Kind::io:
      return detail;
  }
  return detail;
}

std::optional<LoadError> unusable_path_error(std::string_view path) {
  // System calls end a path at its first NUL, so "a.md", a NUL and "x" would otherwise open
  // "a.md".
  if (path.find('\0') == std::string_view::npos) return std::nullopt;
  return LoadError{LoadError::Kind::invalid_path, "the path contains a NUL character"};
}

std::expected<LoadedDocument, LoadError> load_document(const fs::path& path) {
  if (auto unusable = unusable_path_error(path.native())) return std::unexpected(std::move(*unusable));

  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  // A dangling link also ends here, as its target does not exist.
  if (ec == std::errc::no_such_file_or_directory) return fail(LoadError::Kind::path_not_found, path.string());
  if (ec) return fail(LoadError::Kind::io, ec.message());

  // Examine before opening: opening a device or a pipe could block or have side effects.
  struct stat st {};
  if (::stat(canonical.c_str(), &st) != 0) return io_error(errno);
  if (!S_ISREG(st.st_mode)) return fail(LoadError::Kind::not_a_file, canonical.string());

  // O_NONBLOCK keeps the open from waiting if a pipe has replaced the file since the stat, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return io_error(errno);
  // The path may lead to another file by now, so type, size and time are taken again from the
  // descriptor that is read.
  if (::fstat(fd.get(), &st) != 0) return io_error(errno);
  if (!S_ISREG(st.st_mode)) return fail(LoadError::Kind::not_a_file, canonical.string());

  auto bytes = read_all(fd.get(), static_cast<std::size_t>(st.st_size));
  if (!bytes) return fail(LoadError::Kind::io, bytes.error().message());

  DecodeResult decoded = decode_text(*bytes);
  LoadedDocument doc;
  doc.path = std::move(canonical);
  doc.warning = warning_for(decoded);
  doc.content = std::move(decoded.text);
  doc.encoding = decoded.encoding;
  doc.modified = to_time_point(st.st_mtim);
  doc.size = static_cast<std::uint64_t>(st.st_size);
  // Hashes the bytes as read, not the decoded text, so a change of encoding alone also changes the
  // input.
  doc.content_hash = content_hash(*bytes);
  return doc;
}

std::uint64_t unix_millis(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Times before 1970 become 0, because a negative count would wrap to a huge unsigned value.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::expected<std::chrono::system_clock::time_point, std::error_code> file_modification_time(
    const fs::path& path) {
  struct stat st {};
  // Follows links and accepts folders too, as only the time is wanted.
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return to_time_point(st.st_mtim);
}

}  // namespace sorvel
