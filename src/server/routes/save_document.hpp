#pragma once
// Writing editor text back to a document, refusing when the file changed since the editor saw it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "server/service_error.hpp"

namespace sorvel::server {

struct SaveRequest {
  std::string path;
  std::string content;
  std::optional<std::int64_t> expected_modified_at;  // milliseconds since the epoch; 0 or none: no check
  bool force = false;
};

struct SavedFile {
  std::filesystem::path path;  // canonical
  // Saves of one file take turns from the conflict check on; the caller keeps the turn until it has
  // made the saved content the current document, so documents become current in the order written.
  std::unique_lock<std::mutex> turn;
};

// Replaces the existing file in one step with `content` as UTF-8, through a temporary file of its
// own (".<name>.<random>.sorvel.tmp") in the same folder; the file keeps its permission bits. Never
// creates a file that did not exist, never replaces one the user may not write, and leaves no
// temporary file behind on failure.
std::expected<SavedFile, ServiceError> save_document(const SaveRequest& request);

}  // namespace sorvel::server
