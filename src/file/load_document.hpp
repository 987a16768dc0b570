#pragma once
// Reading a document from disk: the only way documents are read.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sorvel {

struct LoadedDocument {
  std::filesystem::path path;  // canonical
  std::string content;         // decoded, UTF-8, without a byte-order mark
  std::string_view encoding;   // "UTF-8", "UTF-16LE", "UTF-16BE" or "GB18030"
  std::optional<std::string> warning;
  std::chrono::system_clock::time_point modified;  // the epoch when the system cannot tell
  std::uint64_t size = 0;
  std::uint64_t content_hash = 0;  // of the raw bytes
};

struct LoadError {
  enum class Kind {
    path_not_found,  // detail: the path as requested
    not_a_file,      // detail: the canonical path
    invalid_path,    // detail: why the path cannot be used
    io,              // detail: the system's error text
  };
  Kind kind;
  std::string detail;

  // "path does not exist: <path>", "path is not a file: <path>", "invalid path: <why>", or the
  // system's error text.
  std::string display() const;
};

// InvalidPath when the path cannot be handed to the system at all (it holds a NUL character).
std::optional<LoadError> unusable_path_error(std::string_view path);

// Blocking file-system calls; the caller picks the thread.
std::expected<LoadedDocument, LoadError> load_document(const std::filesystem::path& path);

// Whole milliseconds since the Unix epoch; 0 for times before it.
std::uint64_t unix_millis(std::chrono::system_clock::time_point time);

// A file's current modification time, with sub-second precision (links followed).
std::expected<std::chrono::system_clock::time_point, std::error_code> file_modification_time(
    const std::filesystem::path& path);

}  // namespace sorvel
