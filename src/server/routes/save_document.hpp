#pragma once
// Writing editor text back to a document, refusing when the file changed since the editor saw it.
#include <cstdint>
#include <expected>
#include <filesystem>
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

// Replaces the existing file atomically with `content` as UTF-8 through ".<name>.sorvel.tmp" in
// the same folder; the file keeps its permission bits. Returns the canonical path written.
// Never creates a file that did not exist, and leaves no temporary file behind on failure.
std::expected<std::filesystem::path, ServiceError> save_document(const SaveRequest& request);

}  // namespace sorvel::server
